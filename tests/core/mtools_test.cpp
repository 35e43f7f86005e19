// mtools' output as the commands write it (captured from mtools 4), read
// into values; what is in no form the parsers know gives none, and a
// failed command's messages become one line.

#include "core/mtools.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Paths = std::vector<std::string>;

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
    for (const auto& c : cases) EXPECT_EQ(core::parse_bare_listing(c.output), c.paths) << c.what;
}

TEST(MtoolsParsers, ShowfatGivesTheFirstCluster) {
    const struct {
        const char* line;
        std::optional<std::uint32_t> first;
    } cases[] = {
        {"::/DOS/KVX.COM <3>", 3},
        {"::/KVX.COM <2-5> <9>", 2},
        {"::/BIG.BIN <1234-1300>\n", 1234},
        {"::/EMPTY.TXT Root directory or empty file", 0},
        {"::/X <>", std::nullopt},
        {"::/X <-5>", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(core::parse_first_cluster(c.line), c.first) << c.line;
}

TEST(MtoolsParsers, DirectoryListingGivesTheSize) {
    const std::string head = " Volume in drive : has no label\n Volume Serial Number is 951E-BC5F\nDirectory for ::/DOS\n\n";
    const std::string tail = "        1 file                    5 bytes\n                          1 456 128 bytes free\n\n";
    const struct {
        const char* what;
        std::string output;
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
    EXPECT_EQ(core::parse_attributes("  A  SH      ::/DOS/KVX.COM\n"), "  A  SH      ");
    EXPECT_EQ(core::parse_attributes("  A          ::/EMPTY.TXT\n"), "  A          ");
    EXPECT_EQ(core::parse_attributes("     R       ::/RO.COM\n"), "     R       ");
    EXPECT_EQ(core::parse_attributes("mattrib: something else\n"), std::nullopt);
}

TEST(MtoolsMessages, AFailureIsOneLineInTheImagesName) {
    const auto failed = [](std::string errors, int status = 1) {
        core::ProgramResult result;
        result.status = status;
        result.errors = std::move(errors);
        return result;
    };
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
    missing.start_error = ENOENT;
    const core::ImageError error = core::command_fault(core::ImageFault::read_failed, missing, "mcopy", "cannot read",
                                                       {"dos.img", std::nullopt, "/KVX.COM"});
    EXPECT_EQ(error.fault, core::ImageFault::no_mtools);
    EXPECT_EQ(error.line, "kvxcfg: disk images need mtools (Debian package mtools)");
}

TEST(MtoolsArguments, PathsAreNeverPatterns) {
    EXPECT_EQ(core::drive_path("/DOS/KVX.COM"), "::/DOS/KVX.COM");
    EXPECT_EQ(core::drive_path("/a*b?[c]\\d"), "::/a\\*b\\?\\[c\\]\\\\d");
}

}  // namespace
