// A file in a disk image named as mtools names it, and the image opened:
// the names taken apart and written back, and what is no image refused.

#include "core/image_name.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "sample_file.hpp"
#include "support/disk_images.hpp"
#include "support/e2e_fixture.hpp"
#include "support/image_fixture.hpp"

namespace {

using namespace kvxtest::image_names;

// Each row gives a text and the three parts it must come apart into. A path comes back with a
// leading slash and forward slashes even where the text had none: "hd.img@@32256::KVX.COM" gives
// "/KVX.COM". An empty path means that the text named an image but no file in it.
TEST(ImageNames, SplitsImageOffsetAndPath) {
    const struct {
        const char* text;
        const char* image;
        // No value means that the text gave no offset, which is kept apart from an offset of 0.
        std::optional<std::uint64_t> offset;
        const char* path;
    } cases[] = {
        {"disk.img::/DOS/KVX.COM", "disk.img", std::nullopt, "/DOS/KVX.COM"},
        {"disk.img", "disk.img", std::nullopt, ""},
        {"hd.img@@32256", "hd.img", 32256, ""},
        {"hd.img@@32256::KVX.COM", "hd.img", 32256, "/KVX.COM"},
        // DOS writes its paths with backslashes.
        {"disk.img::\\dos\\kvx.com", "disk.img", std::nullopt, "/dos/kvx.com"},
        // What is not a number after @@, and every "::" but the last, belong to the file's name.
        {"my@@disk.img::/KVX.COM", "my@@disk.img", std::nullopt, "/KVX.COM"},
        {"a::b.img::/KVX.COM", "a::b.img", std::nullopt, "/KVX.COM"},
        {"dir/x y's.img::/My Dos/KVX.COM", "dir/x y's.img", std::nullopt, "/My Dos/KVX.COM"},
    };
    for (const auto& c : cases) {
        ImageName name;
        // No error is the success value here. A failure stops the test, as the parts compared
        // below are only filled in by a parse that went through.
        ASSERT_EQ(core::parse_image_name(c.text, name), std::nullopt) << c.text;
        EXPECT_EQ(name.image, c.image) << c.text;
        EXPECT_EQ(name.offset, c.offset) << c.text;
        EXPECT_EQ(name.path, c.path) << c.text;
    }
}

TEST(ImageNames, RefusesWhatNoImageCanHold) {
    // In turn: no path after the "::", a path that ends as a folder, the wildcards * and ?, a
    // character DOS names cannot have, and two texts with no image before the "::" or the "@@".
    for (const char* text : {"disk.img::", "disk.img::/DOS/", "disk.img::/K*.COM", "disk.img::/KVX?.COM",
                             "disk.img::/a|b", "::/KVX.COM", "@@512::/KVX.COM"}) {
        ImageName name;
        const std::optional<ImageError> error = core::parse_image_name(text, name);
        // Must stop the test when there is no error, as the lines below read through the optional.
        ASSERT_TRUE(error.has_value()) << text;
        EXPECT_EQ(error->fault, ImageFault::bad_name) << text;
        EXPECT_NE(error->line.find(text), std::string::npos) << error->line;
    }
}

TEST(ImageNames, WritesTheFormItWasReadFrom) {
    // Only texts already in the written form come back unchanged. A path typed with backslashes or
    // without its leading slash is stored with slashes, so it could not pass here.
    for (const char* text : {"disk.img::/DOS/KVX.COM", "hd.img@@1048576::/KVX.COM", "disk.img", "hd.img@@512"}) {
        ImageName name;
        ASSERT_EQ(core::parse_image_name(text, name), std::nullopt);
        EXPECT_EQ(core::image_name_text(name), text);
    }
}

TEST_F(DiskImage, WhatIsNoImageIsRefusedWithItsReason) {
    const std::string junk = path("junk.img");
    // The stream is a temporary, closed at the end of the statement, so all 4096 bytes are in the
    // file before it is opened as an image.
    std::ofstream(junk) << std::string(4096, 'x');
    const std::string table_only = path("empty-table.img");
    // This image does have a partition table, but no partition in it counts as FAT, so it gets the
    // same line as plain junk.
    kvxtest::make_hard_disk(table_only, {{0x83, 2048, 2048}});
    const struct {
        std::string text;
        Expected error;
    } cases[] = {
        {junk, {ImageFault::no_file_system,
                "kvxcfg: " + junk + " holds neither a FAT file system nor a partition table with a FAT partition"}},
        {table_only, {ImageFault::no_file_system, "kvxcfg: " + table_only +
                                                      " holds neither a FAT file system nor a partition table with a "
                                                      "FAT partition"}},
        {dir_.string(), {ImageFault::not_image_file, "kvxcfg: " + dir_.string() + " is a directory, not a disk image"}},
        {path("none.img"),
         {ImageFault::unreadable, "kvxcfg: cannot open " + path("none.img") + ": No such file or directory"}},
    };
    for (const auto& c : cases) {
        ImageName name;
        EXPECT_TRUE(is(locate(c.text, name), c.error)) << c.text;
    }
}

TEST(ImageNameKind, ImageFormOnlyWhenNoSuchFileExists) {
    const std::string dir = fs::temp_directory_path() / "kvxcfg-kind-XXXXXX";
    std::string pattern = dir;
    // mkdtemp overwrites the X's in the buffer it is given, so from here on pattern holds the
    // folder's real path.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    // The name has the "::" of the image form, but a file of exactly that name exists, and that
    // decides.
    const std::string odd = pattern + "/KVX::COM";
    std::ofstream(odd) << "x";
    EXPECT_FALSE(core::names_file_in_image(odd));
    // No disk.img was made in the folder: the form alone is enough, and whether the image exists
    // is not asked here.
    EXPECT_TRUE(core::names_file_in_image(pattern + "/disk.img::/KVX.COM"));
    EXPECT_FALSE(core::names_file_in_image(pattern + "/KVX.COM"));
    fs::remove_all(pattern);
}

}  // namespace
