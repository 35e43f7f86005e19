// mtools' output as the commands write it (captured from mtools 4), read
// into values; what is in no form the parsers know gives none, and a
// failed command's messages become one line. The commands run on images
// made for each test: the user's mtools configuration changes nothing, no
// message of theirs reaches the screen, and a missing mtools or a listing
// in another form is told in a line of its own.

#include "core/mtools.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/disk_image.hpp"
#include "core/image_replace.hpp"
#include "support/image_fixture.hpp"

namespace {

using Paths = std::vector<std::string>;

// The "::" before each path is dropped and a folder keeps its closing slash. Empty output is a
// valid listing of nothing and gives an empty list, while one line in another form makes the whole
// output give no value, even with good lines around it.
TEST(MtoolsParsers, BareListingGivesEveryPath) {
    const struct {
        const char* what;
        std::string output;
        std::optional<Paths> paths;
    } cases[] = {
        {"a tree", "::/DOS/\n::/A long name.txt\n::/EMPTY.TXT\n::/DOS/KVX.COM\n",
         Paths{"/DOS/", "/A long name.txt", "/EMPTY.TXT", "/DOS/KVX.COM"}},
        {"no line feed after the last", "::/KVX.COM", Paths{"/KVX.COM"}},
        {"nothing", "", Paths{}},
        {"a listing without -b", " Volume in drive : has no label\nKVX      COM      2036 2027-01-03  20:02\n",
         std::nullopt},
        {"a bare line among others", "::/KVX.COM\nmdir: warning\n", std::nullopt},
    };
    // Comparing the optionals tells an empty list from no list at all.
    for (const auto& c : cases) EXPECT_EQ(core::parse_bare_listing(c.output), c.paths) << c.what;
}

TEST(MtoolsParsers, DirectoryListingGivesTheSize) {
    // The lines mdir writes around the entries. They hold numbers too, such as the serial number,
    // the total of 5 bytes and the free space, and none of these may be taken for the file's size:
    // the row without an entry line checks that.
    const std::string head = " Volume in drive : has no label\n Volume Serial Number is 951E-BC5F\nDirectory for ::/DOS\n\n";
    const std::string tail = "        1 file                    5 bytes\n                          1 456 128 bytes free\n\n";
    const struct {
        const char* what;
        std::string output;
        // No value for a folder, which has <DIR> where a file has its size, and for output without
        // an entry. Neither may read as a size of 0.
        std::optional<std::uint64_t> size;
    } cases[] = {
        {"an 8.3 name", head + "KVX      COM         5 2027-01-03  20:02 \n" + tail, 5},
        {"a long name behind", head + "ALONGN~1 TXT     65536 2027-01-03  20:02  A long name.txt\n" + tail, 65536},
        {"a name without extension", head + "README          2036 2027-01-03  20:02 \n" + tail, 2036},
        {"a folder", head + "DOS          <DIR>     2027-01-03  20:02 \n" + tail, std::nullopt},
        {"no entry line", head + tail, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(core::parse_listed_size(c.output), c.size) << c.what;
}

TEST(MtoolsParsers, AttributesStandBeforeTheName) {
    // The result is all the text before the "::", spaces included, since a letter's column is part
    // of what mattrib says.
    EXPECT_EQ(core::parse_attributes("  A  SH      ::/DOS/KVX.COM\n"), "  A  SH      ");
    EXPECT_EQ(core::parse_attributes("  A          ::/EMPTY.TXT\n"), "  A          ");
    EXPECT_EQ(core::parse_attributes("     R       ::/RO.COM\n"), "     R       ");
    EXPECT_EQ(core::parse_attributes("mattrib: something else\n"), std::nullopt);
}

TEST(MtoolsMessages, AFailureIsOneLineInTheImagesName) {
    // A program that ran and ended with a failure. start_error is left alone, as it is for
    // programs that could not be started, like the missing one below.
    const auto failed = [](std::string errors, int status = 1) {
        core::ProgramResult result;
        result.status = status;
        result.errors = std::move(errors);
        return result;
    };
    // The rows show how a reason is made. The path the command was given, /dev/fd/3, is replaced
    // by the image's name. Blank lines and carriage returns are passed over and only the first
    // line with text is kept. Control characters such as the bell are dropped. With no message at
    // all, the exit status is told instead.
    const struct {
        core::ProgramResult result;
        const char* reason;
    } cases[] = {
        {failed("mcopy: File \"/dev/fd/3::/NONE.COM\" not found\n"), "File \"dos.img::/NONE.COM\" not found"},
        {failed("\n\rinit: set default params\nmore\n"), "init: set default params"},
        {failed("Disk full\x07\n"), "Disk full"},
        {failed("", 4), "mcopy ended with status 4"},
    };
    for (const auto& c : cases) EXPECT_EQ(core::mtools_reason(c.result, "mcopy", "dos.img"), c.reason) << c.reason;

    core::ProgramResult missing;
    // ENOENT at the start means that the program was not found. This outweighs the fault the
    // caller passed in: read_failed becomes no_mtools, and the line names neither mcopy nor the
    // image.
    missing.start_error = ENOENT;
    const core::ImageError error = core::command_fault(core::ImageFault::read_failed, missing, "mcopy", "cannot read",
                                                       {"dos.img", std::nullopt, "/KVX.COM"});
    EXPECT_EQ(error.fault, core::ImageFault::no_mtools);
    EXPECT_EQ(error.line, "kvxcfg: disk images need mtools (Debian package mtools)");
}

TEST(MtoolsArguments, PathsAreNeverPatterns) {
    EXPECT_EQ(core::drive_path("/DOS/KVX.COM"), "::/DOS/KVX.COM");
    // mtools expands patterns in the paths it gets, so a bare * or ? could match other files. Each
    // special character gets a backslash before it, the backslash itself included: \d becomes \\d.
    EXPECT_EQ(core::drive_path("/a*b?[c]\\d"), "::/a\\*b\\?\\[c\\]\\\\d");
}

}  // namespace

namespace {

using namespace kvxtest::image_names;

TEST_F(DiskImage, TheUsersMtoolsConfigurationChangesNothing) {
    const std::string image = floppy("f.img", {{"/DOS/KVX.COM", sample()}});
    fs::create_directory(dir_ / "home");
    // If this file were read, the drive behind every "::" path would point to a file that does not
    // exist, and names could come back in lower case.
    std::ofstream(dir_ / "home" / ".mtoolsrc") << "drive : file=\"/nonexistent\"\nmtools_lower_case=1\n";
    std::ofstream(dir_ / "rc") << "mtools_no_vfat=1\nMTOOLS_FAT_COMPATIBILITY=1\n";
    // Settings can reach mtools from the file in HOME, from the file MTOOLSRC names and from
    // single variables, so each way is tried. They are set before the first call, so that the
    // commands it starts would inherit them.
    const Variable home("HOME", (dir_ / "home").string());
    const Variable rc("MTOOLSRC", (dir_ / "rc").string());
    const Variable lower("MTOOLS_LOWER_CASE", "1");
    const Variable check("MTOOLS_SKIP_CHECK", "0");
    ImageName name;
    ASSERT_EQ(locate(image, name), std::nullopt);
    EXPECT_EQ(name.path, "/DOS/KVX.COM");
    ASSERT_EQ(core::write_to_image(name, sample(1)), std::nullopt);
    EXPECT_EQ(read(name), sample(1));
}

TEST_F(DiskImage, WithoutMtoolsOneLineSaysWhatIsNeeded) {
    const std::string image = floppy("f.img", {{"/KVX.COM", sample()}});
    fs::create_directory(dir_ / "empty");
    // Set only after the image is made. The one folder searched is empty, so no mtools command can
    // be found from here on.
    const Variable path_variable("PATH", (dir_ / "empty").string());
    ImageName name;
    const Expected missing{ImageFault::no_mtools, "kvxcfg: disk images need mtools (Debian package mtools)"};
    // The file is found from the image's own bytes; reading and writing it need mtools.
    ASSERT_EQ(locate(image, name), std::nullopt);
    EXPECT_EQ(name.path, "/KVX.COM");
    Bytes bytes;
    std::string warning;
    EXPECT_TRUE(is(core::read_from_image(name, bytes, warning), missing));
    EXPECT_TRUE(is(core::write_to_image(name, sample(1)), missing));
}

// An mdir that lists in a form kvxcfg does not know (another mtools, a
// wrapper that adds lines), where a listing is needed (the search for what
// a killed save left where no KVX.COM is found): its own fault and line, not
// "no KVX.COM" and not a damaged file system.
TEST_F(DiskImage, AListingThatDoesNotParseIsItsOwnFault) {
    // Holds no KVX.COM, so that the search needs the listing.
    const std::string image = floppy("f.img", {{"/DOS/OTHER.COM", sample()}});
    fs::create_directory(dir_ / "tools");
    std::ofstream(dir_ / "tools" / "mdir") << "#!/bin/sh\necho ' Volume in drive : has no label'\necho '::/KVX.COM'\n";
    // Without the execute bit the search through PATH would pass over the script and could take
    // the system's mdir.
    fs::permissions(dir_ / "tools" / "mdir", fs::perms::owner_all);
    // The script's folder comes first, so its mdir is the one found. The system folders stay
    // behind it for the other commands.
    const Variable path_variable("PATH", (dir_ / "tools").string() + ":/usr/bin:/bin");
    ImageName name;
    EXPECT_TRUE(is(locate(image, name),
                   {ImageFault::unknown_listing, "kvxcfg: cannot read " + image +
                                                     ": mdir listed it in a form kvxcfg does not know (is this the"
                                                     " mtools of the system?)"}));
}

TEST_F(DiskImage, MtoolsMessagesNeverReachTheScreen) {
    const std::string image = floppy("f.img", {{"/KVX.COM", sample()}});
    const std::string captured = path("stderr");
    // Copies of the real outputs, needed to put them back after the call.
    const int saved_out = ::dup(1);
    const int saved_err = ::dup(2);
    // Close-on-exec holds for this descriptor only. The copies made as 1 and 2 do not have the
    // flag, so a command that inherits them writes into this file, where it can be seen.
    const core::Fd sink(::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    ::dup2(sink.get(), 1);
    ::dup2(sink.get(), 2);
    Bytes bytes;
    std::string warning;
    // The name is built by hand and not located, so that it can name a file the image lacks and
    // make the command complain. The result is only kept here and checked once the outputs are
    // back: an assertion that failed before would report into the file and leave the outputs
    // redirected.
    const std::optional<ImageError> error = core::read_from_image({image, std::nullopt, "/NONE.COM"}, bytes, warning);
    ::dup2(saved_out, 1);
    ::dup2(saved_err, 2);
    ::close(saved_out);
    ::close(saved_err);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->line, "kvxcfg: cannot read " + image + "::/NONE.COM: File \"::/NONE.COM\" not found");
    // The message is in the error's line and nowhere else: neither output got a single byte.
    EXPECT_EQ(fs::file_size(captured), 0u);
}

}  // namespace
