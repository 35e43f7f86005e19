// End to end: a seeded random-input soak through the real terminal front end.
//
// kvxcfg runs in a pseudo-terminal with the line end string open in its
// editor. Each round sends random input: bytes 0 to 255, escape sequences
// (whole, or cut anywhere), Alt keys, UTF-8 characters (whole or cut), with
// resizes between them, now and then into a size too small for the screen
// (a resize then also lands inside a cut escape sequence). Right behind the
// input, with no pause, comes a probe: Ctrl-Y and a marker of two characters,
// which must show at the start of the field wherever the screen stands for
// the last size. So no round may end the run, and no key after the sequence
// it belongs to may be lost. At the end the edit is saved and KVX.COM read
// back.
//
// Left out of the input, since they rightly end the editing or the run:
// Enter (13) and a lone Esc, which end the editor; Ctrl-C (3), which leaves
// the notice of a terminal too small; "M" (ESC O M is the keypad's Enter,
// ESC [ M a mouse report that takes the next three bytes), and the paste
// start mark ESC [ 200 ~, after which the probe would be pasted text.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "sample_file.hpp"
#include "support/e2e_fixture.hpp"
#include "support/pty_harness.hpp"

namespace {

using kvxtest::PtyOptions;
using kvxtest::PtyProgram;

constexpr int rounds_per_locale = 120;
constexpr int small_every = 8;  // every so many rounds, a spell too small for the screen

struct Size {
    int columns;
    int rows;
};
constexpr std::array large_sizes{Size{80, 25}, Size{80, 24}, Size{100, 30}, Size{120, 40}, Size{81, 26}};
constexpr std::array small_sizes{Size{79, 24}, Size{60, 20}, Size{80, 23}};

// Where the screen's (column, row) stands on a terminal of `size`.
int terminal_column(Size size, int column) { return (size.columns - 80) / 2 + column; }
int terminal_row(Size size, int row) { return size.rows >= 25 ? (size.rows - 25) / 2 + row : row; }

class Input {
public:
    explicit Input(std::uint32_t seed) : rng_(seed) {}

    int below(int n) { return static_cast<int>(rng_() % static_cast<std::uint32_t>(n)); }
    template <typename T, std::size_t N>
    const T& pick(const std::array<T, N>& from) { return from[static_cast<std::size_t>(below(N))]; }

    // One piece of random input.
    std::string piece() {
        switch (below(5)) {
        case 0: return bytes();
        case 1: return control_sequence();
        case 2: return cut(std::string("\x1bO") + final_byte(), 2);
        case 3: return std::string("\x1b") + alt_keys[static_cast<std::size_t>(below(alt_keys.size()))];
        default: return cut(pick(utf8_characters), 1);
        }
    }

private:
    static constexpr std::string_view alt_keys = "qwertyuiopasdfghjklzxcvbnm1234567890";
    static constexpr std::array<std::string_view, 6> utf8_characters{"é", "ß", "╔", "€", "漢", "😀"};

    static bool left_out(int byte) { return byte == 3 || byte == 13 || byte == 27 || byte == 'M'; }

    std::string bytes() {
        std::string out;
        for (int n = 1 + below(6); n > 0; --n) {
            int byte = below(256);
            while (left_out(byte)) byte = below(256);
            out.push_back(static_cast<char>(byte));
        }
        return out;
    }

    char final_byte() {
        int byte = 0x40 + below(0x3F);
        while (byte == 'M') byte = 0x40 + below(0x3F);
        return static_cast<char>(byte);
    }

    std::string control_sequence() {
        std::string params;
        for (int n = below(4); n > 0; --n) params.push_back("0123456789;"[below(11)]);
        if (params == "200") params = "20";
        if (below(4) == 0) params.push_back(static_cast<char>(0x20 + below(16)));  // an intermediate byte
        return cut("\x1b[" + params + final_byte(), 2);
    }

    // Now and then only a front part of the text, keeping at least `keep` bytes.
    std::string cut(std::string_view text, std::size_t keep) {
        if (below(3) != 0 || text.size() <= keep) return std::string(text);
        const auto length = keep + static_cast<std::size_t>(below(static_cast<int>(text.size() - keep)));
        return std::string(text.substr(0, length));
    }

    std::mt19937 rng_;
};

class TerminalSoak : public kvxtest::ScratchRun {
protected:
    // The probe of `round`: Ctrl-Y empties the field, then the marker.
    static std::string marker(int round) {
        return std::string(1, static_cast<char>('A' + round % 26)) + static_cast<char>('0' + round / 26 % 10);
    }

    static bool probe_shown(const PtyProgram& run, Size size, const std::string& mark) {
        const int row = terminal_row(size, 9);
        const int column = terminal_column(size, 2);
        return run.columns() == size.columns && run.glyph(column, row) == mark.substr(0, 1) &&
               run.glyph(column + 1, row) == mark.substr(1, 1) && run.glyph(column + 2, row) == " " &&
               run.cursor_column() == column + 2 && run.cursor_row() == row;
    }

    // The screen drawn for `size`: its title at its place. (The notice merely
    // gone says nothing: a notice drawn again is cleared first.)
    static bool frame_shown(const PtyProgram& run, Size size) {
        const std::string_view title = "Kalvex Setup";
        if (run.columns() != size.columns || run.rows() != size.rows) return false;
        for (std::size_t i = 0; i < title.size(); ++i)
            if (run.glyph(terminal_column(size, 34 + static_cast<int>(i)), terminal_row(size, 2)) != title.substr(i, 1))
                return false;
        return true;
    }

    // A spell too small for the screen: input is dropped there, and a resize
    // lands inside a cut escape sequence.
    static ::testing::AssertionResult too_small_spell(PtyProgram& run, Input& input, Size back) {
        const Size small = input.pick(small_sizes);
        run.resize(small.columns, small.rows);
        if (!run.wait_for_text("Enlarge the window"))
            return ::testing::AssertionFailure() << "no notice at " << small.columns << " x " << small.rows << "\n"
                                                 << run.dump();
        run.send_bytes(input.piece());
        run.send_bytes("\x1b[");
        run.resize(input.pick(small_sizes).columns, 22);
        run.send_bytes("1;");
        run.resize(back.columns, back.rows);
        run.send_bytes("5");
        if (run.wait_for([&] { return frame_shown(run, back); })) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the screen is not shown again after the resize\n" << run.dump();
    }

    void soak(const char* locale, std::uint32_t seed) {
        SCOPED_TRACE(locale);
        write_sample();
        PtyOptions options = kvxcfg();
        options.env.emplace_back("LANG", locale);
        options.env.emplace_back("LC_ALL", locale);
        PtyProgram run(options);
        ASSERT_TRUE(main_menu_shown(run));
        ASSERT_TRUE(kvxtest::open_line_end(run));

        Input input(seed);
        Size size{80, 25};
        for (int round = 0; round < rounds_per_locale; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            for (int n = 1 + input.below(8); n > 0; --n) {
                run.send_bytes(input.piece());
                if (input.below(6) == 0) {
                    size = input.pick(large_sizes);
                    run.resize(size.columns, size.rows);
                }
            }
            if (round % small_every == small_every - 1) {
                size = input.pick(large_sizes);
                ASSERT_TRUE(too_small_spell(run, input, size));
            }
            const std::string mark = marker(round);
            run.press("Ctrl-Y");
            run.type(mark);
            ASSERT_TRUE(run.wait_for([&] { return probe_shown(run, size, mark); }))
                << "probe " << mark << " at " << size.columns << " x " << size.rows << "\n" << run.dump();
            ASSERT_TRUE(run.running());
        }

        run.resize(80, 25);
        run.press("Ctrl-Y");
        run.type("0C/0D/0A");
        ASSERT_TRUE(kvxtest::press_to(run, "Enter", kvxtest::Menu::strings));
        ASSERT_TRUE(kvxtest::back_to_main_menu(run, kvxtest::Menu::strings));
        ASSERT_TRUE(kvxtest::leave_saving(run, "5", "y"));
        kvxsample::SampleContents saved;
        saved.strings[1] = {0x0C, 0x0D, 0x0A};
        saved.modified = 1;
        EXPECT_EQ(kvx_com(), kvxsample::sample_image(saved));
    }
};

TEST_F(TerminalSoak, RandomInputNeverEndsARunNorLosesTheKeysAfterIt) {
    soak("C.UTF-8", 20240611);
    soak("C", 19870301);
}

}  // namespace
