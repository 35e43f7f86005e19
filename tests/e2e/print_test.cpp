// The test print and the preview through the built executable: the bytes it
// writes, the text view, PNG pictures opened and their pixels read, PDF pages
// counted by pdfinfo, and the refusals.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "support/e2e_fixture.hpp"
#include "support/pipe_run.hpp"
#include "support/pty_harness.hpp"

namespace {

namespace fs = std::filesystem;

class Print : public kvxtest::ScratchRun {
protected:
    void SetUp() override {
        ScratchRun::SetUp();
        write_sample();
    }
    kvxtest::PipeResult kvxcfg_piped(std::vector<std::string> args) const {
        return kvxtest::run_piped({KVXCFG_BINARY, std::move(args), dir().string(), {{"PATH", (dir() / "empty").string()}}});
    }
    std::string read_file(const std::string& name) const {
        std::ifstream in(dir() / name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

struct SurfaceDestroy {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using Picture = std::unique_ptr<cairo_surface_t, SurfaceDestroy>;

Picture open_png(const fs::path& path) {
    Picture picture(cairo_image_surface_create_from_png(path.c_str()));
    EXPECT_EQ(cairo_surface_status(picture.get()), CAIRO_STATUS_SUCCESS) << path;
    return picture;
}

// The dark pixels of a region (inches on the page) as a string of 0 and 1.
std::string dark_pixels(cairo_surface_t* picture, double dpi, double left, double top, double width, double height) {
    cairo_surface_flush(picture);
    const unsigned char* data = cairo_image_surface_get_data(picture);
    const int stride = cairo_image_surface_get_stride(picture);
    std::string bits;
    for (int y = static_cast<int>(top * dpi); y < static_cast<int>((top + height) * dpi); ++y)
        for (int x = static_cast<int>(left * dpi); x < static_cast<int>((left + width) * dpi); ++x)
            bits += data[y * stride + x * 4 + 1] < 128 ? '1' : '0';  // the green channel
    return bits;
}

TEST_F(Print, TheTestPrintWritesTheBytesOfTheScreenPrintToAFileOrAPipe) {
    const kvxtest::PipeResult piped = kvxcfg_piped({"--test-print", "--printer", "EPS10"});
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.err, "kvxcfg: Reading EPS10.KVX\n");
    ASSERT_EQ(piped.out.size(), 13u + 25 * 82 + 2);
    EXPECT_EQ(piped.out.substr(0, 16), "\r\n\x1B@\x1Bt\x01\x1B" "6\x1BP\x1B" "2\xC9\xCD\xCD");
    EXPECT_EQ(piped.out.substr(piped.out.size() - 4), "\r\n\x1B@");
    const kvxtest::PipeResult to_file = kvxcfg_piped({"--test-print=print.bin", "--printer", "EPS10"});
    EXPECT_EQ(to_file.status, 0);
    EXPECT_EQ(to_file.out, "");
    EXPECT_EQ(read_file("print.bin"), piped.out);
    EXPECT_EQ(kvx_com(), kvxsample::sample_image({}));  // nothing written into KVX.COM
}

// A test print to the file the strings are read from (a slip of the
// keyboard) would empty KVX.COM for printer bytes: refused, also through a link.
TEST_F(Print, TheTestPrintNeverWritesIntoTheFileKvxComIsReadFrom) {
    fs::create_symlink(dir() / "KVX.COM", dir() / "link");
    for (const char* name : {"KVX.COM", "link"}) {
        SCOPED_TRACE(name);
        const kvxtest::PipeResult run = kvxcfg_piped({std::string("--test-print=") + name});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, std::string("kvxcfg: --test-print=") + name +
                               " names the file that KVX.COM is read from: name another file or a printer device\n");
        EXPECT_EQ(kvx_com(), kvxsample::sample_image({}));
    }
}

TEST_F(Print, TheTestPrintRefusesATerminalAsStandardOutput) {
    kvxtest::PtyProgram run(kvxcfg({"--test-print"}));
    ASSERT_TRUE(run.wait_for_text("raw printer bytes must not reach it")) << run.dump();
    EXPECT_TRUE(kvxtest::exited_with(run, 2)) << run.dump();
}

TEST_F(Print, AScreenFileWithAControlCharacterIsRefusedWithItsLineAndColumn) {
    write("screen.txt", "first line\nsecond\tline\n");
    const kvxtest::PipeResult run = kvxcfg_piped({"--test-print=out.bin", "--screen", "screen.txt"});
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, "kvxcfg: screen.txt:2:7: the control code 09: a printed screen holds none\n" +
                           kvxtest::mode_termination);
    EXPECT_FALSE(fs::exists(dir() / "out.bin"));
}

// A print that cannot be had ends as every fault ends: its line, then the
// termination line, status 3.
TEST_F(Print, ARefusedTrialEndsWithTheTerminationLine) {
    // Beside a copy of kvxcfg there is no printer library.
    fs::create_directory(dir() / "bin");
    fs::copy_file(KVXCFG_BINARY, dir() / "bin" / "kvxcfg");
    const struct {
        const char* what;
        std::string program;
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {"a screen file that cannot be read", KVXCFG_BINARY, {"--test-print=out.bin", "--screen", "missing.txt"},
         "kvxcfg: missing.txt: cannot read the screen file: No such file or directory\n"},
        {"the same for the preview", KVXCFG_BINARY, {"--preview", "--screen", "missing.txt"},
         "kvxcfg: missing.txt: cannot read the screen file: No such file or directory\n"},
        {"a test print into a folder that does not exist", KVXCFG_BINARY, {"--test-print=none/out.bin"},
         "kvxcfg: cannot write the test print to none/out.bin: No such file or directory\n"},
        {"no printer library to list", (dir() / "bin" / "kvxcfg").string(), {"--printers"},
         "kvxcfg: no printer library beside kvxcfg (../share/kvxcfg/printers)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const kvxtest::PipeResult run =
            kvxtest::run_piped({c.program, c.args, dir().string(), {{"PATH", (dir() / "empty").string()}}});
        EXPECT_EQ(run.status, 3);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.line + kvxtest::mode_termination);
    }
    // The full screen does not open on such a screen, and ends the same way.
    kvxtest::PtyProgram run(kvxcfg({"--screen", "missing.txt"}));
    EXPECT_TRUE(kvxtest::exited_with(run, 3)) << run.dump();
    EXPECT_EQ(run.row_text(1), "kvxcfg: missing.txt: cannot read the screen file: No such file or directory");
    EXPECT_EQ(run.row_text(2), "Abnormal program termination");
    EXPECT_EQ(run.output().find("\x1b[?1049h"), std::string::npos) << "the full screen was opened";
}

TEST_F(Print, ThePreviewTextViewSaysTheAssumptionsTheFindingsAndThePages) {
    const kvxtest::PipeResult clean = kvxcfg_piped({"--preview", "--printer", "EPS10"});
    EXPECT_EQ(clean.status, 0) << clean.err;
    EXPECT_EQ(clean.out.substr(0, clean.out.find("Page 1")),
              "Printer family: Epson ESC/P 9-pin (escp); paper: Letter\n"
              "Assumed at power-on: 10 cpi, 1/6 inch lines, auto line feed off, the italic table for 80-FF (a DIP "
              "switch may choose the graphics table), 80-9F control codes\n"
              "Screen: menu, 25 rows; 1 page\n\nFindings:\n  No findings.\n\n");
    EXPECT_NE(clean.out.find("  -- 10 cpi, 1/6 inch lines\n"), std::string::npos);
    EXPECT_NE(clean.out.find("  ║                       1. Print screen strings"), std::string::npos) << clean.out;
    // The power-on italic table: the frame prints as italic capitals.
    const kvxtest::PipeResult italic = kvxcfg_piped({"--preview", "--family", "escp"});
    EXPECT_NE(italic.out.find("Findings:\n  INIT: bytes 80 to FF print from the italic table"), std::string::npos)
        << italic.out;
    EXPECT_NE(italic.out.find("  IMMMMMMMM"), std::string::npos) << italic.out;
}

TEST_F(Print, APngPageHasThePapersPixelSizeAndTheGraphicsTableChangesTheFrameCells) {
    ASSERT_EQ(kvxcfg_piped({"--preview=graphics.png", "--printer", "EPS10"}).status, 0);
    // The same print with no ESC t 1 in INIT: the power-on italic table.
    ASSERT_EQ(kvxcfg_piped({"--preview=italic.png", "--family", "escp", "--set", "init=0D/0A/1B/40/1B/36/1B/50/1B/32"})
                  .status,
              0);
    const Picture graphics = open_png(dir() / "graphics.png"), italic = open_png(dir() / "italic.png");
    EXPECT_EQ(cairo_image_surface_get_width(graphics.get()), 1700);   // 8.5 inch at 200 pixels an inch
    EXPECT_EQ(cairo_image_surface_get_height(graphics.get()), 2200);  // 11 inch
    // EPS10's INIT feeds a line first and sets the top of form there (ESC @),
    // so both prints start at the page's top: row 1 at 0, row 2 at 1/6 inch.
    // Column 2 of row 1 is CD, the double line; column 35 of row 2 the "K" of Kalvex.
    const auto cell = [](cairo_surface_t* picture, int row, int column) {
        return dark_pixels(picture, 200, 0.25 + (column - 1) / 10.0, (row - 1) / 6.0, 0.1, 1.0 / 6);
    };
    EXPECT_NE(cell(graphics.get(), 1, 2), cell(italic.get(), 1, 2));
    EXPECT_NE(cell(graphics.get(), 1, 2).find('1'), std::string::npos);
    EXPECT_EQ(cell(graphics.get(), 2, 35), cell(italic.get(), 2, 35));
    EXPECT_NE(cell(graphics.get(), 2, 35).find('1'), std::string::npos);
    // The 9-pin head's 3 blank dot rows between lines at 1/6 inch: the frame's
    // left double line (BA) has a gap between rows 2 and 3.
    const std::string gap = dark_pixels(graphics.get(), 200, 0.25, 2.0 / 6 - 1.5 / 72, 0.1, 1.0 / 72);
    EXPECT_EQ(gap.find('1'), std::string::npos);
    // A4 keeps the paper's aspect exactly: 8 pixels a millimetre.
    ASSERT_EQ(kvxcfg_piped({"--preview=a4.png", "--printer", "EPS10", "--paper", "a4"}).status, 0);
    const Picture a4 = open_png(dir() / "a4.png");
    EXPECT_EQ(cairo_image_surface_get_width(a4.get()), 1680);
    EXPECT_EQ(cairo_image_surface_get_height(a4.get()), 2376);
}

// The legend's lines are cut to fit inside the paper, also at a PNG's
// resolution, where each character's advance is rounded to whole pixels:
// nothing of them reaches the last quarter inch on the right.
TEST_F(Print, TheLegendOfAPngStaysInsideThePage) {
    for (const char* printer : {"EPS10", "IBMPRO", "PCLPORT"}) {
        SCOPED_TRACE(printer);
        ASSERT_EQ(kvxcfg_piped({"--preview=page.png", "--printer", printer}).status, 0);
        const Picture page = open_png(dir() / "page.png");
        const std::string legend = dark_pixels(page.get(), 200, 0.25, 10.0, 8.0, 1.0);
        ASSERT_NE(legend.find('1'), std::string::npos) << "no legend at the page's foot";
        const std::string edge = dark_pixels(page.get(), 200, 8.25, 10.0, 0.25, 1.0);
        EXPECT_EQ(edge.find('1'), std::string::npos) << "the legend runs into the page's right edge";
    }
}

TEST_F(Print, APrintOfTwoPagesMakesTwoPngsOrATwoPagePdf) {
    // Landscape Letter holds 45 lines inside the margins: 50 rows need two pages.
    ASSERT_EQ(kvxcfg_piped({"--preview=land.png", "--printer", "PCLLAND", "--rows", "50"}).status, 0);
    EXPECT_FALSE(fs::exists(dir() / "land.png"));
    for (const char* name : {"land-1.png", "land-2.png"}) {
        const Picture page = open_png(dir() / name);
        EXPECT_EQ(cairo_image_surface_get_width(page.get()), 2200) << name;
        EXPECT_EQ(cairo_image_surface_get_height(page.get()), 1700) << name;
    }
    ASSERT_EQ(kvxcfg_piped({"--preview=land.pdf", "--printer", "PCLLAND", "--rows", "50"}).status, 0);
    const kvxtest::PipeResult info = kvxtest::run_piped({"/usr/bin/pdfinfo", {(dir() / "land.pdf").string()}, {}, {}});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("Pages:           2\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Page size:       792 x 612 pts"), std::string::npos) << info.out;
}

// Without the console fonts (hidden under an empty file system in a mount
// namespace of the run's own) the picture is refused naming the package;
// the text view still works.
TEST_F(Print, WithoutItsFontThePictureIsRefusedNamingThePackageAndTheTextViewWorks) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting over the fonts needs root";
    if (::system("/usr/bin/unshare -m --propagation private /bin/true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no mount namespace here";
    const std::string script =
        "/bin/mount -t tmpfs tmpfs /usr/share/consolefonts || exit 99; "
        "\"$0\" --preview=page.png --printer EPS10; echo \"picture $?\"; "
        "\"$0\" --preview --printer EPS10 >text.txt; echo \"text $?\"";
    const kvxtest::PipeResult run = kvxtest::run_piped(
        {"/usr/bin/unshare", {"-m", "--propagation", "private", "/bin/sh", "-c", script, KVXCFG_BINARY}, dir().string(), {}});
    ASSERT_NE(run.status, 99) << run.err;
    EXPECT_EQ(run.out, "picture 3\ntext 0\n");
    EXPECT_NE(run.err.find("kvxcfg: the picture needs the font /usr/share/consolefonts/default8x9.psf.gz: install the "
                           "package console-data (the text view, --preview without a file, needs no font)\n" +
                           kvxtest::mode_termination),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(fs::exists(dir() / "page.png"));
    EXPECT_NE(read_file("text.txt").find("Findings:\n  No findings."), std::string::npos);
}

TEST_F(Print, ThePreviewWantsAPngOrAPdfName) {
    const kvxtest::PipeResult run = kvxcfg_piped({"--preview=page.jpg"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "kvxcfg: --preview=FILE names a .png or a .pdf file, not 'page.jpg'\nTry 'kvxcfg --help'.\n");
}

}  // namespace

namespace {

// Rows 10 to 23 inside the frame.
std::vector<std::string> panel_rows(const kvxtest::PtyProgram& run) {
    std::vector<std::string> rows;
    for (int row = 10; row <= 23; ++row) rows.push_back(kvxtest::inside(run, row));
    return rows;
}

TEST_F(Print, F5InTheDecodePanelJudgesTheWholePrintWithTheStringAsItStands) {
    kvxtest::PtyProgram run(kvxcfg({"--family", "escp"}));
    ASSERT_TRUE(run.wait_for_text("Select 1 - 5")) << run.dump();
    ASSERT_TRUE(kvxtest::press_until(run, "1", 22, "Select 1 - 4"));
    ASSERT_TRUE(kvxtest::press_until(run, "1", 8, "Enter printer initialization string")) << run.dump();
    run.press("F2");
    ASSERT_TRUE(run.wait_for_row(10, "Printer family: Epson ESC/P 9-pin (escp)")) << run.dump();
    // INIT is 0D 0A: the menu's frame prints from the italic table.
    run.press("F5");
    ASSERT_TRUE(run.wait_for([&] {
        const std::vector<std::string> rows = panel_rows(run);
        return rows[0].rfind("The whole print: menu, Letter, escp", 0) == 0 && rows[0].ends_with("F5 or F2 back") &&
               rows[1].rfind("INIT: bytes 80 to FF print from the italic table", 0) == 0;
    })) << run.dump();
    // The string as it now stands: with ESC t 1 typed the finding goes.
    run.type(" 1B 74 01");
    ASSERT_TRUE(run.wait_for([&] { return panel_rows(run)[1] == "No findings."; })) << run.dump();
    run.press("F5");  // back to the bytes
    ASSERT_TRUE(run.wait_for_row(10, "Printer family: Epson ESC/P 9-pin (escp)")) << run.dump();
    ASSERT_TRUE(run.wait_for([&] { return panel_rows(run)[1].rfind("0D", 0) == 0; })) << run.dump();
    run.press("F5");
    ASSERT_TRUE(run.wait_for([&] { return panel_rows(run)[1] == "No findings."; })) << run.dump();
    run.press("F2");  // F2 goes back too
    ASSERT_TRUE(run.wait_for_row(10, "Printer family: Epson ESC/P 9-pin (escp)")) << run.dump();
}

}  // namespace
