/*
 * Copies or compares text byte by byte through fold_upper, so bytes outside a-z stay as they are.
 */
#include "core/text.hpp"

#include <algorithm>

namespace core {

std::string upper_case(std::string_view text) {
    std::string result(text);
    for (char& ch : result) ch = fold_upper(ch);
    return result;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
    // Texts of different lengths are unequal, and two empty ones equal.
    return std::ranges::equal(a, b, [](char x, char y) { return fold_upper(x) == fold_upper(y); });
}

}  // namespace core
