// Text helpers shared by reports and messages: byte strings from the file are shown
// as UTF-8 with invalid sequences replaced.
#pragma once

#include <string>
#include <string_view>

namespace veltra {

// The bytes as UTF-8, each maximal invalid subsequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace veltra
