// End to end: a definition file named on the command line, through the built
// kvxcfg in a pseudo-terminal. A bad file is reported below the command, in
// the terminal as the shell left it; the run ends with status 3 before the
// full screen opens, and KVX.COM stays as it was.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <thread>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "sample_file.hpp"
#include "support/e2e_fixture.hpp"
#include "support/pipe_run.hpp"
#include "support/pty_harness.hpp"

namespace {

using kvxtest::PtyProgram;
namespace fs = std::filesystem;

constexpr std::string_view enter_alternate_screen = "\x1b[?1049h";
const std::string unknown_hint = "Only INIT, LINE, ENDP, and ALT-0 through ALT-9 are valid definitions.";

// A scratch directory holding a sample KVX.COM, removed afterwards.
class DefinitionFileRun : public kvxtest::ScratchRun {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ScratchRun::SetUp());
        write_sample();
        before_ = kvx_com();
        ASSERT_FALSE(before_.empty());
    }

    // Runs kvxcfg on `name` to its end: status 3, no full screen, KVX.COM as it was.
    void expect_abnormal_end(PtyProgram& run) const {
        const auto status = run.wait_exit();
        ASSERT_TRUE(status) << run.dump();
        EXPECT_TRUE(status->exited) << "ended by signal " << status->signal;
        EXPECT_EQ(status->code, 3);
        EXPECT_EQ(run.output().find(enter_alternate_screen), std::string::npos) << "the full screen was opened";
        EXPECT_EQ(kvx_com(), before_) << "KVX.COM changed";
    }

    std::vector<std::string> rows(const PtyProgram& run, int count) const {
        std::vector<std::string> texts;
        for (int row = 1; row <= count; ++row) texts.push_back(run.row_text(row));
        return texts;
    }

    // Leaves the full screen through the update question with "Y": status 0.
    static void save_and_leave(PtyProgram& run) {
        run.type("5");
        ASSERT_TRUE(run.wait_for_text("Update KVX.COM (Y/N)?")) << run.dump();
        run.type("y");
        const auto status = run.wait_exit();
        ASSERT_TRUE(status && status->exited) << run.dump();
        EXPECT_EQ(status->code, 0);
    }

    // kvxcfg with `args`, its streams on pipes, as a script runs it.
    kvxtest::PipeResult piped(std::vector<std::string> args) const {
        return kvxtest::run_piped({KVXCFG_BINARY, std::move(args), dir().string(), {{"PATH", (dir() / "empty").string()}}});
    }

    kvxsample::Bytes before_;
};

// The file's strings are in memory when the frame opens, and reach KVX.COM
// when the user leaves with "Y".
TEST_F(DefinitionFileRun, TheWorkedExampleIsSavedIntoKvxCom) {
    write("office.kvx",
          "* codes for the office printer\n\nINIT=0D 0A 1B 'E'\nLINE=0D/0A\nendp = 0C\nAlt-1='Hello' 0D 0A\n"
          "ALT-0=1B 40\n");
    PtyProgram run(kvxcfg({"office"}));
    ASSERT_TRUE(run.wait_for_row(25, "Version 2.1")) << run.dump();
    ASSERT_NO_FATAL_FAILURE(save_and_leave(run));

    kvxsample::SampleContents expected;
    expected.modified = 1;
    expected.strings[0] = {0x0D, 0x0A, 0x1B, 0x45};
    expected.strings[1] = {0x0D, 0x0A};
    expected.strings[2] = {0x0C};
    expected.strings[3] = {0x48, 0x65, 0x6C, 0x6C, 0x6F, 0x0D, 0x0A};
    expected.strings[12] = {0x1B, 0x40};
    EXPECT_EQ(kvx_com(), kvxsample::sample_image(expected));
}

// Option lines in a file named at start-up set the options of the full
// screen, and reach KVX.COM with its strings.
TEST_F(DefinitionFileRun, OptionLinesReachTheFullScreenAndKvxCom) {
    write("office.kvx", "auto-exit=no\nBuffer-Size=4000\nINIT=1B 40\nhome-cursor=N\n");
    PtyProgram run(kvxcfg({"office"}));
    ASSERT_TRUE(run.wait_for_row(25, "Version 2.1")) << run.dump();
    run.type("31");  // the options screen, the home cursor field
    ASSERT_TRUE(run.wait_for_text("Automatically home cursor? NO")) << run.dump();
    run.type("\r");  // the field as it was
    ASSERT_TRUE(run.wait_for_text("Return to MAIN MENU")) << run.dump();
    run.type("\x1b");
    ASSERT_TRUE(run.wait_for_text("5. Exit to DOS")) << run.dump();
    ASSERT_NO_FATAL_FAILURE(save_and_leave(run));

    kvxsample::SampleContents expected;
    expected.modified = 1;
    expected.auto_exit = 0;
    expected.screen_buffer_size = 4000;
    expected.home_cursor = 0;
    expected.strings[0] = {0x1B, 0x40};
    EXPECT_EQ(kvx_com(), kvxsample::sample_image(expected));
}

// What --show writes of one copy of KVX.COM, applied with --apply to
// another, makes that copy the same file byte for byte (the modified byte
// apart, which --apply sets).
TEST_F(DefinitionFileRun, ShowThenApplyCopiesEverySetting) {
    kvxsample::SampleContents source;
    source.home_cursor = 0;
    source.set_cursor_shape = 0;
    source.cursor_start_line = 15;
    source.cursor_end_line = 0;
    source.keypad5_down = 0;
    source.allow_help = 7;  // a flag byte that is neither 0 nor 1
    source.screen_buffer_size = 32767;
    source.auto_exit = 0;
    source.strings[0] = {};
    source.strings[2] = {0x0C};
    source.strings[3] = {'H', 'i', 0x0D, 0x0A};
    for (std::uint8_t byte = 0; byte < 35; ++byte) source.strings[5].push_back(static_cast<std::uint8_t>(byte * 7));
    // Strings whose byte-by-byte text is too long for a line, each of which
    // some text of 79 characters or fewer holds.
    source.strings[6] = kvxsample::Bytes(40, '"');
    const std::string letters(76, 'q');
    source.strings[7] = kvxsample::Bytes(letters.begin(), letters.end());
    source.strings[7].insert(source.strings[7].begin() + 30, '"');
    const std::string mixed = "say \"hi\" or 'yo' or `hey`, ^M^J ^[E and 0D/0A, \\ all";
    source.strings[8] = kvxsample::Bytes(mixed.begin(), mixed.end());
    source.strings[8].insert(source.strings[8].begin() + 10, {0x1B, 0x0D, 0x0A, 0x00});
    source.strings[9] = kvxsample::Bytes(79, 0x0C);
    source.strings[9].resize(40);
    source.strings[10] = kvxsample::Bytes(77, 'x');
    source.strings[12] = {0x1B, 0x40};
    write_sample(source);
    const kvxtest::PipeResult show = piped({"--show"});
    ASSERT_EQ(show.status, 0) << show.err;
    EXPECT_EQ(show.err, "");
    for (std::size_t at = 0, end; at < show.out.size(); at = end + 1) {
        end = show.out.find('\n', at);
        const std::string line = show.out.substr(at, end - at);
        EXPECT_LE(line.size() - line.find('=') - 1, 79u) << line;
    }
    write("backup.kvx", show.out);

    write_sample();  // another copy, at the reset values
    const kvxtest::PipeResult apply = piped({"--apply", "backup.kvx"});
    ASSERT_EQ(apply.status, 0) << apply.err;
    source.modified = 1;
    EXPECT_EQ(kvx_com(), kvxsample::sample_image(source)) << apply.out << apply.err;
}

// A text that a definition file gives in the PC's own characters (bytes 80
// to FF, a tab) is written by --show in notation, in any locale: as it
// stands, a UTF-8 terminal's or file's bytes would read back as others.
TEST_F(DefinitionFileRun, ShowAfterADefinitionFileWritesPcCharactersAsNotation) {
    write_sample();
    write("box.kvx", "INIT=\"\xB0\xB1\xDB\"\nLINE='a\tb'\n");
    for (const char* locale : {"C.UTF-8", "C"}) {
        SCOPED_TRACE(locale);
        const kvxtest::PipeResult show = kvxtest::run_piped(
            {KVXCFG_BINARY, {"--show", "box.kvx"}, dir().string(), {{"PATH", (dir() / "empty").string()}, {"LC_ALL", locale}}});
        ASSERT_EQ(show.status, 0) << show.err;
        write("backup.kvx", show.out);
        write_sample();
        const kvxtest::PipeResult apply = piped({"--apply", "backup.kvx"});
        ASSERT_EQ(apply.status, 0) << apply.err;
        kvxsample::SampleContents expected;
        expected.modified = 1;
        expected.strings[0] = {0xB0, 0xB1, 0xDB};
        expected.strings[1] = {'a', 0x09, 'b'};
        EXPECT_EQ(kvx_com(), kvxsample::sample_image(expected)) << show.out;
    }
}

TEST_F(DefinitionFileRun, ReportsShowTheirRowsBelowTheCommand) {
    const struct {
        const char* what;
        std::string file;
        std::vector<std::string> rows;  // from row 1: the empty row, the Reading row, the report
    } cases[] = {
        {"a value that does not parse", "* office printer\r\n\r\nLINE= 0D 0A 0G\r\n",
         {"", "Reading DEFS.KVX", " 0D 0A 0G", "        ^", "Parse error in line 3.", "Abnormal program termination", ""}},
        {"a name that is none of the keys", "INIT=0D 0A\n INIT=0C\n",
         {"", "Reading DEFS.KVX", " INIT=0C", unknown_hint,
          // The option names, in a row of their own that the terminal wraps.
          "The options are valid names too: home-cursor, cursor-shape, cursor-start, cursor",
          "-end, keypad5, help, buffer-size, auto-exit.", "Unknown definition in line 2.",
          "Abnormal program termination", ""}},
        {"ALT- without a digit", "ALT-X=0C\n",
         {"", "Reading DEFS.KVX", "ALT-X=0C", "Invalid ALTernate code in line 1.", "Abnormal program termination", ""}},
        {"an option's bad value", "auto-exit=no\r\nbuffer-size=99999\r\n",
         {"", "Reading DEFS.KVX", "buffer-size=99999", "buffer-size takes a number from 0 to 32767",
          "Invalid value in line 2.", "Abnormal program termination", ""}},
        {"the rest of a long comment", "*" + std::string(119, '-') + "\n",
         {"", "Reading DEFS.KVX", std::string(21, '-'), "Missing equal sign in line 2.", "Abnormal program termination",
          ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write("defs.kvx", c.file);
        PtyProgram run(kvxcfg({"defs"}));
        expect_abnormal_end(run);
        EXPECT_EQ(rows(run, static_cast<int>(c.rows.size())), c.rows) << run.dump();
    }
}

// KVX.COM given as the definition file (an easy slip), or a file with NUL
// bytes on its first lines, is refused as a program file before any line
// is read: one line that says how to edit it, the usual end, nothing written.
TEST_F(DefinitionFileRun, AProgramFileIsRefused) {
    write("nul.kvx", std::string("INIT=0D\0" "0A\n", 11));
    for (const std::string name : {"KVX.COM", "nul.kvx"}) {
        SCOPED_TRACE(name);
        const std::string refusal =
            "kvxcfg: " + name + " is a program file, not a definition file (to edit it: kvxcfg -f " + name + ")";
        PtyProgram run(kvxcfg({name}));
        expect_abnormal_end(run);
        EXPECT_NE(run.output().find(refusal + "\r\n"), std::string::npos) << run.dump();
        EXPECT_EQ(run.screen_text().find(" in line "), std::string::npos) << run.dump();

        const kvxtest::PipeResult apply = piped({"--apply", name});
        EXPECT_EQ(apply.status, 3);
        EXPECT_NE(apply.err.find(refusal + "\n"), std::string::npos) << apply.err;
        EXPECT_NE(apply.err.find("Abnormal program termination"), std::string::npos) << apply.err;
        EXPECT_EQ(kvx_com(), before_);
    }
}

// A FIFO that no program has open for writing reads as an empty file:
// --apply goes on at once where it would wait for a writer with KVX.COM
// locked. A FIFO that a program writes to is read to its end.
TEST_F(DefinitionFileRun, AFifoIsOpenedWithoutWaitingForAWriter) {
    using namespace std::chrono_literals;
    const std::string fifo = (dir() / "pipe.kvx").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    // Should kvxcfg wait in the open, a writer comes after 10 s and the run is seen to have waited.
    std::atomic<bool> done{false};
    std::thread late_writer([&] {
        for (int i = 0; i < 1000 && !done; ++i) std::this_thread::sleep_for(10ms);
        if (const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK); fd >= 0) ::close(fd);
    });
    const auto start = std::chrono::steady_clock::now();
    const kvxtest::PipeResult empty = piped({"--dry-run", "--apply", "pipe.kvx"});
    const auto took = std::chrono::steady_clock::now() - start;
    done = true;
    late_writer.join();
    EXPECT_LT(took, 5s) << "kvxcfg waited for a writer";
    EXPECT_EQ(empty.status, 0) << empty.err;
    EXPECT_NE(empty.out.find("modified: 0 -> 1\n"), std::string::npos) << empty.out;
    EXPECT_EQ(empty.out.find("INIT:"), std::string::npos) << empty.out;  // nothing read

    // A writer: the test holds the FIFO open, puts a line in and closes its
    // end once kvxcfg has read the line.
    const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);  // not left open in kvxcfg
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "INIT=41\n", 8), 8);
    done = false;
    std::thread closer([&] {
        int pending = 1;
        while (!done && ::ioctl(writer, FIONREAD, &pending) == 0 && pending > 0) std::this_thread::sleep_for(5ms);
        ::close(writer);
    });
    const kvxtest::PipeResult written = piped({"--dry-run", "--apply", "pipe.kvx"});
    done = true;
    closer.join();
    EXPECT_EQ(written.status, 0) << written.err;
    EXPECT_NE(written.out.find("INIT: 0D 0A -> 41\n"), std::string::npos) << written.out;
    EXPECT_EQ(kvx_com(), before_);
}

TEST_F(DefinitionFileRun, AFileThatCannotBeOpenedIsNamedInUpperCase) {
    fs::create_directory(dir() / "printer.kvx");
    const std::string long_name(300, 'q');
    const struct {
        const char* what;
        std::string typed;
        std::string row1;  // the start of the first row; the name may go on in the rows below
    } cases[] = {
        {"a missing file", "office", "Unable to open OFFICE.KVX"},
        {"a directory", "printer", "Unable to open PRINTER.KVX"},
        {"a name of hundreds of characters", long_name, "Unable to open " + std::string(65, 'Q')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PtyProgram run(kvxcfg({c.typed}));
        expect_abnormal_end(run);
        EXPECT_EQ(run.row_text(1).substr(0, c.row1.size()), c.row1) << run.dump();
        const std::string name_and_row = "Unable to open " + [&] {
            std::string shown = c.typed;
            for (char& ch : shown) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            return shown;
        }() + ".KVX";
        // The whole name, wrapped at the terminal's width, then the termination row.
        std::string screen;
        for (int row = 1; row <= 25; ++row) screen += run.row_text(row);
        EXPECT_EQ(screen, name_and_row + "Abnormal program termination") << run.dump();
    }
}

TEST_F(DefinitionFileRun, BadFilesEndWithAReport) {
    std::string all_bytes;
    for (int i = 0; i < 256; ++i) all_bytes.push_back(static_cast<char>(i));
    const std::string long_name = std::string(240, 'l') + ".kvx";
    const struct {
        const char* what;
        std::string name;  // as typed, and the file's name
        std::string file;
        std::string report;  // a row of the report
    } cases[] = {
        {"every byte value but NUL", "binary.kvx", all_bytes.substr(1), "Missing equal sign in line 1."},
        {"bytes from 0x80 up in the name", "high.kvx", "\xC9\xCD\xBB=0C\n", "Unknown definition in line 1."},
        {"a line of thousands of characters", "long.kvx", std::string(5000, 'A'), "Missing equal sign in line 1."},
        {"a value of thousands of characters", "longvalue.kvx", "INIT=" + std::string(5000, '4') + "\n",
         "Definition too long in line 1."},
        {"a name of hundreds of characters", long_name, "LINE=0D\nEND=0C\n", "Unknown definition in line 2."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write(c.name, c.file);
        PtyProgram run(kvxcfg({c.name}));
        expect_abnormal_end(run);
        EXPECT_NE(run.screen_text().find(c.report + "\nAbnormal program termination\n"), std::string::npos)
            << run.dump();
    }
}

}  // namespace

namespace {

// A reported line is echoed to the terminal: its control bytes show as their
// PC glyphs, and none of them reaches the terminal as a control sequence.
TEST_F(DefinitionFileRun, ControlBytesInAReportShowAsGlyphs) {
    write("ctl.kvx", "INIT='\x1b[2J\x1b]0;title\x07\x0e' 0G\n");
    PtyProgram run(kvxcfg({"ctl"}));
    expect_abnormal_end(run);
    EXPECT_EQ(run.row_text(3), "'\u2190[2J\u2190]0;title\u2022\u266b' 0G") << run.dump();
    EXPECT_EQ(run.row_text(5), "Parse error in line 1.");
    for (const char raw : {'\x1b', '\x07', '\x0e'})
        EXPECT_EQ(run.output().find(raw), std::string::npos) << "raw byte " << int(raw) << " reached the terminal";
}

}  // namespace
