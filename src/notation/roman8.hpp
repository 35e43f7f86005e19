// notation/roman8: HP's Roman-8 symbol set, the one a PCL printer prints
// bytes 80-FF from until a print chooses another (ESC (10U: PC-8).
#pragma once

#include <cstdint>

namespace notation {

// The Unicode character Roman-8 prints for `byte`; 0 for none (80-A0, FF and
// the control codes), the ASCII character itself below 80.
char32_t roman8_character(std::uint8_t byte);

}  // namespace notation
