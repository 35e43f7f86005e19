#include "screen/cp437.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Cp437, TellingCharactersBothWays) {
    const struct { std::uint8_t byte; char32_t unicode; } cases[] = {
        {0x01, U'☺'}, {0x03, U'♥'}, {0x1B, U'←'}, {0x20, U' '}, {0x41, U'A'}, {0x7F, U'⌂'},
        {0x82, U'é'}, {0xB3, U'│'}, {0xBA, U'║'}, {0xC9, U'╔'}, {0xCD, U'═'}, {0xE1, U'ß'},
        {0xE6, U'µ'}, {0xFE, U'■'}, {0xFF, U'\u00A0'},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(screen::cp437_to_unicode(c.byte), c.unicode) << "byte " << int(c.byte);
        EXPECT_EQ(screen::unicode_to_cp437(c.unicode), c.byte) << "byte " << int(c.byte);
    }
}

TEST(Cp437, EveryByteRoundTripsThroughItsOwnCharacter) {
    for (int byte = 0; byte < 256; ++byte) {
        const char32_t ch = screen::cp437_to_unicode(static_cast<std::uint8_t>(byte));
        // Holds only if no two bytes share a character, as the way back can return just one of
        // them.
        EXPECT_EQ(screen::unicode_to_cp437(ch), byte) << "byte " << byte;
    }
}

TEST(Cp437, CharactersThePcLacksHaveNoByte) {
    // U+0080 and U+00E3 have codes below 256, so a conversion that took the code for the byte
    // would fail here.
    for (char32_t ch : {U'\u0080', U'\u00E3', U'€', U'━', U'😀'})
        EXPECT_EQ(screen::unicode_to_cp437(ch), std::nullopt) << "U+" << std::hex << unsigned(ch);
}

TEST(Cp437, SubstitutesArePrintableAscii) {
    for (int byte = 0; byte < 256; ++byte) {
        const char sub = screen::cp437_ascii_substitute(static_cast<std::uint8_t>(byte));
        // A byte from 0x80 up passed through unchanged fails with either kind of char: negative if
        // signed, above 0x7E if unsigned.
        EXPECT_TRUE(sub >= 0x20 && sub < 0x7F) << "byte " << byte;
    }
    EXPECT_EQ(screen::cp437_ascii_substitute(0), ' ');
    EXPECT_EQ(screen::cp437_ascii_substitute('K'), 'K');
    EXPECT_EQ(screen::cp437_ascii_substitute(0xC9), '+');  // ╔
    EXPECT_EQ(screen::cp437_ascii_substitute(0xCD), '=');  // ═
    EXPECT_EQ(screen::cp437_ascii_substitute(0xBA), '|');  // ║
    EXPECT_EQ(screen::cp437_ascii_substitute(0x82), 'e');  // é
    EXPECT_EQ(screen::cp437_ascii_substitute(0x1B), '<');  // ←: never an escape byte
}

TEST(Cp437, Utf8Encoding) {
    // One character for each encoded length, from one byte to four.
    const struct { char32_t ch; std::string utf8; } cases[] = {
        {U'A', "A"}, {U'é', "\xC3\xA9"}, {U'╔', "\xE2\x95\x94"}, {U'😀', "\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        std::string out;
        screen::append_utf8(out, c.ch);
        EXPECT_EQ(out, c.utf8);
    }
}

}  // namespace
