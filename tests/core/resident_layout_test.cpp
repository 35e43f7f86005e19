// KVX.COM's header: decoded from its 32 bytes and encoded back.

#include "core/resident_layout.hpp"

#include <algorithm>
#include <array>

#include <gtest/gtest.h>

#include "sample_file.hpp"

namespace {

using kvxsample::Bytes;
using kvxsample::SampleContents;

// Fields set here are checked along with ones the sample supplies itself, such as version 2.1 and
// a second string of two bytes.
TEST(ResidentHeader, DecodesTheLayoutAndEncodesItBack) {
    SampleContents sample;
    sample.entry_bytes = {0xE9, 0x12, 0x34};
    sample.modified = 1;
    sample.strings[0] = {0x1B, 0x40, 0x0D};
    sample.cursor_end_line = 13;
    sample.cursor_start_line = 12;
    sample.screen_buffer_size = 0x7ABC;  // the word at the odd offset 29
    sample.auto_exit = 0;
    const Bytes image = kvxsample::sample_image(sample);
    // The span owns nothing and points into image, which must outlive it.
    const std::span<const std::uint8_t, core::header_size> bytes(image.data(), core::header_size);
    const core::ResidentHeader h = core::decode_header(bytes);

    EXPECT_EQ(h.entry_bytes, (std::array<std::uint8_t, 3>{0xE9, 0x12, 0x34}));
    EXPECT_EQ(h.strings_start, 256 + 32 + 480);
    // The end lies one past the last string byte: slots of 3 and 2 bytes make 5, so 768 + 5 = 773.
    EXPECT_EQ(h.strings_end, 256 + 32 + 480 + 5);
    EXPECT_EQ(h.version_minor, 1);
    EXPECT_EQ(h.version_major, 2);
    EXPECT_EQ(h.modified, 1);
    EXPECT_EQ(h.slot_lengths, (core::SlotLengths{3, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(h.keypad5_down, 1);
    EXPECT_EQ(h.home_cursor, 1);
    EXPECT_EQ(h.set_cursor_shape, 1);
    EXPECT_EQ(h.cursor_end_line, 13);
    EXPECT_EQ(h.cursor_start_line, 12);
    EXPECT_EQ(h.allow_help, 1);
    EXPECT_EQ(h.screen_buffer_size, 0x7ABC);
    EXPECT_EQ(h.auto_exit, 0);

    const core::HeaderBytes again = core::encode_header(h);
    // The image goes on behind the header, so the range of again bounds the comparison.
    EXPECT_TRUE(std::equal(again.begin(), again.end(), image.begin()));
}

TEST(ResidentHeader, EveryByteComesBackFromEncode) {
    core::HeaderBytes bytes{};
    // For 32 bytes the values fall from 255 to 255 - 31 * 7 = 38 without wrapping, so no two are
    // equal and a swapped or dropped byte breaks the comparison.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(0xFF - i * 7);
    EXPECT_EQ(core::encode_header(core::decode_header(bytes)), bytes);
}

}  // namespace
