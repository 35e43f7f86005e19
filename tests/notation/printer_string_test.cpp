#include "notation/printer_string.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/resident_layout.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Parsed {
    bool ok;
    std::size_t error_position;
    Bytes bytes;  // on success
};

Parsed parse(std::string_view text) {
    core::CountedString value;
    const notation::ParseResult result = notation::parse_printer_string(text, value);
    if (!result.ok) return {false, result.error_position, {}};
    return {true, 0, Bytes(value.view().begin(), value.view().end())};
}

TEST(PrinterString, ParsesTheNotation) {
    const struct {
        std::string text;
        Bytes bytes;             // on success
        long error = -1;         // error position, or -1 for success
    } cases[] = {
        {"0D/0A/", {0x0D, 0x0A}},
        {"0d,0a", {0x0D, 0x0A}},
        {"0D\\0A 1b", {0x0D, 0x0A, 0x1B}},
        // Hex digits pair up from the left; an odd one out is a byte by itself.
        {"0D0A0", {0x0D, 0x0A, 0x00}},
        {"123", {0x12, 0x03}},
        {"12345", {0x12, 0x34, 0x05}},
        {"A'x'", {0x0A, 0x78}},
        {"1B 'E'", {0x1B, 0x45}},
        {"`it's`", {0x69, 0x74, 0x27, 0x73}},
        // A doubled quote closes the run and opens another, yielding nothing.
        {"'ab''cd'", {0x61, 0x62, 0x63, 0x64}},
        {"'a,b'", {0x61, 0x2C, 0x62}},
        {"\"\t\xB0\"", {0x09, 0xB0}},
        {"", {}},
        {" /,", {}},
        {"1B G", {}, 3},
        {"0D.0A", {}, 2},
        {"0D\t0A", {}, 2},  // tab is no separator
        {"x", {}, 0},
        {"'abc", {}, 3},
        {"0D '", {}, 3},
        {"0D \xB0", {}, 3},  // bytes from 0x80 up are in no class
        {std::string("0D\0", 3), {}, 2},
    };
    for (const auto& c : cases) {
        const Parsed result = parse(c.text);
        if (c.error < 0) {
            EXPECT_TRUE(result.ok) << c.text << " failed at " << result.error_position;
            EXPECT_EQ(result.bytes, c.bytes) << c.text;
        } else {
            EXPECT_FALSE(result.ok) << c.text;
            EXPECT_EQ(result.error_position, static_cast<std::size_t>(c.error)) << c.text;
        }
    }
}

TEST(PrinterString, TheHintLineExampleYields52Bytes) {
    const Parsed result = parse("0D/0A/\"ASCII text\"/FF 20 'more \"text\" that contains quote char.' 00");
    ASSERT_TRUE(result.ok);
    Bytes expected{0x0D, 0x0A};
    for (char c : std::string_view("ASCII text")) expected.push_back(static_cast<std::uint8_t>(c));
    expected.insert(expected.end(), {0xFF, 0x20});
    for (char c : std::string_view("more \"text\" that contains quote char.")) expected.push_back(static_cast<std::uint8_t>(c));
    expected.push_back(0x00);
    EXPECT_EQ(expected.size(), 52u);
    EXPECT_EQ(result.bytes, expected);
}

TEST(PrinterString, RefusesTheCharacterThatWouldYieldThe80thByte) {
    const std::string pairs79 = [] {
        std::string text;
        for (int i = 0; i < 79; ++i) text += "41";
        return text;
    }();
    const struct {
        std::string text;
        long error;  // -1: parses to 79 bytes
    } cases[] = {
        {pairs79, -1},
        {pairs79 + " , /", -1},
        {pairs79 + "''", -1},
        {pairs79 + "4", 158},
        {pairs79 + " 42", 159},
        {"'" + std::string(79, 'q') + "'", -1},
        {"'" + std::string(80, 'q') + "'", 80},
        {"'" + std::string(100, 'q'), 80},
        {pairs79 + "G", 158},
    };
    for (const auto& c : cases) {
        const Parsed result = parse(c.text);
        if (c.error < 0) {
            EXPECT_TRUE(result.ok) << c.text;
            EXPECT_EQ(result.bytes.size(), 79u) << c.text;
        } else {
            EXPECT_FALSE(result.ok) << c.text;
            EXPECT_EQ(result.error_position, static_cast<std::size_t>(c.error)) << c.text;
        }
    }
}

TEST(PrinterString, HexDigitsAndNumbers) {
    EXPECT_EQ(notation::format_byte_hex(0x0D), "0D");
    EXPECT_EQ(notation::format_byte_hex(0xFF), "FF");
    EXPECT_EQ(notation::format_byte_hex(0x00), "00");
    EXPECT_EQ(notation::format_byte_hex(0xA7), "A7");
    const std::string_view digits = "0123456789ABCDEFabcdef";
    for (std::size_t i = 0; i < digits.size(); ++i)
        EXPECT_EQ(notation::hex_digit_value(digits[i]), i < 16 ? i : i - 6) << digits[i];
    EXPECT_EQ(notation::hex_number_value("x1b", 1, 2), 0x1B);
    EXPECT_EQ(notation::hex_number_value("fF", 0, 2), 0xFF);
    EXPECT_EQ(notation::hex_number_value("fF", 1, 1), 0x0F);
}

// Every byte value, stored in slots and turned into their texts, parses back
// to the same bytes.
TEST(PrinterString, EveryByteRoundTripsThroughTheSlotTexts) {
    core::ResidentHeader header;
    core::StringArea area{};
    for (std::size_t i = 0; i < 256; ++i) area[i] = static_cast<std::uint8_t>(i);
    header.slot_lengths = {79, 79, 79, 19};
    core::SlotTexts texts;
    notation::build_slot_texts(header.slot_lengths, area, texts);
    EXPECT_EQ(texts[0].substr(0, 12), "00/01/02/03/");
    EXPECT_EQ(texts[3].substr(texts[3].size() - 6), "FE/FF/");
    Bytes all;
    for (const std::string& text : texts) {
        const Parsed result = parse(text);
        ASSERT_TRUE(result.ok) << text;
        all.insert(all.end(), result.bytes.begin(), result.bytes.end());
    }
    ASSERT_EQ(all.size(), 256u);
    for (std::size_t i = 0; i < 256; ++i) EXPECT_EQ(all[i], i);
    for (std::size_t k = 4; k < core::slot_count; ++k) EXPECT_EQ(texts[k], "") << "slot " << k;
}

// The short form quotes runs of three or more printable characters (never a
// double quote inside) and gives every other byte as two hex digits; every
// byte value comes back from it unchanged.
TEST(PrinterString, CompactTextIsShortAndParsesBack) {
    const struct {
        Bytes bytes;
        std::string text;
    } cases[] = {
        {{}, ""},
        {{0x0D, 0x0A}, "0D0A"},
        {{0x1B, 'E'}, "1B45"},
        {{'H', 'e', 'l', 'l', 'o', 0x0D}, "\"Hello\"0D"},
        {{'a', '"', 'b', 'c', 'd'}, "6122\"bcd\""},
        {{'\'', '`', ' '}, "\"'` \""},
        {{0x7F, 0xFF, 0x00}, "7FFF00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(notation::compact_text(c.bytes), c.text);
        const Parsed back = parse(c.text);
        ASSERT_TRUE(back.ok) << c.text;
        EXPECT_EQ(back.bytes, c.bytes) << c.text;
    }
    Bytes every;
    for (int byte = 0; byte < 256; ++byte) every.push_back(static_cast<std::uint8_t>(byte));
    for (std::size_t from = 0; from < every.size(); from += 79) {
        const Bytes part(every.begin() + static_cast<std::ptrdiff_t>(from),
                         every.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(from + 79, every.size())));
        EXPECT_EQ(parse(notation::compact_text(part)).bytes, part);
    }
}

}  // namespace
