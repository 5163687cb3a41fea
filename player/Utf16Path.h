#pragma once
#include <cstdint>
#include <string>

namespace zez {

// A NUL-terminated UTF-16 file name as the native (UTF-8) path. Unpaired surrogates become U+FFFD,
// so such a name simply names no file. Null gives an empty path.
std::string Utf16ToUtf8(const uint16_t* text);
// A native path as UTF-16 for showing it; bytes that are not UTF-8 become U+FFFD.
std::u16string Utf8ToUtf16(const std::string& path);

} // namespace zez
