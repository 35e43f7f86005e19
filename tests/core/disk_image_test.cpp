// KVX.COM found in DOS disk images made for each test, in folders and
// partitions, and read out of them.

#include "core/disk_image.hpp"
#include "core/partition_table.hpp"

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

// Each pass makes a floppy with a decoy .COM file and one KVX.COM. locate returns nullopt when it
// finds a single match and fills in name, which read then uses to get the bytes back out.
TEST_F(DiskImage, FindsKvxComAnywhereInAnyLetterCase) {
    const Bytes kvx = sample();
    const struct {
        // The last path has a space, an apostrophe and brackets, which a shell or an mtools file
        // pattern treats specially, so the name has to get through both locate and read literally.
        const char* stored;  // where the image holds it
    } cases[] = {{"/KVX.COM"}, {"/kvx.com"}, {"/GAMES/KALVEX/Kvx.Com"}, {"/Kalvex 2'1 [old]/KVX.COM"}};
    for (const auto& c : cases) {
        const std::string image = floppy("f.img", {{"/OTHER.COM", {1, 2, 3}}, {c.stored, kvx}});
        ImageName name;
        ASSERT_EQ(locate(image, name), std::nullopt) << c.stored;
        EXPECT_EQ(name.path, c.stored);
        // No offset means the file system starts at the image's first byte, as on a floppy.
        EXPECT_EQ(name.offset, std::nullopt);
        EXPECT_EQ(read(name), kvx) << c.stored;
        // The next pass makes its image under the same name, so this one goes first.
        fs::remove(image);
    }
}

TEST_F(DiskImage, SeveralMatchesAreListedRootFirst) {
    // The files go in deepest first, so the order expected below cannot come from the order in
    // which they were stored.
    const std::string image =
        floppy("f.img", {{"/DOS/OLD/kvx.com", sample()}, {"/DOS/KVX.COM", sample()}, {"/KVX.COM", sample(1)}});
    ImageName name;
    const std::optional<ImageError> error = locate(image, name);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->fault, ImageFault::several);
    // Each path is given as image, "::" and the stored path, a form that locate also takes as
    // input, so one of them can be passed back to choose a file.
    EXPECT_EQ(error->paths, (std::vector<std::string>{image + "::/KVX.COM", image + "::/DOS/KVX.COM",
                                                      image + "::/DOS/OLD/kvx.com"}));
}

TEST_F(DiskImage, NoKvxComNamesTheImage) {
    // Both an empty image and one with near misses must fail: KVX.EXE and KVX.BAK share the base
    // name but not the extension.
    for (const bool with_files : {false, true}) {
        const std::string image = with_files ? floppy("f.img", {{"/DOS/KVX.EXE", {1}}, {"/KVX.BAK", {2}}})
                                             : floppy("f.img", {});
        ImageName name;
        EXPECT_TRUE(is(locate(image, name), {ImageFault::not_found, "kvxcfg: no KVX.COM in the disk image " + image}));
        fs::remove(image);
    }
}

TEST_F(DiskImage, APathNamedInTheImageIsTakenAsStored) {
    // With two KVX.COM files a plain search would report several; the named path has to settle it.
    // The root copy is sample(1), so the bytes read show which file was taken.
    const std::string image = floppy("x y's \"q\".img", {{"/DOS/KVX.COM", sample()}, {"/KVX.COM", sample(1)}});
    ImageName name;
    // Backslashes and lower case are accepted. The folder part keeps the letter case typed, with
    // its slashes turned, and only the last part takes the stored spelling: \dos\kvx.com becomes
    // /dos/KVX.COM.
    ASSERT_EQ(locate(image + "::\\dos\\kvx.com", name), std::nullopt);
    EXPECT_EQ(name.path, "/dos/KVX.COM");  // the file's name as stored
    EXPECT_EQ(read(name), sample());
    EXPECT_TRUE(is(locate(image + "::/DOS/KVX.EXE", name),
                   {ImageFault::not_found, "kvxcfg: no /DOS/KVX.EXE in the disk image " + image}));
    // A missing folder gives the same fault as a missing file in a folder that exists.
    EXPECT_EQ(locate(image + "::/NODIR/KVX.COM", name)->fault, ImageFault::not_found);
}

TEST_F(DiskImage, AnImageNameThatMtoolsWouldSplitIsStillOneFile) {
    const std::string made = floppy("plain.img", {{"/KVX.COM", sample()}});
    // In mtools "@@" starts an offset and "::" ends the image name. "disk@@512" is the hardest
    // case, since its end reads as a valid offset, yet a file of that whole name exists.
    for (const char* odd_name : {"a@@b.img", "disk@@512", "disk::a.img"}) {
        const std::string odd = path(odd_name);
        fs::rename(made, odd);
        // With the path added, "disk::a.img" holds "::" twice, and the split must come at the
        // second.
        for (const std::string& text : {odd, odd + "::/KVX.COM"}) {
            ImageName name;
            ASSERT_EQ(locate(text, name), std::nullopt) << text;
            EXPECT_EQ(name.image, odd);
            EXPECT_EQ(name.offset, std::nullopt);
            EXPECT_EQ(read(name), sample());
        }
        // The image gets its plain name back so that the next odd name can be given to the same
        // file.
        fs::rename(odd, made);
    }
}

TEST_F(DiskImage, HardDiskPartitionsAreSearchedInOrder) {
    const std::string image = path("hd.img");
    // A FAT partition, a Linux one, then the FAT one that holds KVX.COM.
    const std::vector<std::uint64_t> offsets =
        kvxtest::make_hard_disk(image, {{0x06, 2048, 8192}, {0x83, 10240, 2048}, {0x0E, 12288, 8192}});
    kvxtest::put_file(kvxtest::at_offset(image, offsets[0]), "/README.TXT", {'h', 'i'});
    // The partitions lie end to end: 2048 + 8192 = 10240 and 10240 + 2048 = 12288. offsets leaves
    // out the Linux one, so offsets[1] belongs to the third partition.
    kvxtest::put_file(kvxtest::at_offset(image, offsets[1]), "/DOS/KVX.COM", sample());

    const core::Fd file(::open(image.c_str(), O_RDONLY | O_CLOEXEC));
    std::vector<std::uint64_t> found;
    for (const core::FatFileSystem& system : core::fat_file_systems(file.get())) found.push_back(system.offset);
    EXPECT_EQ(found, offsets);

    ImageName name;
    // Without an offset in the name, the search goes past the first partition, which has files but
    // no KVX.COM, and name records the offset where the match was found.
    ASSERT_EQ(locate(image, name), std::nullopt);
    EXPECT_EQ(core::image_name_text(name), kvxtest::at_offset(image, offsets[1]) + "::/DOS/KVX.COM");
    EXPECT_EQ(read(name), sample());
    // @@OFFSET names one partition; the first has none.
    EXPECT_EQ(locate(kvxtest::at_offset(image, offsets[0]), name)->fault, ImageFault::not_found);
    // A path without an offset is also looked up across the partitions, not just in the first.
    ASSERT_EQ(locate(image + "::/dos/kvx.com", name), std::nullopt);
    EXPECT_EQ(name.offset, offsets[1]);
}

TEST_F(DiskImage, LogicalPartitionsOfAnExtendedOneAreSearched) {
    const std::string image = path("hd.img");
    const std::vector<std::uint64_t> offsets =
        kvxtest::make_hard_disk(image, {{0x01, 63, 4096}, {0x05, 8192, 8192, 0x06}});
    // The extended partition is only a container and adds no offset of its own: one entry is the
    // primary partition, the other the logical one inside the container.
    ASSERT_EQ(offsets.size(), 2u);
    kvxtest::put_file(kvxtest::at_offset(image, offsets[0]), "/KVX.COM", sample());
    kvxtest::put_file(kvxtest::at_offset(image, offsets[1]), "/KVX.COM", sample(1));
    ImageName name;
    const std::optional<ImageError> error = locate(image, name);
    ASSERT_TRUE(error.has_value());
    // The path inside is the same in both, so only the offset tells the matches apart; the primary
    // partition comes before the logical one.
    EXPECT_EQ(error->paths, (std::vector<std::string>{kvxtest::at_offset(image, offsets[0]) + "::/KVX.COM",
                                                      kvxtest::at_offset(image, offsets[1]) + "::/KVX.COM"}));
}

}  // namespace
