/*
 * Checks that a table of 13 strings, packed one behind the other in a single area, stays
 * consistent when a slot's value is replaced. Tables, splices and expected results are written as
 * short notation texts, which are parsed into bytes to fill the area and to compare with it
 * afterwards. Each splice case starts from a fresh table, applies its splices in order and then
 * compares the texts, the lengths, the bytes in use and the end address. Further tests cover
 * reading one slot in place, the 79-byte limit of a counted string and the default values.
 */
#include "core/string_table.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "core/resident_layout.hpp"
#include "notation/printer_string.hpp"

namespace {

using core::StringSlot;

// The end address is this plus the bytes in use: a full table of 13 times 79, or 1027, bytes ends
// at 0x0A40 + 0x0403 = 0x0E43.
constexpr std::uint16_t strings_start = 0x0A40;
constexpr std::uint8_t filler = 0xEE;  // the area behind the strings

// Slots given as (slot, notation text); slots not named are empty.
using Slots = std::vector<std::pair<int, std::string>>;

// Takes hex bytes split by spaces or slashes as well as quoted text, so expected texts such as
// "0D/0A/" can be parsed back too. A text that does not parse fails the test but does not stop it.
std::vector<std::uint8_t> bytes_of(const std::string& text) {
    core::CountedString value;
    EXPECT_TRUE(notation::parse_printer_string(text, value).ok) << text;
    return {value.view().begin(), value.view().end()};
}

std::string repeated(std::string_view piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// A table whose slots hold `slots`, the area behind them filled with `filler`.
void make_table(const Slots& slots, core::ResidentHeader& header, core::StringArea& area) {
    // Collecting the bytes by slot number first lets the slots be named in any order; if one is
    // named twice, the last text counts.
    std::array<std::vector<std::uint8_t>, core::slot_count> bytes;
    for (const auto& [slot, text] : slots) bytes[static_cast<std::size_t>(slot)] = bytes_of(text);
    area.fill(filler);
    header = core::ResidentHeader{};
    header.strings_start = strings_start;
    std::size_t offset = 0;
    for (std::size_t k = 0; k < core::slot_count; ++k) {
        // An empty slot copies nothing and leaves the offset alone, so the next slot starts at the
        // same place. There are no gaps or end marks; a slot is found by adding up the lengths
        // before it.
        std::ranges::copy(bytes[k], area.begin() + static_cast<std::ptrdiff_t>(offset));
        offset += bytes[k].size();
        header.slot_lengths[k] = static_cast<std::uint8_t>(bytes[k].size());
    }
    header.strings_end = static_cast<std::uint16_t>(strings_start + offset);
}

// Every slot 79 bytes: the area as full as it can be.
Slots full_table() {
    Slots slots;
    // Slot 0 is filled with 'a', slot 1 with 'b' and so on to 'm', so a string moved to the wrong
    // place shows up in the bytes.
    for (int k = 0; k < 13; ++k) slots.emplace_back(k, "'" + std::string(79, static_cast<char>('a' + k)) + "'");
    return slots;
}

// Slots left out of expected must be empty after the splices, so a case names just those that
// still hold something.
struct SpliceCase {
    const char* what;
    Slots before;
    Slots splices;   // applied in order, each (slot, value in notation)
    Slots expected;  // the texts build_slot_texts makes afterwards
};

TEST(StringTable, SpliceKeepsAreaLengthsAndEndInStep) {
    const std::string x79 = "'" + std::string(79, 'x') + "'";
    // Three characters for each byte: 26 bytes written with spaces here come back as 78 characters
    // with slashes.
    const std::string b26 = repeated("1B ", 26);
    const SpliceCase cases[] = {
        {"growing an empty slot 0 moves slot 1 up",
         {{1, "0D 0A"}}, {{0, "01 02 03 04 05"}}, {{0, "01/02/03/04/05/"}, {1, "0D/0A/"}}},
        {"growing slot 1 moves every later slot up",
         {{0, "0D 0A"}, {1, "0D"}, {2, "0C"}, {7, "41 42"}, {12, "7F"}},
         {{1, "1B 40 0C 0D 0A"}},
         {{0, "0D/0A/"}, {1, "1B/40/0C/0D/0A/"}, {2, "0C/"}, {7, "41/42/"}, {12, "7F/"}}},
        {"shrinking slot 1 moves every later slot down",
         {{0, "0D 0A"}, {1, "1B 40 0C"}, {2, "0C"}, {5, "41 42"}, {12, "7F"}},
         {{1, "0A"}},
         {{0, "0D/0A/"}, {1, "0A/"}, {2, "0C/"}, {5, "41/42/"}, {12, "7F/"}}},
        {"emptying a slot", {{0, "0D 0A"}, {2, "0C"}, {3, "31"}}, {{2, ""}}, {{0, "0D/0A/"}, {3, "31/"}}},
        {"slot 12 moves nothing", {{0, "0D 0A"}, {12, "01"}}, {{12, "02 03 04"}}, {{0, "0D/0A/"}, {12, "02/03/04/"}}},
        {"the same length changes only the slot's bytes",
         {{0, "0D 0A"}, {1, "0D 0A"}, {4, "33"}}, {{1, "1B 40"}}, {{0, "0D/0A/"}, {1, "1B/40/"}, {4, "33/"}}},
        {"an empty value into an empty slot changes nothing", {{1, "0D 0A"}}, {{4, ""}}, {{1, "0D/0A/"}}},
        {"a slot of 26 bytes has a text of 78 characters, one of 79 bytes of 237",
         {}, {{3, b26}, {12, x79}}, {{3, repeated("1B/", 26)}, {12, repeated("78/", 79)}}},
        {"the full area shrinks and grows again at its end",
         full_table(), {{0, ""}, {0, x79}},
         [] {
             // Emptying slot 0 takes the strings from 1027 bytes to 948, and the second splice
             // fills the area to 1027 again. Slot 0 then reads "78/" for 'x', while slot 1 must be
             // back in place with "62/" for 'b'.
             Slots texts;
             for (int k = 0; k < 13; ++k)
                 texts.emplace_back(k, repeated(notation::format_byte_hex(static_cast<std::uint8_t>(k == 0 ? 'x' : 'a' + k)) + "/", 79));
             return texts;
         }()},
        {"the 13 default splices",
         [&] {
             // The start mixes lengths so that one run of splices covers several moves: slot 1
             // grows from 1 byte to 2, slot 2 stays empty, and the others shrink from 79 bytes.
             Slots slots = full_table();
             slots[1].second = "0D";
             slots[2].second = "";
             return slots;
         }(),
         [] {
             Slots splices;
             for (int k = 0; k < 13; ++k) {
                 std::string text;
                 // Splices are given as notation, so the default bytes are written out as hex. An
                 // empty default gives an empty text, which empties the slot.
                 for (std::uint8_t byte : core::slot_defaults()[static_cast<std::size_t>(k)].view())
                     text += notation::format_byte_hex(byte) + " ";
                 splices.emplace_back(k, text);
             }
             return splices;
         }(),
         {{0, "0D/0A/"}, {1, "0D/0A/"}}},
    };
    for (const SpliceCase& c : cases) {
        SCOPED_TRACE(c.what);
        core::ResidentHeader header;
        core::StringArea area;
        make_table(c.before, header, area);
        // All splices of a case work on the same header and area; the checks come after the last
        // one.
        for (const auto& [slot, text] : c.splices) {
            const std::vector<std::uint8_t> bytes = bytes_of(text);
            core::splice_slot(core::slot_at(static_cast<std::size_t>(slot)), header, area, core::counted_string(bytes));
        }

        core::SlotTexts texts;
        // Old text in every slot shows whether build_slot_texts also clears the texts of empty
        // slots.
        texts.fill("stale");
        notation::build_slot_texts(header.slot_lengths, area, texts);
        core::SlotTexts expected_texts;
        std::vector<std::uint8_t> expected_area;
        for (const auto& [slot, text] : c.expected) expected_texts[static_cast<std::size_t>(slot)] = text;
        for (std::size_t k = 0; k < core::slot_count; ++k) {
            EXPECT_EQ(texts[k], expected_texts[k]) << "slot " << k;
            // Each byte takes three characters, two hex digits and a slash, so "0D/0A/" with 6
            // characters stands for length 2.
            EXPECT_EQ(header.slot_lengths[k], expected_texts[k].size() / 3) << "slot " << k;
            const std::vector<std::uint8_t> bytes = bytes_of(expected_texts[k]);
            expected_area.insert(expected_area.end(), bytes.begin(), bytes.end());
        }
        // Compares just the bytes in use; what a shrinking table leaves behind its new end is not
        // checked.
        EXPECT_TRUE(std::equal(expected_area.begin(), expected_area.end(), area.begin()));
        EXPECT_EQ(header.strings_start, strings_start);
        // After the 13 default splices 4 bytes are in use, so the end is 0x0A40 + 4 = 0x0A44.
        EXPECT_EQ(header.strings_end, strings_start + expected_area.size());
    }
}

TEST(StringTable, SlotBytesAreTheSlotsStretchOfTheArea) {
    core::ResidentHeader header;
    core::StringArea area;
    make_table({{0, "0D 0A"}, {3, "41 42 43"}, {12, "7F"}}, header, area);
    const auto bytes = core::slot_bytes(header.slot_lengths, area, StringSlot::alt1);
    EXPECT_EQ(bytes_of("41 42 43"), std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    // The result is a view into the area, not a copy. Slot 0 takes 2 bytes and slots 1 and 2 none,
    // so slot 3 starts at offset 2.
    EXPECT_EQ(bytes.data(), area.data() + 2);
}

TEST(StringTable, CountedStringHoldsAtMost79Bytes) {
    const std::vector<std::uint8_t> hundred(100, 0x41);
    // Longer input is cut to its first 79 bytes without a fault, and a further append returns
    // false and leaves the count as it was.
    core::CountedString value = core::counted_string(hundred);
    EXPECT_EQ(value.count, 79);
    EXPECT_FALSE(value.append(0x42));
    EXPECT_EQ(value.count, 79);

    core::CountedString a = core::counted_string(std::vector<std::uint8_t>{1, 2});
    core::CountedString b = a;
    b.bytes[5] = 9;  // behind the count: no part of the value
    EXPECT_EQ(a, b);
    // Here the count goes from 2 to 3, so the values now differ within the counted part.
    b.append(3);
    EXPECT_NE(a, b);
}

TEST(StringTable, DefaultsAreCrLfForInitAndLineOnly) {
    const auto& defaults = core::slot_defaults();
    const std::vector<std::uint8_t> cr_lf{0x0D, 0x0A};
    for (std::size_t k = 0; k < core::slot_count; ++k) {
        const std::vector<std::uint8_t> bytes(defaults[k].view().begin(), defaults[k].view().end());
        // Slots 0 and 1 must hold CR LF, and the other eleven are checked to be empty.
        EXPECT_EQ(bytes, k < 2 ? cr_lf : std::vector<std::uint8_t>{}) << "slot " << k;
    }
}

}  // namespace
