// End to end: every damage of a FAT file system that a save must not write
// into, built into FAT12, FAT16 and FAT32 images with and without a
// partition table (support/damaged_images), and sound images that look
// unusual. A damaged one refuses the save with status 3 and one line naming
// the entry and the fault, leaves the image byte for byte as it was and
// keeps the changes whole in the rescue file; --show reads it and warns, or
// refuses a file that cannot be read whole. A sound one is saved, and
// fsck.fat -n finds nothing in it afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "core/fat_volume.hpp"
#include "sample_file.hpp"
#include "support/damaged_images.hpp"
#include "support/disk_images.hpp"
#include "support/e2e_fixture.hpp"
#include "support/pipe_run.hpp"

namespace {

using kvxsample::Bytes;
using kvxtest::BuiltImage;
using kvxtest::ImageCase;
using kvxtest::ImageKind;

constexpr const char* tools_path = "/usr/bin:/bin";

struct DamageCase {
    kvxtest::ImageCaseInfo info;
    ImageKind kind;
};

// For the test's name and gtest's messages.
void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.info.name << " in FAT" << c.kind.bits; }

std::string kind_name(ImageKind kind) {
    return "FAT" + std::to_string(kind.bits) + (kind.partitioned ? "_partitioned" : "");
}

std::vector<DamageCase> all_cases() {
    std::vector<DamageCase> cases;
    for (const kvxtest::ImageCaseInfo& info : kvxtest::image_cases())
        for (const ImageKind kind : kvxtest::image_kinds())
            if (kvxtest::applies(info.what, kind)) cases.push_back({info, kind});
    return cases;
}

class ImageDamage : public kvxtest::ScratchRun, public ::testing::WithParamInterface<DamageCase> {
protected:
    kvxtest::PipeResult piped(std::vector<std::string> args) const {
        return kvxtest::run_piped({KVXCFG_BINARY, std::move(args), dir().string(), {{"PATH", tools_path}}});
    }
    // The bytes the same edit gives KVX.COM in a folder.
    Bytes edited_in_folder(const Bytes& resident, const std::vector<std::string>& edit) const {
        kvxsample::write_file(kvx_com_path(), resident);
        std::vector<std::string> args{"-f", kvx_com_path()};
        args.insert(args.end(), edit.begin(), edit.end());
        EXPECT_EQ(piped(args).status, 0);
        return kvx_com();
    }
    // The rescue files beside the image.
    std::vector<std::filesystem::path> rescue_files() const {
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::directory_iterator(dir()))
            if (entry.path().filename().string().rfind("KVX.COM.kvxcfg-", 0) == 0) found.push_back(entry.path());
        return found;
    }
};

TEST_P(ImageDamage, DamagedRefusesBeforeAnyWriteSoundIsSaved) {
    const DamageCase& c = GetParam();
    const BuiltImage image = kvxtest::build_image((dir() / "disk.img").string(), c.info.what, c.kind);
    const std::string file = image.mtools_name + "::" + image.resident_path;
    const std::vector<std::string> edit{"--set", "help=no"};
    const Bytes expected = edited_in_folder(image.resident, edit);
    const Bytes before = kvxsample::read_file(image.path);

    std::vector<std::string> args{"-f", file};
    args.insert(args.end(), edit.begin(), edit.end());
    const kvxtest::PipeResult saved = piped(args);
    if (!c.info.damaged) {
        ASSERT_EQ(saved.status, 0) << saved.err;
        EXPECT_EQ(saved.err, "");
        EXPECT_EQ(kvxtest::get_file(image.mtools_name, image.resident_path), expected);
        if (image.fsck_clean) {
            const std::string alone = (dir() / "alone.img").string();
            kvxtest::copy_file_system(image, alone);
            const kvxtest::PipeResult fsck = kvxtest::run_piped({"fsck.fat", {"-n", alone}, dir().string(), {}});
            EXPECT_EQ(fsck.status, 0) << fsck.out;
        }
        return;
    }
    ASSERT_TRUE(image.fault.has_value());
    const std::string reason = "kvxcfg: " + core::volume_fault_line(image.mtools_name, *image.fault) + "\n";
    EXPECT_EQ(saved.status, 3);
    EXPECT_EQ(saved.err.substr(0, saved.err.find('\n') + 1), reason);
    EXPECT_EQ(saved.err.find("mcopy"), saved.err.find("mcopy -o -i ")) << "no words of mtools: " << saved.err;
    EXPECT_EQ(kvxsample::read_file(image.path), before) << "the image byte for byte as it was";
    // A file that loaded is kept whole in the rescue file; one that could
    // not be read whole was refused before any change, and there is none.
    const std::vector<std::filesystem::path> rescued = rescue_files();
    const bool loaded = saved.err.find("your changes are kept in") != std::string::npos;
    EXPECT_EQ(rescued.size(), loaded ? 1u : 0u) << saved.err;
    if (rescued.size() == 1) {
        EXPECT_EQ(kvxsample::read_file(rescued.front().string()), expected);
    }
    const bool resident_damaged = image.fault->path.empty() || image.fault->path == image.resident_path;
    if (!resident_damaged) {
        EXPECT_TRUE(loaded) << "another file's damage leaves KVX.COM readable: " << saved.err;
    }

    // The runs that only read: the file read as before and a warning, or
    // the same refusal where it cannot be read whole.
    for (const std::vector<std::string>& mode : {std::vector<std::string>{"--show"}, {"-n", "--set", "help=no"}}) {
        std::vector<std::string> reading{"-f", file};
        reading.insert(reading.end(), mode.begin(), mode.end());
        const kvxtest::PipeResult shown = piped(reading);
        if (shown.status == 0) {
            EXPECT_EQ(shown.err, "kvxcfg: warning: " + core::volume_fault_line(image.mtools_name, *image.fault) +
                                     " (a save is refused until then)\n")
                << mode.front();
        } else {
            EXPECT_EQ(shown.status, 3) << mode.front();
            EXPECT_EQ(shown.err.substr(0, shown.err.find('\n') + 1), reason) << mode.front();
        }
        EXPECT_EQ(shown.status == 0, loaded) << mode.front() << ": reads what the save could read";
        EXPECT_EQ(kvxsample::read_file(image.path), before) << mode.front() << " writes nothing";
    }
}

INSTANTIATE_TEST_SUITE_P(AllKinds, ImageDamage, ::testing::ValuesIn(all_cases()),
                         [](const ::testing::TestParamInfo<DamageCase>& param) {
                             return std::string(param.param.info.name) + "_" + kind_name(param.param.kind);
                         });

}  // namespace

namespace {

class ImageSearch : public kvxtest::ScratchRun {
protected:
    kvxtest::PipeResult piped(std::vector<std::string> args, std::string path = tools_path) const {
        return kvxtest::run_piped({KVXCFG_BINARY, std::move(args), dir().string(), {{"PATH", std::move(path)}}});
    }
};

// A folder that leads back into itself, with KVX.COM searched for: the
// fault and its entry, for a run that reads as for one that saves, never
// "Cannot find KVX.COM".
TEST_F(ImageSearch, AFolderLoopIsToldAsItselfNotAsNoKvxCom) {
    for (const ImageKind kind : {ImageKind{12, false}, ImageKind{32, true}}) {
        SCOPED_TRACE(kind_name(kind));
        const BuiltImage image = kvxtest::build_image((dir() / "loop.img").string(), ImageCase::folder_loop, kind);
        const std::string reason = "kvxcfg: " + core::volume_fault_line(image.mtools_name, *image.fault) + "\n";
        for (const std::vector<std::string>& mode : {std::vector<std::string>{"--show"}, {"--set", "help=no"}}) {
            std::vector<std::string> args{"-i", image.path};
            args.insert(args.end(), mode.begin(), mode.end());
            const kvxtest::PipeResult run = piped(args);
            EXPECT_EQ(run.status, 3) << mode.front();
            EXPECT_EQ(run.err, reason + kvxtest::mode_termination) << mode.front();
            EXPECT_EQ(run.out, "");
        }
    }
}

// An mdir that fails on every folder of a sound file system, where a
// listing is needed (the search for what a killed save left where no
// KVX.COM is found): its own line, not "Cannot find KVX.COM".
TEST_F(ImageSearch, AFailedListingIsToldAsItself) {
    const std::string image = (dir() / "dos.img").string();
    kvxtest::make_floppy(image);
    kvxtest::put_file(image, "/DOS/OTHER.COM", kvxsample::sample_image());
    const std::filesystem::path tools = dir() / "tools";
    std::filesystem::create_directories(tools);
    const std::string script = "#!/bin/sh\necho 'mdir: cannot read the folder' >&2\nexit 1\n";
    kvxsample::write_file((tools / "mdir").string(), Bytes(script.begin(), script.end()));
    std::filesystem::permissions(tools / "mdir", std::filesystem::perms::owner_all);
    const kvxtest::PipeResult run = piped({"-i", image, "--show"}, tools.string() + ":" + tools_path);
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, "kvxcfg: cannot list the folder " + image + "::/: cannot read the folder\n" +
                           kvxtest::mode_termination);
}

// A damaged file system whose check stops before KVX.COM, with an mdir that
// lists the file's size in a form kvxcfg does not know: the bytes read
// cannot be known to be the whole file, so even --show refuses them, in the
// damage's words.
TEST_F(ImageSearch, AFileWhoseSizeCannotBeListedIsNotLoadedFromADamagedFileSystem) {
    const BuiltImage image =
        kvxtest::build_image((dir() / "lost.img").string(), ImageCase::lost_chain, ImageKind{12, false});
    const std::filesystem::path tools = dir() / "tools";
    std::filesystem::create_directories(tools);
    const std::string script = "#!/bin/sh\ncase \" $* \" in *\" -b \"*) exec /usr/bin/mdir \"$@\";; esac\n"
                               "echo 'KVX.COM is some bytes long'\n";
    kvxsample::write_file((tools / "mdir").string(), Bytes(script.begin(), script.end()));
    std::filesystem::permissions(tools / "mdir", std::filesystem::perms::owner_all);
    const kvxtest::PipeResult run = piped({"-i", image.path, "--show"}, tools.string() + ":" + tools_path);
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, "kvxcfg: " + core::volume_fault_line(image.mtools_name, *image.fault) + "\n" +
                           kvxtest::mode_termination);
    EXPECT_EQ(run.out, "");
}

}  // namespace
