#include "notation/printer_string.hpp"

#include <gtest/gtest.h>

#include <algorithm>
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

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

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

TEST(PrinterString, HexDigits) {
    EXPECT_EQ(notation::format_byte_hex(0x0D), "0D");
    EXPECT_EQ(notation::format_byte_hex(0xFF), "FF");
    EXPECT_EQ(notation::format_byte_hex(0x00), "00");
    EXPECT_EQ(notation::format_byte_hex(0xA7), "A7");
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

// The shortest text: hex digits, single digits where nothing pairs with
// them, quoted runs under a quote character they do not hold.
TEST(PrinterString, ShortestTextExamples) {
    const std::string letters77(77, 'x');
    const struct {
        Bytes bytes;
        std::string text;
    } cases[] = {
        {{}, ""},
        {{0x0D, 0x0A}, "0DA"},
        {{0x1B, 'E'}, "1B45"},
        {{'H', 'e', 'l', 'l', 'o', 0x0D}, "\"Hello\"D"},
        {{0x7F, 0xFF, 0x00}, "7FFF0"},
        {Bytes(40, '"'), "'" + std::string(40, '"') + "'"},
        {bytes_of(letters77.substr(0, 40) + "\"" + letters77.substr(40)), "'" + letters77.substr(0, 40) + "\"" + letters77.substr(40) + "'"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(notation::shortest_text(c.bytes), c.text);
        const Parsed back = parse(c.text);
        ASSERT_TRUE(back.ok) << c.text;
        EXPECT_EQ(back.bytes, c.bytes) << c.text;
    }
    // All three quotes: no run holds them all, so two runs (or a run and hex digits).
    EXPECT_EQ(notation::shortest_text(bytes_of("a\"b'c`d")).size(), 11u);
}

// Random notation texts of every kind (hex pairs and single digits, quoted
// runs under all three quotes holding the other two, carets, separators,
// control bytes and bytes from 0x80 up in quotes): the shortest text of the
// bytes each one yields parses back to those bytes, is plain printable
// ASCII, and is never longer than a text of printable characters that
// yields them.
TEST(PrinterString, ShortestTextIsNeverLongerThanAnyNotation) {
    std::uint32_t seed = 2718;
    const auto next = [&seed](std::uint32_t below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % below;
    };
    const std::string run_chars = "\"'`^ /,\\0123456789ABCDEFabcdefxyzXYZ=*";
    int compared = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        bool printable_only = true;
        const std::uint32_t pieces = 1 + next(12);
        for (std::uint32_t p = 0; p < pieces; ++p) {
            switch (next(5)) {
            case 0: text += "0123456789ABCDEF"[next(16)]; text += "0123456789abcdef"[next(16)]; break;
            case 1: text += "0123456789ABCDEF"[next(16)]; text += " /,\\"[next(4)]; break;
            case 2: text += " /,\\"[next(4)]; break;
            default: {
                const char quote = "\"'`"[next(3)];
                text += quote;
                for (std::uint32_t k = next(30); k > 0; --k) {
                    char ch = next(10) == 0 ? static_cast<char>(next(256)) : run_chars[next(static_cast<std::uint32_t>(run_chars.size()))];
                    if (ch == quote) continue;
                    if (static_cast<std::uint8_t>(ch) < 0x20 || static_cast<std::uint8_t>(ch) > 0x7E) printable_only = false;
                    text += ch;
                }
                text += quote;
            }
            }
        }
        const Parsed parsed = parse(text);
        if (!parsed.ok) continue;
        const std::string shortest = notation::shortest_text(parsed.bytes);
        EXPECT_EQ(parse(shortest).bytes, parsed.bytes) << text << " -> " << shortest;
        EXPECT_TRUE(std::ranges::all_of(shortest, [](char ch) { return ch >= 0x20 && ch <= 0x7E; })) << shortest;
        if (printable_only) {
            EXPECT_LE(shortest.size(), text.size()) << text << " -> " << shortest;
            ++compared;
        }
    }
    EXPECT_GT(compared, 3000);  // most texts were compared
}

// Every byte value comes back from its shortest text unchanged.
TEST(PrinterString, ShortestTextOfEveryByteParsesBack) {
    Bytes every;
    for (int byte = 0; byte < 256; ++byte) every.push_back(static_cast<std::uint8_t>(byte));
    for (std::size_t from = 0; from < every.size(); from += 79) {
        const Bytes part(every.begin() + static_cast<std::ptrdiff_t>(from),
                         every.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(from + 79, every.size())));
        EXPECT_EQ(parse(notation::shortest_text(part)).bytes, part);
    }
}

}  // namespace
