#include "screen/terminal_attrs.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using screen::CellStyle;
using screen::ColorMode;

CellStyle style(int fg, int bg, bool bold = false, bool reverse = false, bool blink = false) {
    return CellStyle{fg, bg, bold, reverse, blink};
}

TEST(TerminalAttrs, SixteenColoursShowEveryPcColour) {
    const struct { std::uint8_t attr; CellStyle out; } cases[] = {
        {0x07, style(7, 0)},   // light grey on black
        {0x0A, style(10, 0)},  // light green: the program's text
        {0x01, style(4, 0)},   // PC blue is terminal blue (4), PC red (4) is terminal red (1)
        {0x04, style(1, 0)},
        {0x03, style(6, 0)},   // PC cyan and brown trade places too
        {0x06, style(3, 0)},
        {0x0E, style(11, 0)},  // yellow: bright brown
        {0x1F, style(15, 4)},  // white on blue
        {0x40, style(0, 1)},   // black on red
        {0x70, style(0, 7)},
        {0x9C, style(9, 4, false, false, true)},  // blink bit
    };
    for (const auto& c : cases)
        EXPECT_EQ(screen::map_attribute(c.attr, ColorMode::sixteen), c.out) << "attr=" << int(c.attr);
}

TEST(TerminalAttrs, EightColoursShowBrightFormsBold) {
    const struct { std::uint8_t attr; CellStyle out; } cases[] = {
        {0x07, style(7, 0)}, {0x0A, style(2, 0, true)}, {0x0C, style(1, 0, true)},
        {0x1E, style(3, 4, true)}, {0x06, style(3, 0)}, {0xF1, style(4, 7, false, false, true)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(screen::map_attribute(c.attr, ColorMode::eight), c.out) << "attr=" << int(c.attr);
}

TEST(TerminalAttrs, WithoutColoursIntensityIsBoldAndABackgroundReverse) {
    const struct { std::uint8_t attr; CellStyle out; } cases[] = {
        {0x07, style(-1, -1)},
        {0x0A, style(-1, -1, true)},
        {0x70, style(-1, -1, false, true)},
        {0x1F, style(-1, -1, true, true)},
        {0x87, style(-1, -1, false, false, true)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(screen::map_attribute(c.attr, ColorMode::none), c.out) << "attr=" << int(c.attr);
}

TEST(TerminalAttrs, BlanksOnBlackAreShownInTheTextAttribute) {
    const struct { std::uint8_t attr, out; } cases[] = {
        {0x07, 0x0A},  // the blanked areas: light grey on black
        {0x0A, 0x0A},
        {0x8C, 0x0A},  // blink and foreground cannot be seen on a blank
        {0x17, 0x17},  // another background stays as it is
        {0x70, 0x70},
    };
    for (const auto& c : cases) EXPECT_EQ(screen::blank_attribute(c.attr, 0x0A), c.out) << "attr=" << int(c.attr);
}

TEST(TerminalAttrs, ABlankLooksTheSameInTheAttributeItIsShownIn) {
    // Whatever a blank is shown in, the terminal gives it the same background.
    for (ColorMode mode : {ColorMode::sixteen, ColorMode::eight, ColorMode::none}) {
        for (int attr = 0; attr < 256; ++attr) {
            const auto a = static_cast<std::uint8_t>(attr);
            const CellStyle before = screen::map_attribute(a, mode);
            const CellStyle after = screen::map_attribute(screen::blank_attribute(a, 0x0A), mode);
            EXPECT_EQ(after.background, before.background) << "attr=" << attr;
            EXPECT_EQ(after.reverse, before.reverse) << "attr=" << attr;
        }
    }
}

}  // namespace
