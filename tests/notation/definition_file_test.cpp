#include "notation/definition_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "app/fatal.hpp"
#include "app/run_steps.hpp"
#include "notation/printer_string.hpp"
#include "sample_file.hpp"
#include "support/headless.hpp"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr std::string_view termination_row = "Abnormal program termination\r\n";
constexpr std::string_view unknown_hint =
    "Only INIT, LINE, ENDP, and ALT-0 through ALT-9 are valid definitions.\n"
    "The options are valid names too: home-cursor, cursor-shape, cursor-start, cursor-end, keypad5, help, "
    "buffer-size, auto-exit.\n";

// Runs the loader in a scratch directory that is the current directory, on a
// table holding init and line 0D 0A, endp 0C and ALT-5 1B 40.
class DefinitionFile : public kvxtest::Headless {
protected:
    void SetUp() override {
        Headless::SetUp();
        char scratch[] = "/tmp/kvxdef-XXXXXX";
        ASSERT_NE(::mkdtemp(scratch), nullptr);
        scratch_ = scratch;
        previous_ = fs::current_path();
        fs::current_path(scratch_);
        fresh_table();
    }
    void TearDown() override {
        fs::current_path(previous_);
        fs::remove_all(scratch_);
        Headless::TearDown();
    }

    // Back to the sample table, an empty directory and no output: the next case of a table.
    void fresh_table() {
        for (const auto& entry : fs::directory_iterator(scratch_)) fs::remove_all(entry.path());
        output.clear();
        errors.clear();
        header = core::ResidentHeader{};
        header.strings_start = 0x0A40;
        header.slot_lengths = {2, 2, 1, 0, 0, 0, 0, 2};
        header.strings_end = 0x0A40 + 7;
        area.fill(0);
        const Bytes bytes{0x0D, 0x0A, 0x0D, 0x0A, 0x0C, 0x1B, 0x40};
        std::ranges::copy(bytes, area.begin());
        notation::build_slot_texts(header.slot_lengths, area, texts);
        before_header_ = header;
        before_area_ = area;
        before_texts_ = texts;
    }

    static void write(const fs::path& name, std::string_view content) {
        std::ofstream(name, std::ios::binary) << content;
    }

    // The loader's exit status: 0 when it returned.
    int load(std::string_view name) {
        return kvxtest::run_status([&] { app::load_definitions(name, settings); });
    }

    // One case of a table: a fresh table, then `file` written as defs.kvx
    // and loaded; the loader's exit status.
    int load_fresh(std::string_view file) {
        fresh_table();
        write("defs.kvx", file);
        return load("defs.kvx");
    }

    Bytes slot(std::size_t k) const {
        const auto bytes = core::slot_bytes(header.slot_lengths, area, core::slot_at(k));
        return {bytes.begin(), bytes.end()};
    }

    // The slots hold what their texts parse to, and the lengths add up.
    void expect_table_consistent() const {
        const std::size_t sum = std::accumulate(header.slot_lengths.begin(), header.slot_lengths.end(), std::size_t{0});
        EXPECT_EQ(header.strings_end - header.strings_start, sum);
        for (std::size_t k = 0; k < core::slot_count; ++k) {
            core::CountedString value;
            ASSERT_TRUE(notation::parse_printer_string(texts[k], value).ok) << texts[k];
            EXPECT_EQ(Bytes(value.view().begin(), value.view().end()), slot(k)) << "slot " << k;
        }
    }

    void expect_table_unchanged() const {
        EXPECT_EQ(header, before_header_);
        EXPECT_EQ(area, before_area_);
        EXPECT_EQ(texts, before_texts_);
    }

    core::Settings settings;
    core::ResidentHeader& header = settings.header;
    core::StringArea& area = settings.area;
    core::SlotTexts& texts = settings.texts;

private:
    fs::path scratch_;
    fs::path previous_;
    core::ResidentHeader before_header_;
    core::StringArea before_area_{};
    core::SlotTexts before_texts_;
};

TEST_F(DefinitionFile, AppliesTheWorkedExampleWithLfOrCrLf) {
    const std::string lines[] = {
        "* codes for the office printer", "", "INIT=0D 0A 1B 'E'", "LINE=0D/0A", "endp = 0C",
        "Alt-1='Hello' 0D 0A", "ALT-0=1B 40",
    };
    for (const std::string_view end : {"\n", "\r\n"}) {
        fresh_table();
        std::string file;
        for (const std::string& line : lines) file += line + std::string(end);
        write("DEFS.KVX", file);
        EXPECT_EQ(load("DEFS"), 0);
        EXPECT_EQ(output, "\nReading DEFS.KVX\n");
        EXPECT_EQ(errors, "");
        EXPECT_EQ(slot(0), (Bytes{0x0D, 0x0A, 0x1B, 0x45}));
        EXPECT_EQ(slot(1), (Bytes{0x0D, 0x0A}));
        EXPECT_EQ(slot(2), (Bytes{0x0C}));
        EXPECT_EQ(slot(3), (Bytes{0x48, 0x65, 0x6C, 0x6C, 0x6F, 0x0D, 0x0A}));
        EXPECT_EQ(slot(7), (Bytes{0x1B, 0x40}));  // ALT-5, named by no line
        EXPECT_EQ(slot(12), (Bytes{0x1B, 0x40}));
        EXPECT_EQ(texts[0], "0D 0A 1B 'E'");
        EXPECT_EQ(texts[1], "0D/0A");
        EXPECT_EQ(texts[2], " 0C");
        EXPECT_EQ(texts[3], "'Hello' 0D 0A");
        EXPECT_EQ(texts[7], "1B/40/");
        EXPECT_EQ(texts[12], "1B 40");
        EXPECT_EQ(header.strings_end, 0x0A40 + 4 + 2 + 1 + 7 + 2 + 2);
        expect_table_consistent();
    }
}

// Each fault's rows below the Reading row, as the user reads them.
TEST_F(DefinitionFile, ReportsEachFaultWithItsRows) {
    const std::string comment120 = "*" + std::string(119, 'c');
    const struct {
        const char* what;
        std::string file;
        std::string rows;
    } cases[] = {
        {"no equal sign", "INIT 0C\n", "INIT 0C\nMissing equal sign in line 1.\n"},
        {"a line of blanks is no empty line", "LINE=0A\n   \n", "   \nMissing equal sign in line 2.\n"},
        {"a comment begins in the first column", " * note\n", " * note\nMissing equal sign in line 1.\n"},
        {"the value does not parse; comment and empty line counted", "* printer\n\nLINE= 0D 0A 0G\n",
         " 0D 0A 0G\n        ^\nParse error in line 3.\n"},
        {"a value left inside quotes", "INIT='abc\n", "'abc\n   ^\nParse error in line 1.\n"},
        {"a bad name with a bad value reports the value", "PRINTER=1B X\n", "1B X\n   ^\nParse error in line 1.\n"},
        {"ALT- and a letter", "ALT-X=0C\n", "ALT-X=0C\nInvalid ALTernate code in line 1.\n"},
        {"ALT- and a colon", "ALT-:=0C\n", "ALT-:=0C\nInvalid ALTernate code in line 1.\n"},
        {"ALT- and the equal sign", "alt-=0C\n", "alt-=0C\nInvalid ALTernate code in line 1.\n"},
        {"ALT without hyphen", "ALT=0C\n", "ALT=0C\n" + std::string(unknown_hint) + "Unknown definition in line 1.\n"},
        {"a blank before the name", " INIT=0C\n",
         " INIT=0C\n" + std::string(unknown_hint) + "Unknown definition in line 1.\n"},
        {"a name shorter than its key", "IN=0C\n", "IN=0C\n" + std::string(unknown_hint) + "Unknown definition in line 1.\n"},
        {"the rest of a 120-character comment is a line of its own", comment120 + "\n",
         std::string(21, 'c') + "\nMissing equal sign in line 2.\n"},
        {"a value of 80 characters", "INIT=" + std::string(80, ' ') + "\n",
         "INIT=" + std::string(80, ' ') + "\nDefinition too long in line 1.\n"},
        {"a value that would yield 80 bytes", "ENDP='" + std::string(80, 'x') + "'\n",
         "ENDP='" + std::string(80, 'x') + "'\nDefinition too long in line 1.\n"},
        {"a fault after good lines", "INIT=41\r\nLINE=0A\r\nENDP=0G\r\n", "0G\n ^\nParse error in line 3.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(load_fresh(c.file), app::exit_abnormal);
        EXPECT_EQ(output, "\nReading DEFS.KVX\n" + c.rows);
        EXPECT_EQ(errors, termination_row);
        expect_table_unchanged();  // the good lines before the fault too
    }
}

// Slots named again and again, growing and shrinking, end as the lines
// applied one by one in order leave them.
TEST_F(DefinitionFile, SlotsNamedAgainEndAsTheLinesAppliedInOrder) {
    const std::vector<std::string> lines = {
        "LINE=01 02 03", "ALT-5=", "INIT='long value here'", "* note", "LINE=0A", "alt-5=1B 40 41",
        "ENDP=0C 0C", "INIT=", "ALT-0=7F", "line='xyz'", "ENDP=0E",
    };
    std::string file;
    for (const std::string& line : lines) file += line + "\n";
    core::Settings expected = settings;
    for (std::size_t k = 0; k < lines.size(); ++k)
        ASSERT_FALSE(notation::apply_definition_line(lines[k], static_cast<int>(k + 1), expected)) << lines[k];

    EXPECT_EQ(load_fresh(file), 0);
    EXPECT_EQ(output, "\nReading DEFS.KVX\n");
    EXPECT_EQ(header, expected.header);
    EXPECT_EQ(texts, expected.texts);
    const std::size_t used = header.strings_end - header.strings_start;
    EXPECT_TRUE(std::equal(area.begin(), area.begin() + static_cast<std::ptrdiff_t>(used), expected.area.begin()));
    expect_table_consistent();
}

TEST_F(DefinitionFile, LineEdgeCasesThatApply) {
    const struct {
        const char* what;
        std::string file;
        std::size_t slot;
        Bytes bytes;
        std::string text;
    } cases[] = {
        {"the name is known by its first characters", "INITIALIZE=0C\n", 0, {0x0C}, "0C"},
        {"case and blanks before the equal sign", "iNiT =0C", 0, {0x0C}, "0C"},
        {"only the fifth character of ALT- counts", "ALT-10=0C\n", 3, {0x0C}, "0C"},
        {"ALT-9", "alt-9=39\n", 11, {0x39}, "39"},
        {"the later line wins", "LINE=01\nLINE=02 03\n", 1, {0x02, 0x03}, "02 03"},
        {"nothing after the equal sign empties the slot", "ENDP=\n", 2, {}, ""},
        {"the last line without a line feed", "ALT-5=1B\nENDP=0C", 2, {0x0C}, "0C"},
        {"a Ctrl-Z ends the file mid-line", "ENDP=0E\x1a" "0F\nLINE=0D\n", 2, {0x0E}, "0E"},
        {"carriage returns are dropped wherever they stand", "INIT='a\rb'\r\r\n", 0, {0x61, 0x62}, "'ab'"},
        {"leading and trailing blanks stay in the text", "ENDP=  0C  \n", 2, {0x0C}, "  0C  "},
        {"a value of 79 characters", "INIT='" + std::string(77, 'z') + "'\n", 0, Bytes(77, 'z'),
         "'" + std::string(77, 'z') + "'"},
        {"a second equal sign belongs to the value", "ALT-2='a=b'\n", 4, {0x61, 0x3D, 0x62}, "'a=b'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(load_fresh(c.file), 0);
        EXPECT_EQ(output, "\nReading DEFS.KVX\n");
        EXPECT_EQ(slot(c.slot), c.bytes);
        EXPECT_EQ(texts[c.slot], c.text);
        expect_table_consistent();
    }
}

// Options by the names --set takes, in any case, with the values --set
// takes; the last line of an option wins, and the strings go on as before.
TEST_F(DefinitionFile, OptionLinesSetTheOptions) {
    write("defs.kvx",
          "home-cursor=no\nCURSOR-SHAPE=N\ncursor-start=7\nCursor-End=0\nkeypad5=0\nhelp=y\n"
          "buffer-size=32767\nauto-exit=NO\r\nhelp=2\nINIT=41\nbuffer-size=4000\n");
    EXPECT_EQ(load("defs.kvx"), 0);
    EXPECT_EQ(output, "\nReading DEFS.KVX\n");
    EXPECT_EQ(header.home_cursor, 0);
    EXPECT_EQ(header.set_cursor_shape, 0);
    EXPECT_EQ(header.cursor_start_line, 7);
    EXPECT_EQ(header.cursor_end_line, 0);
    EXPECT_EQ(header.keypad5_down, 0);
    EXPECT_EQ(header.allow_help, 2);  // a flag's byte by its number
    EXPECT_EQ(header.screen_buffer_size, 4000);
    EXPECT_EQ(header.auto_exit, 0);
    EXPECT_EQ(slot(0), Bytes{0x41});
    expect_table_consistent();

    // Blanks around the equal sign and the value, as a string's line takes them.
    EXPECT_EQ(load_fresh("help = no\ncursor-start = 3\nbuffer-size= 2000 \nENDP = 0C\n"), 0);
    EXPECT_EQ(header.allow_help, 0);
    EXPECT_EQ(header.cursor_start_line, 3);
    EXPECT_EQ(header.screen_buffer_size, 2000);
    EXPECT_EQ(slot(2), Bytes{0x0C});
}

// A bad option value is the line's fault: the line, what the option takes,
// the reason and the line number; the option's name is known before its
// value is read. Nothing of the file is applied, options neither.
TEST_F(DefinitionFile, BadOptionLinesAreReported) {
    const struct {
        const char* what;
        std::string file;
        std::string rows;
    } cases[] = {
        {"a flag given a word it does not take", "* options\nhelp=maybe\n",
         "help=maybe\nhelp takes yes or no (also y/n, or a number: 0 no, 1 to 255 yes)\nInvalid value in line 2.\n"},
        {"a number over its limit", "auto-exit=no\ncursor-end=16\n",
         "cursor-end=16\ncursor-end takes a number from 0 to 15\nInvalid value in line 2.\n"},
        {"a blank inside the value", "buffer-size=3 440\n",
         "buffer-size=3 440\nbuffer-size takes a number from 0 to 32767\nInvalid value in line 1.\n"},
        {"an empty value, not an empty string", "keypad5=\n",
         "keypad5=\nkeypad5 takes yes or no (also y/n, or a number: 0 no, 1 to 255 yes)\nInvalid value in line 1.\n"},
        {"a value that would not parse as notation is still the option's fault", "HELP=1B X\n",
         "HELP=1B X\nhelp takes yes or no (also y/n, or a number: 0 no, 1 to 255 yes)\nInvalid value in line 1.\n"},
        {"a name neither a string nor an option", "helpful=1\n",
         "helpful=1\n" + std::string(unknown_hint) + "Unknown definition in line 1.\n"},
        {"a blank before the name makes no option name", " help=yes\n",
         "yes\n^\nParse error in line 1.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(load_fresh(c.file), app::exit_abnormal);
        EXPECT_EQ(output, "\nReading DEFS.KVX\n" + c.rows);
        EXPECT_EQ(errors, termination_row);
        expect_table_unchanged();
    }
}

// The bytes of a KVX.COM that reads as text: its header a comment (a "*"
// in its first byte) up to the line feed of its first string, with no
// NUL on a line that is no comment. Only the load's checks tell it apart.
std::string kvx_com_as_text(std::uint8_t version_minor) {
    kvxsample::SampleContents sample;
    sample.entry_bytes = {'*', 'x', 'x'};
    sample.filler_size = 0;
    sample.version_minor = version_minor;
    const kvxsample::Bytes image = kvxsample::sample_image(sample);
    return std::string(image.begin(), image.end());
}

// A file that the load of KVX.COM accepts, or that holds a NUL on a line
// that is no comment within its first 512 bytes, is refused as a program
// file before any of its lines is looked at; a NUL elsewhere is no sign of one.
TEST_F(DefinitionFile, ProgramFilesAreRefused) {
    const kvxsample::Bytes kvx = kvxsample::sample_image();
    const std::string comment120 = "*" + std::string(119, 'c');
    const std::string nul(1, '\0');
    const struct {
        const char* what;
        std::string file;
        bool refused;
    } cases[] = {
        {"a KVX.COM", std::string(kvx.begin(), kvx.end()), true},
        {"a KVX.COM whose header is a comment", kvx_com_as_text(1), true},
        {"NUL bytes", std::string("\0\0\0\n", 4), true},
        {"a NUL in a value, behind a bad line", "INIT 0C\nINIT=0D" + nul + "\n", true},
        {"a NUL as the 512th byte", std::string(509, '*') + "\nA" + nul, true},
        {"a NUL in the rest of a long comment", comment120.substr(0, 105) + nul + comment120.substr(106) + "\n", true},
        {"the same file of another version", kvx_com_as_text(0), false},
        {"a NUL as the 513th byte", std::string(510, '*') + "\nA" + nul, false},
        {"a NUL in a comment", "*" + nul + "\nINIT=41\n", false},
        {"a NUL behind a Ctrl-Z", "INIT=41\n\x1a" + nul, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int status = load_fresh(c.file);
        const std::string refusal =
            "kvxcfg: defs.kvx is a program file, not a definition file (to edit it: kvxcfg -f defs.kvx)\n";
        if (c.refused) {
            EXPECT_EQ(status, app::exit_abnormal);
            EXPECT_EQ(output, "\nReading DEFS.KVX\n");
            EXPECT_EQ(errors, refusal + std::string(termination_row));
            expect_table_unchanged();
        } else {
            EXPECT_EQ(errors.find("program file"), std::string::npos) << errors;
        }
    }
}

TEST_F(DefinitionFile, CommentsAndEmptyLinesChangeNothing) {
    write("defs.kvx", "* one\n\n*INIT=0G\r\n\n\x1a" "INIT=0G\n");
    EXPECT_EQ(load("defs.kvx"), 0);
    EXPECT_EQ(output, "\nReading DEFS.KVX\n");
    expect_table_unchanged();
}

TEST_F(DefinitionFile, FindsTheFileAsTypedThenInAnotherCase) {
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;  // name, the INIT value it sets
        std::string typed;
        std::string shown;  // the name in the Reading row
        std::uint8_t init;  // the value that reached slot 0
    } cases[] = {
        {"as typed, with .KVX", {{"Defs.KVX", "41"}, {"DEFS.KVX", "42"}}, "Defs", "DEFS.KVX", 0x41},
        {"lower-case file", {{"defs.kvx", "41"}}, "defs", "DEFS.KVX", 0x41},
        {"upper-case file", {{"DEFS.KVX", "41"}}, "defs", "DEFS.KVX", 0x41},
        {"mixed-case file", {{"Defs.Kvx", "41"}}, "defs", "DEFS.KVX", 0x41},
        {"the upper-case form first among variants", {{"defs.kvx", "41"}, {"DEFS.KVX", "42"}}, "Defs", "DEFS.KVX",
         0x42},
        {"an extension of its own", {{"defs.txt", "41"}, {"defs.txt.KVX", "42"}}, "defs.txt", "DEFS.TXT", 0x41},
        {"a period in the directory part", {{"set.d/defs", "41"}, {"set.d/defs.KVX", "42"}}, "set.d/defs",
         "SET.D/DEFS", 0x41},
        {"a variant in a subdirectory", {{"sub/DEFS.KVX", "41"}}, "sub/defs", "SUB/DEFS.KVX", 0x41},
        {"a period in a directory part of ..", {{"sub/DEFS", "41"}}, "sub/../sub/defs", "SUB/../SUB/DEFS", 0x41},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_table();
        for (const auto& [name, value] : c.files) {
            fs::create_directories(fs::path(name).parent_path().empty() ? "." : fs::path(name).parent_path());
            write(name, "INIT=" + value + "\n");
        }
        EXPECT_EQ(load(c.typed), 0);
        EXPECT_EQ(output, "\nReading " + c.shown + "\n");
        EXPECT_EQ(slot(0), Bytes{c.init});
    }
}

TEST_F(DefinitionFile, NamesThatCannotBeOpened) {
    fs::create_directories("sub");
    write("sub/defs.kvx", "INIT=41\n");
    fs::create_directories("printer.kvx");
    const std::string long_name(300, 'n');
    const struct {
        std::string typed;
        std::string shown;
    } cases[] = {
        {"missing", "MISSING.KVX"},
        {"missing.", "MISSING."},
        {"SUB/defs", "SUB/DEFS.KVX"},  // the directory part is taken as typed
        {"printer", "PRINTER.KVX"},    // a directory
        {long_name, std::string(300, 'N') + ".KVX"},
        {"sub/" + long_name + "/defs", "SUB/" + std::string(300, 'N') + "/DEFS.KVX"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        output.clear();
        errors.clear();
        EXPECT_EQ(load(c.typed), app::exit_abnormal);
        EXPECT_EQ(output, "Unable to open " + c.shown + "\n");
        EXPECT_EQ(errors, termination_row);
        expect_table_unchanged();
    }
}

TEST_F(DefinitionFile, BinaryAndNulBytesGiveAReport) {
    const struct {
        const char* what;
        std::string file;
        std::string rows;
    } cases[] = {
        {"a NUL behind the first 512 bytes", std::string(511, '*') + "\nINIT=0D" + std::string(1, '\0') + "\n",
         std::string("0D\0\n  ^\n", 8) + "Parse error in line 7.\n"},  // 511 stars: six reads
        {"bytes from 0x80 up in a name", "\xC8\xCD=41\n", "\xC8\xCD=41\n" + std::string(unknown_hint) +
                                                             "Unknown definition in line 1.\n"},
        {"a line of thousands of characters", std::string(5000, '\x01') + "\n",
         std::string(99, '\x01') + "\nMissing equal sign in line 1.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(load_fresh(c.file), app::exit_abnormal);
        EXPECT_EQ(output, "\nReading DEFS.KVX\n" + c.rows);
        expect_table_unchanged();
    }
}

// A read that fails part-way is reported with the line it reached, and the
// lines before it are not applied.
TEST_F(DefinitionFile, AReadThatFailsEndsTheRun) {
    std::string_view content = "INIT=41\nLINE=42\n";
    notation::LineReader reader;
    reader.read = [&](std::span<char> into) -> std::ptrdiff_t {
        if (content.empty()) return -1;
        into[0] = content.front();
        content.remove_prefix(1);
        return 1;
    };
    notation::DefinitionTags tags;
    const std::optional<core::Fault> fault =
        notation::apply_definition_file("DEFS.KVX", "defs.kvx", reader, settings, tags);
    ASSERT_TRUE(fault) << "the loader returned after a failed read";
    EXPECT_EQ(app::report_fault(*fault), app::exit_abnormal);
    EXPECT_EQ(output, "Unable to read DEFS.KVX in line 3.\n");
    EXPECT_EQ(errors, termination_row);
    expect_table_unchanged();
}

// The reads of `file` when the underlying reads give at most `chunk` bytes;
// after the last, the reader keeps saying end.
std::vector<std::string> reads_of(std::string_view file, std::size_t chunk) {
    notation::LineReader reader;
    reader.read = [&](std::span<char> into) -> std::ptrdiff_t {
        const std::size_t n = std::min({chunk, into.size(), file.size()});
        std::copy_n(file.begin(), n, into.begin());
        file.remove_prefix(n);
        return static_cast<std::ptrdiff_t>(n);
    };
    std::vector<std::string> reads;
    while (notation::read_definition_line(reader) == notation::ReadStatus::line)
        reads.push_back(std::string(reader.text) + (reader.line_fed ? "\n" : ""));
    EXPECT_EQ(notation::read_definition_line(reader), notation::ReadStatus::end);
    return reads;
}

// Reads of at most 99 characters, carriage returns not counted, whatever the
// size of the underlying reads.
TEST(DefinitionFileLines, ReadsAtMost99CharactersUpToALineFeed) {
    const std::string x99(99, 'x');
    const struct {
        const char* what;
        std::string file;
        std::vector<std::string> reads;
    } cases[] = {
        {"LF and CR LF", "a\r\nb\nc", {"a\n", "b\n", "c"}},
        {"120 characters", std::string(120, 'y') + "\n", {std::string(99, 'y'), std::string(21, 'y') + "\n"}},
        {"99 characters and a line feed", x99 + "\nz\n", {x99, "\n", "z\n"}},
        {"98 characters and a line feed", x99.substr(1) + "\n", {x99.substr(1) + "\n"}},
        {"carriage returns take no room", "\r" + std::string(50, 'x') + "\r\r" + std::string(49, 'x') + "\r\n",
         {x99, "\n"}},
        {"Ctrl-Z mid-line", "ab\nc\x1a" "d\ne\n", {"ab\n", "c"}},
        {"Ctrl-Z first", "\x1a" "abc\n", {}},
        {"only carriage returns", "\r\r\r", {}},
        {"empty lines", "\n\n", {"\n", "\n"}},
    };
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", reads of " + std::to_string(chunk));
            EXPECT_EQ(reads_of(c.file, chunk), c.reads);
        }
    }
}

// The rules one byte at a time: a byte 26 ends the file, a carriage return
// is dropped, a read ends after a line feed or at its 99th character.
std::vector<std::string> reads_one_byte_at_a_time(std::string_view file) {
    std::vector<std::string> reads;
    std::string read;
    for (const char ch : file) {
        if (ch == '\x1a') break;
        if (ch == '\r') continue;
        read.push_back(ch);
        if (ch == '\n' || read.size() == notation::max_line_read) reads.push_back(std::exchange(read, {}));
    }
    if (!read.empty()) reads.push_back(read);
    return reads;
}

// Files of several blocks, with reads that straddle a block's end, carriage
// returns at any place (also first in a block), long lines and a byte 26 far
// in: the same reads as the rules taken one byte at a time.
TEST(DefinitionFileLines, LargeFilesReadAsByteByByte) {
    std::uint32_t seed = 12345;
    const auto next = [&seed](std::uint32_t below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % below;
    };
    std::string file;
    while (file.size() < 300000) {
        const std::uint32_t length = next(4) == 0 ? next(400) : next(40);
        for (std::uint32_t i = 0; i < length; ++i) file.push_back(next(12) == 0 ? '\r' : "*ALT-1='x' 0D"[next(13)]);
        file += next(3) == 0 ? "\r\n" : "\n";
    }
    const std::string with_ctrl_z = file.substr(0, 250000) + "\x1a" + file.substr(250000);
    for (const std::string& content : {file, with_ctrl_z}) {
        const std::vector<std::string> expected = reads_one_byte_at_a_time(content);
        for (const std::size_t chunk : {std::size_t{1}, std::size_t{4093}, std::size_t{1} << 20}) {
            SCOPED_TRACE("reads of " + std::to_string(chunk));
            EXPECT_EQ(reads_of(content, chunk), expected);
        }
    }
}

}  // namespace
