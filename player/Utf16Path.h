#pragma once
#include <cstdint>
#include <string>

namespace zez {

// A NUL-terminated UTF-16 file name as the native (UTF-8) path. Unpaired surrogates become U+FFFD,
// so such a name simply names no file. Null gives an empty path.
std::string Utf16ToUtf8(const uint16_t* text);

} // namespace zez
