#include "screen/safe_text.hpp"

#include <gtest/gtest.h>

#include <string_view>

#include "support/in_locale.hpp"

namespace {

using kvxtest::InLocale;

// A text from outside goes out as typed where the locale can read and show
// it; other bytes, and characters that would act on the terminal, as PC glyphs.
TEST(SafeText, OutsideTextGoesOutInTheLocalesEncoding) {
    const InLocale locale("C.UTF-8");
    const struct {
        std::string_view in, out;
    } cases[] = {
        {"DÉFS.KVX", "DÉFS.KVX"},
        {"D\xC9" "FS.KVX", "D╔FS.KVX"},        // not UTF-8: the byte's glyph
        {"A\x1b[2J", "A←[2J"},
        {"\xC2\x85", "┬à"},                    // U+0085 is a control: both bytes as glyphs
        {"漢.KVX", "漢.KVX"},
        {"a\rb\x7f\x9b" "c\n", "a♪b⌂¢c\n"},  // CR, DEL, a lone C1 byte; the line feed stands
        {"\x1b]0;T\x07", "←]0;T•"},
    };
    for (const auto& c : cases) EXPECT_EQ(screen::safe_text(c.in), c.out) << c.in;
}

}  // namespace
