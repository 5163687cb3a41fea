#pragma once
#include <string>

#include "player/ZEZadedeAbi.h"

namespace zez {

// Why a file does not decode, for messages: one of the ZSP_ codes of ZEZadedeAbi.h; codec names
// the stream's codec when there is one.
int32_t ProbeSong(const std::string& utf8Path, std::string& codec);

} // namespace zez
