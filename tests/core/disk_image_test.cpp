// KVX.COM inside DOS disk images: names, partitions, finding, reading and
// replacing it through mtools, on images made for each test.

#include "core/disk_image.hpp"
#include "core/image_lock.hpp"
#include "core/image_replace.hpp"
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

namespace {

namespace fs = std::filesystem;
using core::ImageError;
using core::ImageFault;
using core::ImageName;
using kvxsample::Bytes;

// ---- names -----------------------------------------------------------------

TEST(ImageNames, SplitsImageOffsetAndPath) {
    const struct {
        const char* text;
        const char* image;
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
        ASSERT_EQ(core::parse_image_name(c.text, name), std::nullopt) << c.text;
        EXPECT_EQ(name.image, c.image) << c.text;
        EXPECT_EQ(name.offset, c.offset) << c.text;
        EXPECT_EQ(name.path, c.path) << c.text;
    }
}

TEST(ImageNames, RefusesWhatNoImageCanHold) {
    for (const char* text : {"disk.img::", "disk.img::/DOS/", "disk.img::/K*.COM", "disk.img::/KVX?.COM",
                             "disk.img::/a|b", "::/KVX.COM", "@@512::/KVX.COM"}) {
        ImageName name;
        const std::optional<ImageError> error = core::parse_image_name(text, name);
        ASSERT_TRUE(error.has_value()) << text;
        EXPECT_EQ(error->fault, ImageFault::bad_name) << text;
        EXPECT_NE(error->line.find(text), std::string::npos) << error->line;
    }
}

TEST(ImageNames, WritesTheFormItWasReadFrom) {
    for (const char* text : {"disk.img::/DOS/KVX.COM", "hd.img@@1048576::/KVX.COM", "disk.img", "hd.img@@512"}) {
        ImageName name;
        ASSERT_EQ(core::parse_image_name(text, name), std::nullopt);
        EXPECT_EQ(core::image_name_text(name), text);
    }
}

// ---- on images -------------------------------------------------------------

class DiskImage : public kvxtest::ScratchRun {
protected:
    void SetUp() override {
        ScratchRun::SetUp();
        dir_ = dir();
    }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    // A floppy image `name` holding each (path, bytes).
    std::string floppy(const std::string& name, const std::vector<std::pair<std::string, Bytes>>& files) const {
        const std::string image = path(name);
        kvxtest::make_floppy(image);
        for (const auto& [file, bytes] : files) kvxtest::put_file(image, file, bytes);
        return image;
    }

    static Bytes sample(std::uint8_t modified = 0) {
        kvxsample::SampleContents contents;
        contents.modified = modified;
        return kvxsample::sample_image(contents);
    }

    // Completes the name `text` as the run does.
    static std::optional<ImageError> locate(const std::string& text, ImageName& name) {
        if (std::optional<ImageError> error = core::parse_image_name(text, name)) return error;
        return core::locate_in_image(name);
    }

    static Bytes read(const ImageName& name) {
        Bytes bytes;
        std::string warning;
        const std::optional<ImageError> error = core::read_from_image(name, bytes, warning);
        EXPECT_EQ(warning, "");
        EXPECT_EQ(error, std::nullopt) << (error ? error->line : "");
        return bytes;
    }

    fs::path dir_;
};

// The error expected: its fault and its line.
struct Expected {
    ImageFault fault;
    std::string line;
};

::testing::AssertionResult is(const std::optional<ImageError>& error, const Expected& expected) {
    if (!error) return ::testing::AssertionFailure() << "no error, expected: " << expected.line;
    if (error->fault != expected.fault || error->line != expected.line)
        return ::testing::AssertionFailure() << "error: " << error->line << "\nexpected: " << expected.line;
    return ::testing::AssertionSuccess();
}

TEST_F(DiskImage, FindsKvxComAnywhereInAnyLetterCase) {
    const Bytes kvx = sample();
    const struct {
        const char* stored;  // where the image holds it
    } cases[] = {{"/KVX.COM"}, {"/kvx.com"}, {"/GAMES/KALVEX/Kvx.Com"}, {"/Kalvex 2'1 [old]/KVX.COM"}};
    for (const auto& c : cases) {
        const std::string image = floppy("f.img", {{"/OTHER.COM", {1, 2, 3}}, {c.stored, kvx}});
        ImageName name;
        ASSERT_EQ(locate(image, name), std::nullopt) << c.stored;
        EXPECT_EQ(name.path, c.stored);
        EXPECT_EQ(name.offset, std::nullopt);
        EXPECT_EQ(read(name), kvx) << c.stored;
        fs::remove(image);
    }
}

TEST_F(DiskImage, SeveralMatchesAreListedRootFirst) {
    const std::string image =
        floppy("f.img", {{"/DOS/OLD/kvx.com", sample()}, {"/DOS/KVX.COM", sample()}, {"/KVX.COM", sample(1)}});
    ImageName name;
    const std::optional<ImageError> error = locate(image, name);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->fault, ImageFault::several);
    EXPECT_EQ(error->paths, (std::vector<std::string>{image + "::/KVX.COM", image + "::/DOS/KVX.COM",
                                                      image + "::/DOS/OLD/kvx.com"}));
}

TEST_F(DiskImage, NoKvxComNamesTheImage) {
    for (const bool with_files : {false, true}) {
        const std::string image = with_files ? floppy("f.img", {{"/DOS/KVX.EXE", {1}}, {"/KVX.BAK", {2}}})
                                             : floppy("f.img", {});
        ImageName name;
        EXPECT_TRUE(is(locate(image, name), {ImageFault::not_found, "kvxcfg: no KVX.COM in the disk image " + image}));
        fs::remove(image);
    }
}

TEST_F(DiskImage, APathNamedInTheImageIsTakenAsStored) {
    const std::string image = floppy("x y's \"q\".img", {{"/DOS/KVX.COM", sample()}, {"/KVX.COM", sample(1)}});
    ImageName name;
    ASSERT_EQ(locate(image + "::\\dos\\kvx.com", name), std::nullopt);
    EXPECT_EQ(name.path, "/dos/KVX.COM");  // the file's name as stored
    EXPECT_EQ(read(name), sample());
    EXPECT_TRUE(is(locate(image + "::/DOS/KVX.EXE", name),
                   {ImageFault::not_found, "kvxcfg: no /DOS/KVX.EXE in the disk image " + image}));
    EXPECT_EQ(locate(image + "::/NODIR/KVX.COM", name)->fault, ImageFault::not_found);
}

TEST_F(DiskImage, AnImageNameThatMtoolsWouldSplitIsStillOneFile) {
    const std::string made = floppy("plain.img", {{"/KVX.COM", sample()}});
    for (const char* odd_name : {"a@@b.img", "disk@@512", "disk::a.img"}) {
        const std::string odd = path(odd_name);
        fs::rename(made, odd);
        for (const std::string& text : {odd, odd + "::/KVX.COM"}) {
            ImageName name;
            ASSERT_EQ(locate(text, name), std::nullopt) << text;
            EXPECT_EQ(name.image, odd);
            EXPECT_EQ(name.offset, std::nullopt);
            EXPECT_EQ(read(name), sample());
        }
        fs::rename(odd, made);
    }
}

TEST_F(DiskImage, HardDiskPartitionsAreSearchedInOrder) {
    const std::string image = path("hd.img");
    // A FAT partition, a Linux one, then the FAT one that holds KVX.COM.
    const std::vector<std::uint64_t> offsets =
        kvxtest::make_hard_disk(image, {{0x06, 2048, 8192}, {0x83, 10240, 2048}, {0x0E, 12288, 8192}});
    kvxtest::put_file(kvxtest::at_offset(image, offsets[0]), "/README.TXT", {'h', 'i'});
    kvxtest::put_file(kvxtest::at_offset(image, offsets[1]), "/DOS/KVX.COM", sample());

    const core::Fd file(::open(image.c_str(), O_RDONLY | O_CLOEXEC));
    std::vector<std::uint64_t> found;
    for (const core::FatFileSystem& system : core::fat_file_systems(file.get())) found.push_back(system.offset);
    EXPECT_EQ(found, offsets);

    ImageName name;
    ASSERT_EQ(locate(image, name), std::nullopt);
    EXPECT_EQ(core::image_name_text(name), kvxtest::at_offset(image, offsets[1]) + "::/DOS/KVX.COM");
    EXPECT_EQ(read(name), sample());
    // @@OFFSET names one partition; the first has none.
    EXPECT_EQ(locate(kvxtest::at_offset(image, offsets[0]), name)->fault, ImageFault::not_found);
    ASSERT_EQ(locate(image + "::/dos/kvx.com", name), std::nullopt);
    EXPECT_EQ(name.offset, offsets[1]);
}

TEST_F(DiskImage, LogicalPartitionsOfAnExtendedOneAreSearched) {
    const std::string image = path("hd.img");
    const std::vector<std::uint64_t> offsets =
        kvxtest::make_hard_disk(image, {{0x01, 63, 4096}, {0x05, 8192, 8192, 0x06}});
    ASSERT_EQ(offsets.size(), 2u);
    kvxtest::put_file(kvxtest::at_offset(image, offsets[0]), "/KVX.COM", sample());
    kvxtest::put_file(kvxtest::at_offset(image, offsets[1]), "/KVX.COM", sample(1));
    ImageName name;
    const std::optional<ImageError> error = locate(image, name);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->paths, (std::vector<std::string>{kvxtest::at_offset(image, offsets[0]) + "::/KVX.COM",
                                                      kvxtest::at_offset(image, offsets[1]) + "::/KVX.COM"}));
}

TEST_F(DiskImage, WhatIsNoImageIsRefusedWithItsReason) {
    const std::string junk = path("junk.img");
    std::ofstream(junk) << std::string(4096, 'x');
    const std::string table_only = path("empty-table.img");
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
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::string odd = pattern + "/KVX::COM";
    std::ofstream(odd) << "x";
    EXPECT_FALSE(core::names_file_in_image(odd));
    EXPECT_TRUE(core::names_file_in_image(pattern + "/disk.img::/KVX.COM"));
    EXPECT_FALSE(core::names_file_in_image(pattern + "/KVX.COM"));
    fs::remove_all(pattern);
}

// ---- replacing KVX.COM -----------------------------------------------------

TEST_F(DiskImage, WriteReplacesTheFileAndLeavesNothingElse) {
    const std::string image = floppy("f.img", {{"/DOS/Kvx.Com", sample()}, {"/DOS/OTHER.TXT", {'o'}}});
    ::chmod(image.c_str(), 0640);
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
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(DiskImage, WriteKeepsTheDosAttributesAndRefusesAReadOnlyFile) {
    const std::string image = floppy("f.img", {{"/KVX.COM", sample()}});
    const auto attributes = [&] {
        const std::string listing = kvxtest::tool_output({"mattrib", "-i", image, "::/KVX.COM"});
        return listing.substr(0, listing.find("::"));
    };
    kvxtest::tool_output({"mattrib", "-i", image, "+h", "+s", "::/KVX.COM"});
    const std::string before = attributes();
    ImageName name;
    ASSERT_EQ(locate(image, name), std::nullopt);  // hidden, and found all the same
    ASSERT_EQ(core::write_to_image(name, sample(1)), std::nullopt);
    EXPECT_EQ(attributes(), before);
    EXPECT_EQ(kvxtest::get_file(image, "/KVX.COM"), sample(1));

    kvxtest::tool_output({"mattrib", "-i", image, "+r", "::/KVX.COM"});
    EXPECT_TRUE(is(core::write_to_image(name, sample()),
                   {ImageFault::write_failed, "kvxcfg: " + image + "::/KVX.COM is read-only (DOS read-only attribute)"}));
    EXPECT_EQ(kvxtest::get_file(image, "/KVX.COM"), sample(1));
}

TEST_F(DiskImage, WriteIntoAPartitionTouchesOnlyThatFile) {
    const std::string image = path("hd.img");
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
    const std::optional<ImageError> error = core::write_to_image(name, Bytes(40 * 1024, 0x55));
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->fault, ImageFault::write_failed);
    EXPECT_EQ(error->line, "kvxcfg: cannot write " + image + "::/KVX.COM: Disk full");
    EXPECT_EQ(kvxtest::get_file(image, "/KVX.COM"), sample());
    EXPECT_EQ(kvxtest::list_image(image), before);
}

// A record lock as an emulator takes one, or a flock(2) lock of its own
// open file (as another program's would be).
TEST_F(DiskImage, ALockOfAnotherProgramOrNoWriteBitRefusesTheWrite) {
    const std::string image = floppy("f.img", {{"/KVX.COM", sample()}});
    ImageName name;
    ASSERT_EQ(locate(image, name), std::nullopt);
    core::Fd flocked(::open(image.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(flocked.get(), LOCK_EX), 0);
    for (core::Fd* holder : {&flocked, static_cast<core::Fd*>(nullptr)}) {
        core::Fd emulator;
        if (holder == nullptr) emulator = kvxtest::lock_as_an_emulator(image);
        SCOPED_TRACE(holder ? "flock" : "OFD lock");
        const std::optional<ImageError> error = core::write_to_image(name, sample(1));
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->fault, ImageFault::in_use);
        EXPECT_EQ(error->line, "kvxcfg: " + image +
                                   " is in use: another program holds a lock on it, as a PC emulator does on its disk images");
        EXPECT_EQ(kvxtest::get_file(image, "/KVX.COM"), sample());
        flocked = core::Fd();  // that program has ended
    }

    ::chmod(image.c_str(), 0444);  // read-only for everyone, root too
    EXPECT_TRUE(is(core::write_to_image(name, sample(1)),
                   {ImageFault::unreadable, "kvxcfg: " + image + " is read-only (no write permission)"}));
    ::chmod(image.c_str(), 0644);
    ASSERT_EQ(core::write_to_image(name, sample(1)), std::nullopt);
    EXPECT_EQ(kvxtest::get_file(image, "/KVX.COM"), sample(1));
}

TEST_F(DiskImage, TheLockForTheRunKeepsOthersOut) {
    const std::string image = floppy("f.img", {{"/KVX.COM", sample()}});
    ImageName name;
    ASSERT_EQ(locate(image, name), std::nullopt);
    const core::Fd other(::open(image.c_str(), O_RDWR | O_CLOEXEC));
    struct flock whole{};
    whole.l_type = F_RDLCK;
    whole.l_whence = SEEK_SET;
    {
        std::optional<core::ImageLock> lock;
        ASSERT_EQ(core::lock_image(image, lock), std::nullopt);
        ASSERT_TRUE(lock.has_value());
        EXPECT_NE(::fcntl(other.get(), F_OFD_SETLK, &whole), 0);  // an emulator started now cannot take it
        EXPECT_NE(::flock(other.get(), LOCK_SH | LOCK_NB), 0);    // nor a program that locks with flock
        // The saves of the run go through its lock.
        ASSERT_EQ(core::write_to_image(name, sample(1)), std::nullopt);
        std::optional<core::ImageLock> again;
        ASSERT_EQ(core::lock_image(image, again), std::nullopt);
        EXPECT_FALSE(again.has_value());
    }
    EXPECT_EQ(::fcntl(other.get(), F_OFD_SETLK, &whole), 0);  // released with the run
    EXPECT_EQ(::flock(other.get(), LOCK_SH | LOCK_NB), 0);
    EXPECT_EQ(kvxtest::get_file(image, "/KVX.COM"), sample(1));
}

// ---- the environment -------------------------------------------------------

// Sets an environment variable for the length of a test.
class Variable {
public:
    Variable(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    Variable(const Variable&) = delete;
    Variable& operator=(const Variable&) = delete;
    ~Variable() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST_F(DiskImage, TheUsersMtoolsConfigurationChangesNothing) {
    const std::string image = floppy("f.img", {{"/DOS/KVX.COM", sample()}});
    fs::create_directory(dir_ / "home");
    std::ofstream(dir_ / "home" / ".mtoolsrc") << "drive : file=\"/nonexistent\"\nmtools_lower_case=1\n";
    std::ofstream(dir_ / "rc") << "mtools_no_vfat=1\nMTOOLS_FAT_COMPATIBILITY=1\n";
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
    const std::string image = floppy("f.img", {{"/DOS/OTHER.COM", sample()}});
    fs::create_directory(dir_ / "tools");
    std::ofstream(dir_ / "tools" / "mdir") << "#!/bin/sh\necho ' Volume in drive : has no label'\necho '::/KVX.COM'\n";
    fs::permissions(dir_ / "tools" / "mdir", fs::perms::owner_all);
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
    const int saved_out = ::dup(1);
    const int saved_err = ::dup(2);
    const core::Fd sink(::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    ::dup2(sink.get(), 1);
    ::dup2(sink.get(), 2);
    Bytes bytes;
    std::string warning;
    const std::optional<ImageError> error = core::read_from_image({image, std::nullopt, "/NONE.COM"}, bytes, warning);
    ::dup2(saved_out, 1);
    ::dup2(saved_err, 2);
    ::close(saved_out);
    ::close(saved_err);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->line, "kvxcfg: cannot read " + image + "::/NONE.COM: File \"::/NONE.COM\" not found");
    EXPECT_EQ(fs::file_size(captured), 0u);
}

}  // namespace
