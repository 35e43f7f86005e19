// KVX.COM replaced in a disk image: the new file in the old one's place,
// its attributes, a partition's file alone, and a full image left as it was.

#include "core/image_replace.hpp"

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

TEST_F(DiskImage, WriteReplacesTheFileAndLeavesNothingElse) {
    // Stored in mixed case and read back below as KVX.COM, as FAT names match without regard to
    // case. The listing shows whether the stored spelling survived.
    const std::string image = floppy("f.img", {{"/DOS/Kvx.Com", sample()}, {"/DOS/OTHER.TXT", {'o'}}});
    ::chmod(image.c_str(), 0640);
    // Both listings are sorted before they are compared: the names must be the same, but the
    // replaced file may stand at another place in its folder.
    std::vector<std::string> before = kvxtest::list_image(image);
    std::ranges::sort(before);
    ImageName name;
    ASSERT_EQ(locate(image, name), std::nullopt);
    Bytes bigger = sample(1);
    bigger.resize(5000, 0x90);  // grows past its clusters
    ASSERT_EQ(core::write_to_image(name, bigger), std::nullopt);
    EXPECT_EQ(kvxtest::get_file(image, "/DOS/KVX.COM"), bigger);
    EXPECT_EQ(kvxtest::get_file(image, "/DOS/OTHER.TXT"), Bytes{'o'});
    std::vector<std::string> after = kvxtest::list_image(image);
    std::ranges::sort(after);
    EXPECT_EQ(after, before);  // its long name kept, no temporary name left
    struct stat st{};
    ASSERT_EQ(::stat(image.c_str(), &st), 0);
    // st_mode also holds the file type, so the mask keeps the permission bits alone. They must
    // still be the 0640 set above.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(DiskImage, WriteKeepsTheDosAttributesAndRefusesAReadOnlyFile) {
    const std::string image = floppy("f.img", {{"/KVX.COM", sample()}});
    // mattrib prints the attributes before the path, as in "  A  SH      ::/KVX.COM". What stands
    // before the first "::" is the attributes with their spacing, so two results can be compared
    // as text.
    const auto attributes = [&] {
        const std::string listing = kvxtest::tool_output({"mattrib", "-i", image, "::/KVX.COM"});
        return listing.substr(0, listing.find("::"));
    };
    // Set before the attributes are noted, so that the comparison after the write covers hidden
    // and system as well.
    kvxtest::tool_output({"mattrib", "-i", image, "+h", "+s", "::/KVX.COM"});
    const std::string before = attributes();
    ImageName name;
    ASSERT_EQ(locate(image, name), std::nullopt);  // hidden, and found all the same
    ASSERT_EQ(core::write_to_image(name, sample(1)), std::nullopt);
    EXPECT_EQ(attributes(), before);
    EXPECT_EQ(kvxtest::get_file(image, "/KVX.COM"), sample(1));

    // This attribute lives in the image's own file system. The image file itself stays writable,
    // so the refusal must come from what the folder entry says, and the contents of the last write
    // must still be there.
    kvxtest::tool_output({"mattrib", "-i", image, "+r", "::/KVX.COM"});
    EXPECT_TRUE(is(core::write_to_image(name, sample()),
                   {ImageFault::write_failed, "kvxcfg: " + image + "::/KVX.COM is read-only (DOS read-only attribute)"}));
    EXPECT_EQ(kvxtest::get_file(image, "/KVX.COM"), sample(1));
}

TEST_F(DiskImage, WriteIntoAPartitionTouchesOnlyThatFile) {
    const std::string image = path("hd.img");
    // Only the second partition gets a KVX.COM, so the search has to go on past the first one. The
    // returned offsets let the checks below read each partition by itself.
    const std::vector<std::uint64_t> offsets = kvxtest::make_hard_disk(image, {{0x06, 2048, 8192}, {0x0E, 12288, 8192}});
    kvxtest::put_file(kvxtest::at_offset(image, offsets[0]), "/KVX.BAK", sample());
    kvxtest::put_file(kvxtest::at_offset(image, offsets[1]), "/KVX.COM", sample());
    ImageName name;
    ASSERT_EQ(locate(image, name), std::nullopt);
    ASSERT_EQ(core::write_to_image(name, sample(1)), std::nullopt);
    EXPECT_EQ(kvxtest::get_file(kvxtest::at_offset(image, offsets[1]), "/KVX.COM"), sample(1));
    EXPECT_EQ(kvxtest::get_file(kvxtest::at_offset(image, offsets[0]), "/KVX.BAK"), sample());
}

TEST_F(DiskImage, AFullImageKeepsTheOldFileAndNoTemporaryName) {
    const std::string image = path("small.img");
    kvxtest::make_floppy(image, 160);
    kvxtest::put_file(image, "/KVX.COM", sample());
    kvxtest::put_file(image, "/FILL.BIN", Bytes(120 * 1024, 0xAA));  // all but 20 KB
    const std::vector<std::string> before = kvxtest::list_image(image);
    ImageName name;
    ASSERT_EQ(locate(image, name), std::nullopt);
    // This cannot fit: 160 KB less the 120 KB of filler leaves 40 KB at most, and the old KVX.COM
    // and the file system's own tables take part of that.
    const std::optional<ImageError> error = core::write_to_image(name, Bytes(40 * 1024, 0x55));
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->fault, ImageFault::write_failed);
    EXPECT_EQ(error->line, "kvxcfg: cannot write " + image + "::/KVX.COM: Disk full");
    EXPECT_EQ(kvxtest::get_file(image, "/KVX.COM"), sample());
    // Not sorted, unlike in the first test: after a failed write the names must also stand in the
    // same order as before.
    EXPECT_EQ(kvxtest::list_image(image), before);
}

}  // namespace
