// core/text: letter case as the program compares it.
//
// Only the letters a-z and A-Z have a case: every other byte (PC characters
// from 128 up included) stands for itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace core {

// a to z as A to Z, every other character as it is.
constexpr std::uint8_t fold_upper(std::uint8_t ch) {
    return ch >= 'a' && ch <= 'z' ? static_cast<std::uint8_t>(ch - 'a' + 'A') : ch;
}
constexpr char fold_upper(char ch) { return static_cast<char>(fold_upper(static_cast<std::uint8_t>(ch))); }

// `text` with a-z as A-Z.
std::string upper_case(std::string_view text);

// Equal when letters a-z and A-Z are compared without regard to case.
bool same_ignoring_case(std::string_view a, std::string_view b);

}  // namespace core
