#include "app/explain.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A piece too long for one comment line goes on in further lines, each within
// 79 bytes (a PC character from 80 up counted as the three it may take), none
// ending in a blank.
TEST(Explain, ALongPieceGoesOnInCommentLinesWithinTheirLimit) {
    const struct {
        Bytes bytes;
        notation::Family family;
        std::string lines;  // empty: only the limits are checked
    } cases[] = {
        {Bytes(25, 'A'), notation::Family::ascii,
         "*   41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41\n"
         "*       text   AAAAAAAAAAAAAAAAAAAAAAAAA\n"},
        {Bytes{0x1B, 0x33, 0x18}, notation::Family::escp, "*   1B 33 18   ESC 3 24   line spacing 24/216 inch\n"},
        {Bytes(72, 'A'), notation::Family::pcl, ""},
        {Bytes(40, 0xCD), notation::Family::escp, ""},
        {Bytes{0x1B, 0x28, 0x74, 0x03, 0x00, 0x01, 0x01, 0x00, 0x1B, 0x28, 0x74, 0x03, 0x00, 0x01, 0x1D, 0x10, 0x1B},
         notation::Family::escp2, ""},
    };
    for (const auto& c : cases) {
        const std::string lines = app::explain_lines(c.bytes, c.family);
        if (!c.lines.empty()) {
            EXPECT_EQ(lines, c.lines);
        }
        std::istringstream in(lines);
        for (std::string line; std::getline(in, line);) {
            std::size_t bytes = 0;
            for (const char ch : line) bytes += static_cast<std::uint8_t>(ch) >= 0x80 ? 3 : 1;
            EXPECT_LE(bytes, app::max_comment_line) << line;
            EXPECT_EQ(line.rfind("*   ", 0), 0u) << line;
            EXPECT_NE(line.back(), ' ') << "a blank at the end of '" << line << "'";
        }
    }
}

}  // namespace
