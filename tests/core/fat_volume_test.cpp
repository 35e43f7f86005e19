// The whole file system check on images that mkfs.fat and mtools make, of
// each FAT width, from the image's first byte and behind a partition table:
// each damage is refused with its entry and fault, each sound image passes
// with every entry that mtools lists, and fsck.fat agrees that it is sound.
#include "core/fat_volume.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>

#include "core/boot_sector.hpp"
#include "core/fat_chain.hpp"
#include "core/file_descriptor.hpp"
#include "core/partition_table.hpp"
#include "core/process.hpp"
#include "support/damaged_images.hpp"
#include "support/disk_images.hpp"
#include "support/e2e_fixture.hpp"

namespace {

using kvxtest::BuiltImage;
using kvxtest::ImageKind;

// Names the kind in test traces: {16, false} gives "FAT16", and a partitioned one "FAT16 behind a
// partition table".
std::string kind_name(ImageKind kind) {
    return "FAT" + std::to_string(kind.bits) + (kind.partitioned ? " behind a partition table" : "");
}

// Passes on the offset and length that the builder recorded, so one helper serves bare images and
// partitions alike. The file is opened anew on each call and only for reading.
core::VolumeCheck check(const BuiltImage& image) {
    const core::Fd file(::open(image.path.c_str(), O_RDONLY | O_CLOEXEC));
    return core::check_volume(file.get(), image.offset, image.length);
}

class FatVolume : public kvxtest::ScratchRun {
protected:
    // The tests build their images at this one path, one after another, so a BuiltImage describes
    // the file only until the next build.
    std::string image_path() const { return (dir() / "disk.img").string(); }
};

// Runs every damaged case on each kind of image it applies to. The builder records the fault it
// planted, and the check must report the same entry, wording and cut_short flag.
TEST_F(FatVolume, EachDamageIsRefusedNamingItsEntryAndFault) {
    for (const ImageKind kind : kvxtest::image_kinds()) {
        for (const kvxtest::ImageCaseInfo& info : kvxtest::image_cases()) {
            // Sound cases are left to the next test, which walks the same table with the opposite
            // condition.
            if (!info.damaged || !kvxtest::applies(info.what, kind)) continue;
            SCOPED_TRACE(std::string(info.name) + " in " + kind_name(kind));
            const BuiltImage image = kvxtest::build_image(image_path(), info.what, kind);
            ASSERT_TRUE(image.fault);
            if (kind.partitioned) {
                const core::Fd file(::open(image.path.c_str(), O_RDONLY | O_CLOEXEC));
                // Damage inside the file system must not hide the partition: the table alone has
                // to yield its offset and length, which are what check passes on.
                const std::vector<core::FatFileSystem> found = core::fat_file_systems(file.get());
                ASSERT_FALSE(found.empty());
                EXPECT_EQ(found.front(), (core::FatFileSystem{image.offset, image.length})) << "where the table says";
            }
            const core::VolumeCheck result = check(image);
            ASSERT_TRUE(result.fault);
            EXPECT_EQ(result.fault->path, image.fault->path);
            EXPECT_EQ(result.fault->what, image.fault->what);
            EXPECT_EQ(result.fault->cut_short, image.fault->cut_short) << "a whole copy, not fsck.fat, mends it";
            EXPECT_EQ(check(image).fault->what, result.fault->what) << "the same answer twice";
            // fsck.fat finds the same file system damaged.
            const std::string alone = (dir() / "alone.img").string();
            // fsck.fat expects a file system at the first byte of its file, so the file system is
            // copied out from behind any partition table.
            kvxtest::copy_file_system(image, alone);
            core::ProgramRun fsck;
            // With -n fsck.fat only reports and changes nothing; status 1 means that it found
            // errors. run_program is used because tool_output throws on a status other than 0.
            fsck.arguments = {"fsck.fat", "-n", alone};
            fsck.environment = core::current_environment();
            EXPECT_EQ(core::run_program(fsck).status, 1);
        }
    }
}

// Runs the cases without damage and compares the check's entries with what mtools lists for the
// same image, then looks closely at one known file.
TEST_F(FatVolume, SoundImagesPassWithEveryEntryMtoolsListsAndFsckFindsNothing) {
    for (const ImageKind kind : kvxtest::image_kinds()) {
        for (const kvxtest::ImageCaseInfo& info : kvxtest::image_cases()) {
            if (info.damaged || !kvxtest::applies(info.what, kind)) continue;
            SCOPED_TRACE(std::string(info.name) + " in " + kind_name(kind));
            const BuiltImage image = kvxtest::build_image(image_path(), info.what, kind);
            const core::VolumeCheck result = check(image);
            ASSERT_FALSE(result.fault) << result.fault->path << ": " << result.fault->what;
            // Clusters are one 512-byte sector in these images, which the cluster counts below
            // rely on.
            EXPECT_EQ(result.cluster_bytes, 512u);

            std::set<std::string> listed, read;
            for (const std::string& line : kvxtest::list_image(image.mtools_name))
                if (!line.empty()) listed.insert(line);
            // Entries are put into the form of the mtools listing: a folder /DOS becomes
            // "::/DOS/", with the slash at the end marking it as a folder. Sets are compared, so
            // the order of the two walks does not matter.
            for (const core::VolumeEntry& entry : result.entries)
                read.insert("::" + entry.path + (entry.directory ? "/" : ""));
            EXPECT_EQ(read, listed);

            const core::VolumeEntry* resident = core::find_entry(result, "/dos/kvx.com");
            ASSERT_NE(resident, nullptr);
            EXPECT_EQ(resident->size, image.resident.size());
            // Four clusters of 512 bytes hold a file of 1537 to 2048 bytes.
            EXPECT_EQ(resident->clusters, 4u);
            EXPECT_EQ(resident->first_cluster, kvxtest::first_cluster_of(image.mtools_name, "/DOS/KVX.COM"));
            EXPECT_FALSE(resident->directory);

            // Only images marked fsck_clean go to fsck.fat; for the others the check's own result
            // and the mtools listing are the whole test.
            if (image.fsck_clean) {
                const std::string alone = (dir() / "alone.img").string();
                kvxtest::copy_file_system(image, alone);
                // Throws, failing the test, unless fsck.fat ends with status 0.
                EXPECT_NO_THROW(kvxtest::tool_output({"fsck.fat", "-n", alone}));
            }
        }
    }
}

// find_entry returns a pointer, and comparing pointers shows that every spelling leads to the same
// entry, not merely to one that looks alike.
TEST_F(FatVolume, EntriesAreFoundByLongOrShortNamesInAnyCase) {
    const BuiltImage image = kvxtest::build_image(image_path(), kvxtest::ImageCase::long_names, {16, false});
    const core::VolumeCheck result = check(image);
    ASSERT_FALSE(result.fault);
    const core::VolumeEntry* file = core::find_entry(result, "/Program Files/Read Me First.document");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->size, 1500u);
    // 1500 bytes fill two 512-byte clusters and part of a third: 3 * 512 = 1536.
    EXPECT_EQ(file->clusters, 3u);
    // Long and short names may be mixed within one path, as each part is matched on its own, and
    // the leading slash may be left out.
    for (const char* same : {"/program files/READ ME FIRST.DOCUMENT", "/PROGRA~1/README~1.DOC", "/progra~1/Read Me First.document",
                             "Program Files/Read Me First.document"})
        EXPECT_EQ(core::find_entry(result, same), file) << same;
    const core::VolumeEntry* folder = core::find_entry(result, "/program files");
    ASSERT_NE(folder, nullptr);
    EXPECT_TRUE(folder->directory);
    // These fail for different reasons: the folder left out, the extension left out, a path that
    // goes on through a file, and the root and the empty path, which have no entry to return.
    for (const char* none : {"/Read Me First.document", "/Program Files/Read Me First", "/Program Files/Read Me First.document/x", "/", ""})
        EXPECT_EQ(core::find_entry(result, none), nullptr) << none;
}

TEST_F(FatVolume, WhatIsNoFileSystemIsRefusedAsAWhole) {
    const std::string zeros = (dir() / "zeros.img").string();
    kvxsample::write_file(zeros, kvxsample::Bytes(64 * 1024, 0));
    const core::Fd file(::open(zeros.c_str(), O_RDONLY | O_CLOEXEC));
    // The file is 65536 bytes long. At offset 0 a whole sector can be read but holds only zeros;
    // at 65025 just 511 bytes remain, one short of a sector; 1 << 20 lies wholly past the end.
    const struct {
        std::uint64_t offset;
        const char* what;
    } cases[] = {
        {0, "its first sector is no FAT boot sector"},
        {64 * 1024 - 511, "the image ends before its boot sector"},
        {1 << 20, "the image ends before its boot sector"},
    };
    for (const auto& c : cases) {
        const core::VolumeCheck result = core::check_volume(file.get(), c.offset, std::nullopt);
        ASSERT_TRUE(result.fault) << c.offset;
        // An empty path marks a fault of the file system as a whole, not of one entry, and nothing
        // is listed beside it.
        EXPECT_EQ(result.fault->path, "");
        EXPECT_EQ(result.fault->what, c.what);
        EXPECT_TRUE(result.entries.empty());
    }
}

// The line joins the image name, the entry, the fault and the advice with colons. An empty path
// drops its part together with its colon.
TEST(FatVolumeFaultLine, NamesTheImageTheEntryAndTheRepair) {
    EXPECT_EQ(core::volume_fault_line("dos.img", {"/A.TXT", "its chain starts at a free cluster"}),
              "dos.img: /A.TXT: its chain starts at a free cluster: repair the file system (fsck.fat) first");
    // The third value, cut_short, changes the advice: repairing cannot bring back bytes that the
    // image lacks, so a whole copy is asked for.
    EXPECT_EQ(core::volume_fault_line("dos.img", {"", "its file system (1474560 bytes) runs past the end of the image", true}),
              "dos.img: its file system (1474560 bytes) runs past the end of the image: the image is cut short: use a "
              "whole copy of it");
    // The image name is printed as given, so an offset after "@@" stays in the line and tells
    // which partition is meant.
    EXPECT_EQ(core::volume_fault_line("hd.img@@1048576", {"", "its copies of the file allocation table disagree"}),
              "hd.img@@1048576: its copies of the file allocation table disagree: repair the file system (fsck.fat) "
              "first");
}

// Why an unmirrored FAT32 with its second copy active is refused: mtools
// reads the active copy, but allocates a new file's clusters in the first.
TEST_F(FatVolume, MtoolsWritesOnlyTheFirstFatWhenTheSecondIsActive) {
    const BuiltImage image = kvxtest::build_image(image_path(), kvxtest::ImageCase::sound, {32, false});
    // Reads one copy of the FAT from the image afresh on each call, so calls before and after the
    // mtools write can be compared.
    const auto fat_copy = [&](std::uint32_t copy) {
        const core::Fd file(::open(image.path.c_str(), O_RDONLY | O_CLOEXEC));
        std::array<std::uint8_t, core::boot_sector_size> sector{};
        EXPECT_EQ(core::read_fully_at(file.get(), sector, 0), sector.size());
        return core::read_fat(file.get(), 0, *core::read_boot_sector(sector), copy)->table;
    };
    const core::Fd file(::open(image.path.c_str(), O_WRONLY | O_CLOEXEC));
    // These are the low and high bytes of the FAT32 flags field at byte 40 of the boot sector. In
    // 0x81, bit 7 turns mirroring off and the low bits give the active copy, counted from 0, so 1
    // is the second.
    const std::array<std::uint8_t, 2> flags{0x81, 0x00};  // mirroring off, the second FAT active
    ASSERT_TRUE(core::write_fully_at(file.get(), flags, 40));
    // Both copies are taken after the flags are set and before the file is added, so a later
    // difference comes from the mtools write.
    const std::vector<std::uint8_t> first = fat_copy(0), second = fat_copy(1);
    // 3000 bytes need six clusters of 512 bytes, so at least one copy of the table has to change.
    kvxtest::put_file(image.path, "/NEW.TXT", kvxsample::Bytes(3000, 'n'));
    EXPECT_NE(fat_copy(0), first);
    EXPECT_EQ(fat_copy(1), second);
    // This asks only that the image is refused; by now the two copies differ as well.
    EXPECT_TRUE(check(image).fault);
}

}  // namespace
