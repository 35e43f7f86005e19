// The run as a whole, in-process: the main procedure with the console
// headless and a sample KVX.COM in a scratch directory as the current
// directory. Each test reads the file back byte for byte.
#include "app/program.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "screen/console.hpp"
#include "screen/grid.hpp"
#include "screen/output.hpp"
#include "sample_file.hpp"
#include "support/headless.hpp"

using namespace kvxtest;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The sample: the header, 64 code bytes, the string area at file offset 96
// (strings_start 0x0160), then 8 more code bytes. Its strings: init
// 0D 0A 1B 40, line 0D 0A, endp 0C, ALT-1 "hi", ALT-0 07; its options all
// unlike what a reset stores.
const Bytes sample_area{0x0D, 0x0A, 0x1B, 0x40, 0x0D, 0x0A, 0x0C, 'h', 'i', 0x07};

kvxsample::SampleContents sample_contents() {
    kvxsample::SampleContents contents;
    contents.strings = {};
    contents.strings[0] = {0x0D, 0x0A, 0x1B, 0x40};
    contents.strings[1] = {0x0D, 0x0A};
    contents.strings[2] = {0x0C};
    contents.strings[3] = {'h', 'i'};
    contents.strings[12] = {0x07};
    contents.keypad5_down = 0;
    contents.home_cursor = 0;
    contents.set_cursor_shape = 0;
    contents.cursor_end_line = 7;
    contents.cursor_start_line = 6;
    contents.allow_help = 0;
    contents.screen_buffer_size = 2000;
    contents.auto_exit = 0;
    contents.filler_size = 64;
    contents.trailing = {0xCD, 0x21, 0xC3, 0x00, 0x11, 0x22, 0x33, 0x44};
    return contents;
}

constexpr std::size_t area_offset = 96;
constexpr std::uint16_t strings_start = 0x0160;

Bytes sample_file() { return kvxsample::sample_image(sample_contents()); }

void set_word(Bytes& bytes, std::size_t offset, std::size_t value) {
    bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8 & 0xFF);
}

class Program : public Headless {
protected:
    void SetUp() override {
        Headless::SetUp();
        char pattern[] = "/tmp/kvxcfg-program-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        old_dir_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        std::filesystem::create_directory(dir_ / "empty");
        const char* path = std::getenv("PATH");
        old_path_ = path ? path : "";
        setenv("PATH", (dir_ / "empty").c_str(), 1);  // no KVX.COM along PATH
        unsetenv("BIOS");
        write("KVX.COM", sample_file());
    }
    void TearDown() override {
        std::filesystem::current_path(old_dir_);
        setenv("PATH", old_path_.c_str(), 1);
        std::error_code ignored;  // a scratch directory left behind harms nothing
        std::filesystem::remove_all(dir_, ignored);
        Headless::TearDown();
    }

    // A fresh run in the same scratch directory: a new console and a new sample.
    void restart() {
        Headless::SetUp();
        output.clear();
        errors.clear();
        write("KVX.COM", sample_file());
    }
    void write(const std::string& name, const Bytes& bytes) { kvxsample::write_file(dir_ / name, bytes); }
    Bytes kvx_com() const { return kvxsample::read_file(dir_ / "KVX.COM"); }
    int run(std::vector<std::string_view> args = {}) { return app::main_procedure(args); }

    // The closing screen as a normal end leaves it.
    void expect_closing_screen() {
        EXPECT_EQ(trimmed_row(5), std::string(34, ' ') + "Set Kalvex");
        EXPECT_EQ(trimmed_row(9), std::string(33, ' ') + "Kalvex (KVX)");
        EXPECT_EQ(cell_at(35, 5).attr, 10);
        EXPECT_EQ(cell_at(34, 9).attr, 10);
        for (int r = 20; r <= 25; ++r)
            for (int c = 1; c <= 80; ++c)
                ASSERT_EQ(cell_at(c, r), (screen::Cell{' ', 7})) << "at " << c << "," << r;
        for (int r : {1, 2, 10, 19}) EXPECT_EQ(trimmed_row(r), "") << "row " << r;
        EXPECT_EQ(screen::console_column(), 1);
        EXPECT_EQ(screen::console_row(), 20);
    }

    // The line that ends a full-screen run on standard error.
    std::string closing_line(bool saved) const {
        const std::string path = (dir_ / "KVX.COM").string();
        return saved ? "kvxcfg: saved " + path + "\n" : "kvxcfg: " + path + " not changed\n";
    }

    std::filesystem::path dir_;

private:
    std::filesystem::path old_dir_;
    std::string old_path_;
};

TEST_F(Program, QuitAnswersDecideWhetherKvxComIsWritten) {
    const struct {
        std::uint16_t leave;   // "5" or Esc in the main menu
        std::uint16_t answer;
        bool written;
    } cases[] = {
        {key::of_char('5'), key::of_char('N'), false}, {key::esc, key::esc, false}, {key::of_char('5'), key::of_char('n'), false},
        {key::esc, key::of_char('Y'), true},        {key::of_char('5'), key::of_char('y'), true},
    };
    for (const auto& c : cases) {
        restart();
        // Home cursor on entry: NO -> YES, then leave; other keys in QUIT do nothing.
        keys({key::of_char('3'), key::of_char('1'), key::of_char('Y'), key::of_char('7'), c.leave, key::of_char('x'), key::f7,
              key::enter, c.answer});
        EXPECT_EQ(run(), 0);
        EXPECT_FALSE(keys_left());
        Bytes expected = sample_file();
        if (c.written) {
            expected[9] = 1;   // modified
            expected[24] = 1;  // home_cursor
        }
        EXPECT_EQ(kvx_com(), expected) << "answer " << c.answer;
        EXPECT_EQ(errors, closing_line(c.written));
        EXPECT_EQ(output, "");
        expect_closing_screen();
    }
}

TEST_F(Program, QuestionsWaitBehindTheirTextAndAnEndOfInputWritesNothing) {
    const struct {
        std::uint16_t choice;
        std::string heading, question;
        int heading_column, question_column;
    } cases[] = {
        {key::of_char('5'), "QUIT", "Update KVX.COM (Y/N)?", 38, 30},
        {key::of_char('4'), "RESET KVX", "Restore KVX to its unmodified form (Y/N)?", 36, 20},
    };
    allow_end_of_input();
    for (const auto& c : cases) {
        restart();
        keys({c.choice});
        EXPECT_EQ(run(), 3);
        EXPECT_EQ(cells_text(2, 3, 78),
                  std::string(c.heading_column - 2, ' ') + c.heading +
                      std::string(80 - c.heading_column - c.heading.size(), ' '));
        EXPECT_EQ(inside(10), std::string(c.question_column - 2, ' ') + c.question);
        for (int r : {5, 8, 16, 22, 23}) EXPECT_EQ(inside(r), "") << "the work area holds only the question";
        EXPECT_EQ(screen::console_column(), c.question_column + static_cast<int>(c.question.size()));
        EXPECT_EQ(screen::console_row(), 10);
        EXPECT_EQ(kvx_com(), sample_file());
        EXPECT_EQ(errors, "Abnormal program termination\r\n");
    }
}

TEST_F(Program, ConfirmedResetWritesTheDefaultsAtOnce) {
    // A definition file and an edit first: the reset replaces both.
    write("DEFS.KVX", {'A', 'L', 'T', '-', '5', '=', '4', '1', '\n'});
    keys({key::of_char('2'), key::of_char('1'), key::ctrl_y});
    type("'a longer ALT-1 string'");
    keys({key::enter, key::of_char('B'), key::of_char('4'), key::of_char('y')});
    EXPECT_EQ(run({"DEFS"}), 0);
    EXPECT_FALSE(keys_left()) << "no update question after a reset";

    Bytes expected = sample_file();
    set_word(expected, 5, strings_start + 4);  // strings_end
    expected[9] = 0;  // modified: written by a reset
    const Bytes lengths{2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::copy(lengths.begin(), lengths.end(), expected.begin() + 10);
    const Bytes options{1, 1, 1, 5, 4, 1, 0x70, 0x0D, 1};  // 3440 = 0D70
    std::copy(options.begin(), options.end(), expected.begin() + 23);
    const Bytes area{0x0D, 0x0A, 0x0D, 0x0A};  // the old bytes behind stay
    std::copy(area.begin(), area.end(), expected.begin() + area_offset);
    EXPECT_EQ(kvx_com(), expected);
    EXPECT_EQ(errors, closing_line(true));
    expect_closing_screen();
}

TEST_F(Program, DeclinedResetKeepsEarlierEditsForTheSave) {
    keys({key::of_char('2'), key::of_char('1'), key::ctrl_y});
    type("'x'");
    keys({key::enter, key::of_char('B'),            // ALT-1 "hi" -> "x"
          key::of_char('4'), key::of_char('N'),        // declined
          key::of_char('4'), key::of_char('z'), key::esc,  // declined
          key::of_char('4'), key::of_char('n'),        // declined
          key::of_char('3'), key::of_char('6'), key::ctrl_y});
    type("2001");
    keys({key::enter, key::esc,                  // screen buffer 2000 -> 2001
          key::of_char('5'), key::of_char('Y')});
    EXPECT_EQ(run(), 0);
    EXPECT_FALSE(keys_left());

    Bytes expected = sample_file();
    set_word(expected, 5, strings_start + sample_area.size() - 1);  // strings_end
    expected[9] = 1;
    expected[13] = 1;  // slot_lengths[3], ALT-1
    expected[29] = 0xD1;
    const Bytes area{0x0D, 0x0A, 0x1B, 0x40, 0x0D, 0x0A, 0x0C, 'x', 0x07};
    std::copy(area.begin(), area.end(), expected.begin() + area_offset);
    // The area shrank by one byte: its old last byte stays behind it.
    EXPECT_EQ(kvx_com(), expected);
    expect_closing_screen();
}

TEST_F(Program, DefinitionFileIsAppliedAndOnlyTheFirstArgumentUsed) {
    write("DEFS.KVX", {'*', ' ', 'l', 'i', 'n', 'e', '\r', '\n', 'L', 'I', 'N', 'E', '=', '0', 'C', ' ', '0', 'D',
                       '\r', '\n'});
    keys({key::of_char('5'), key::of_char('Y')});
    EXPECT_EQ(run({"DEFS", "NOT-THERE"}), 0);
    EXPECT_EQ(output, "\nReading DEFS.KVX\n");
    EXPECT_EQ(errors, "kvxcfg: extra argument 'NOT-THERE' ignored\n" + closing_line(true));
    const Bytes file = kvx_com();
    ASSERT_GE(file.size(), area_offset + sample_area.size());
    EXPECT_EQ(file[11], 2);  // slot_lengths[1], line
    EXPECT_EQ(Bytes(file.begin() + area_offset, file.begin() + area_offset + 6),
              (Bytes{0x0D, 0x0A, 0x1B, 0x40, 0x0C, 0x0D}));
    EXPECT_EQ(file[9], 1);
}

// The run ends after the save's reason and the rescue file that holds what
// the save would have written.
TEST_F(Program, FailedSaveEndsWithTheReasonAndTheRescueFile) {
    ASSERT_EQ(chmod((dir_ / "KVX.COM").c_str(), 0444), 0);
    keys({key::of_char('3'), key::of_char('1'), key::of_char('Y'), key::of_char('7'), key::of_char('5'), key::of_char('Y')});
    EXPECT_EQ(run(), 3);
    EXPECT_FALSE(keys_left());
    EXPECT_EQ(output, "");
    EXPECT_EQ(kvx_com(), sample_file());
    EXPECT_EQ(cells_text(38, 3, 4), "QUIT") << "the closing screen is not shown";
    EXPECT_FALSE(screen::console_full_screen());
    std::vector<std::filesystem::path> left;
    std::error_code ignored;  // only the directory listing is read
    for (const auto& entry : std::filesystem::directory_iterator(dir_, ignored))
        if (entry.path().filename() != "KVX.COM" && entry.path().filename() != "empty") left.push_back(entry.path());
    ASSERT_EQ(left.size(), 1u) << "only the rescue file";
    const std::string rescue = left[0].string();
    EXPECT_EQ(left[0].filename().string().rfind("KVX.COM.kvxcfg-", 0), 0u) << rescue;
    Bytes expected = sample_file();
    expected[9] = 1;   // modified
    expected[24] = 1;  // home_cursor, answered Y
    EXPECT_EQ(kvxsample::read_file(rescue), expected);
    const std::string kvx = (dir_ / "KVX.COM").string();
    EXPECT_EQ(errors, "kvxcfg: " + kvx + " is read-only (no write permission)\n"
                      "kvxcfg: your changes are kept in " + rescue + "; copy it over KVX.COM to apply them\n"
                      "Abnormal program termination\r\n");
}

// The same report: below the command for the full screen, on standard
// error behind "kvxcfg: " for a mode, whose standard output is its result.
TEST_F(Program, AModeReportsOnStandardErrorWhatTheFullScreenReportsBelowTheCommand) {
    const std::string_view text = "LINE= 0D 0G\n";
    write("DEFS.KVX", Bytes(text.begin(), text.end()));
    EXPECT_EQ(run({"DEFS"}), 3);
    EXPECT_EQ(output, "\nReading DEFS.KVX\n 0D 0G\n     ^\nParse error in line 1.\n");
    EXPECT_EQ(errors, "Abnormal program termination\r\n");
    for (const std::string_view mode : {"--show", "--apply"}) {
        restart();
        write("DEFS.KVX", Bytes(text.begin(), text.end()));
        EXPECT_EQ(run({"DEFS", mode}), 3);
        EXPECT_EQ(output, "") << mode;
        EXPECT_EQ(errors, "kvxcfg: Reading DEFS.KVX\nkvxcfg:  0D 0G\nkvxcfg:      ^\nkvxcfg: Parse error in line 1.\n"
                          "kvxcfg: Abnormal program termination\n") << mode;
        EXPECT_EQ(kvx_com(), sample_file());
    }
}

TEST_F(Program, MissingKvxComEndsBeforeTheFrame) {
    std::filesystem::remove(dir_ / "KVX.COM");
    EXPECT_EQ(run(), 3);
    EXPECT_EQ(output, "Cannot find KVX.COM.  Access to this file is required.\n");
    EXPECT_EQ(errors, "kvxcfg: name it with -f PATH, or -i IMAGE for a disk image\nAbnormal program termination\r\n");
    EXPECT_EQ(trimmed_row(1), "") << "no frame was drawn";
}

}  // namespace
