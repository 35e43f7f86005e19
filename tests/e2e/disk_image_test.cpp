// End to end: KVX.COM inside DOS disk images made for each test, edited by
// the built kvxcfg in every mode, and read back out of the image byte for
// byte against the same edit of a KVX.COM in a folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/file_descriptor.hpp"
#include "sample_file.hpp"
#include "support/disk_images.hpp"
#include "support/e2e_fixture.hpp"
#include "support/pipe_run.hpp"
#include "support/pty_harness.hpp"

namespace {

using namespace kvxtest::e2e;
using kvxsample::Bytes;

// Where mtools is; the tests' own PATH holds no KVX.COM.
constexpr const char* tools_path = "/usr/bin:/bin";

class ImageRun : public kvxtest::ScratchRun {
protected:
    void SetUp() override {
        ScratchRun::SetUp();
        write_sample();  // the twin in the folder: KVX.COM beside the images
    }

    std::string in_dir(const std::string& name) const { return (dir() / name).string(); }

    // A floppy image `name` holding the default sample at each path.
    std::string floppy(const std::string& name, const std::vector<std::string>& paths) const {
        const std::string image = in_dir(name);
        kvxtest::make_floppy(image);
        for (const std::string& path : paths) kvxtest::put_file(image, path, kvxsample::sample_image());
        return image;
    }

    kvxtest::PipeResult piped(std::vector<std::string> args, const char* path = tools_path) const {
        return kvxtest::run_piped({KVXCFG_BINARY, std::move(args), dir().string(), {{"PATH", path}}});
    }

    // kvxcfg in the pty with mtools along PATH.
    PtyOptions kvxcfg_with_tools(std::vector<std::string> args) const {
        PtyOptions options = kvxcfg(std::move(args));
        options.env = {{"PATH", tools_path}};
        return options;
    }
};

// The lines of `text` after the first.
std::string after_first_line(const std::string& text) { return text.substr(text.find('\n') + 1); }

TEST_F(ImageRun, ShowPrintsWhatTheSameFileInAFolderShows) {
    const std::string image = floppy("dos.img", {"/KALVEX/KVX.COM"});
    const kvxtest::PipeResult from_image = piped({"--show", "-i", image});
    const kvxtest::PipeResult from_folder = piped({"--show", "-f", kvx_com_path()});
    ASSERT_EQ(from_image.status, 0) << from_image.err;
    EXPECT_EQ(from_image.err, "");
    EXPECT_EQ(from_image.out.substr(0, from_image.out.find('\n')), "* KVX.COM: " + image + "::/KALVEX/KVX.COM");
    EXPECT_EQ(after_first_line(from_image.out), after_first_line(from_folder.out));
}

TEST_F(ImageRun, SetAndApplyWriteTheBytesOfTheSameEditInAFolder) {
    write("office.kvx", "ALT-1='Hi' 0D 0A\nINIT=1B 40\n");
    const std::vector<std::vector<std::string>> edits{
        {"--set", "alt-1='Hi' 0D 0A"},
        {"--set", "auto-exit=no", "--set", "buffer-size=4000"},
        {"--apply", "office.kvx"},
        {"--reset"},
    };
    for (const std::vector<std::string>& edit : edits) {
        write_sample();
        const std::string image = floppy("dos.img", {"/DOS/KVX.COM"});
        std::vector<std::string> on_image{"-f", image + "::/DOS/KVX.COM"};
        std::vector<std::string> on_folder{"-f", kvx_com_path()};
        on_image.insert(on_image.end(), edit.begin(), edit.end());  // a definition file comes last
        on_folder.insert(on_folder.end(), edit.begin(), edit.end());
        const kvxtest::PipeResult image_run = piped(on_image);
        const kvxtest::PipeResult folder_run = piped(on_folder);
        ASSERT_EQ(image_run.status, 0) << edit.front() << "\n" << image_run.err;
        EXPECT_EQ(image_run.out.substr(0, image_run.out.find('\n')), "* KVX.COM: " + image + "::/DOS/KVX.COM");
        EXPECT_EQ(after_first_line(image_run.out), after_first_line(folder_run.out)) << edit.front();
        EXPECT_EQ(kvxtest::get_file(image, "/DOS/KVX.COM"), kvx_com()) << edit.front();
        std::filesystem::remove(image);
    }
}

TEST_F(ImageRun, HardDiskImageTheSecondFatPartitionIsEdited) {
    const std::string image = in_dir("hd.img");
    const std::vector<std::uint64_t> offsets =
        kvxtest::make_hard_disk(image, {{0x06, 2048, 8192}, {0x83, 10240, 2048}, {0x0E, 12288, 8192}});
    kvxtest::put_file(kvxtest::at_offset(image, offsets[0]), "/KVX.BAK", kvxsample::sample_image());
    kvxtest::put_file(kvxtest::at_offset(image, offsets[1]), "/KALVEX/KVX.COM", kvxsample::sample_image());
    const kvxtest::PipeResult run = piped({"-i", image, "--set", "keypad5=no"});
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(piped({"-f", kvx_com_path(), "--set", "keypad5=no"}).status, 0);
    EXPECT_EQ(kvxtest::get_file(kvxtest::at_offset(image, offsets[1]), "/KALVEX/KVX.COM"), kvx_com());
    EXPECT_EQ(kvxtest::get_file(kvxtest::at_offset(image, offsets[0]), "/KVX.BAK"), kvxsample::sample_image());
    // The @@OFFSET form names the partition.
    const kvxtest::PipeResult named =
        piped({"--show", "-f", kvxtest::at_offset(image, offsets[1]) + "::/kalvex/kvx.com"});
    EXPECT_EQ(named.status, 0) << named.err;
}

TEST_F(ImageRun, InteractiveEditSavedIntoTheImageAsIntoAFolder) {
    const std::string image = floppy("dos.img", {"/KVX.COM"});
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-i", image}, std::vector<std::string>{"-f", kvx_com_path()}}) {
        kvxtest::PtyProgram run(kvxcfg_with_tools(args));
        ASSERT_TRUE(run.wait_for_text("Select 1 - 5")) << run.dump();
        ASSERT_TRUE(kvxtest::turn_home_cursor_off(run, "n"));
        ASSERT_TRUE(kvxtest::leave_saving(run, "5", "y"));
    }
    kvxsample::SampleContents saved;
    saved.home_cursor = 0;
    saved.modified = 1;
    EXPECT_EQ(kvx_com(), kvxsample::sample_image(saved));
    EXPECT_EQ(kvxtest::get_file(image, "/KVX.COM"), kvx_com());
}

// Another program puts a new image file under the image's name while the
// screens are open (a copy renamed over it): the save is refused with its
// reason and the rescue file, not written into the file that was replaced.
TEST_F(ImageRun, AnImageReplacedDuringTheRunIsNotSavedIntoTheFileItReplaced) {
    const std::string image = floppy("dos.img", {"/KVX.COM"});
    kvxtest::PtyProgram run(kvxcfg_with_tools({"-i", image}));
    ASSERT_TRUE(run.wait_for_text("Select 1 - 5")) << run.dump();
    std::filesystem::copy_file(image, in_dir("copy.img"));
    std::filesystem::rename(in_dir("copy.img"), image);
    const Bytes before = kvxsample::read_file(image);
    ASSERT_TRUE(kvxtest::turn_home_cursor_off(run, "n"));
    ASSERT_TRUE(press_until(run, "5", 10, "Update KVX.COM (Y/N)?"));
    run.press("y");
    EXPECT_TRUE(run.wait_for_text("dos.img was replaced by another file since")) << run.dump();
    const std::optional<kvxtest::ExitStatus> status = run.wait_exit();
    ASSERT_TRUE(status && status->exited);
    EXPECT_EQ(status->code, 3);
    EXPECT_EQ(kvxsample::read_file(image), before) << "the image at its name as it was";
    EXPECT_FALSE(kvxtest::rescue_file(dir()).empty());
}

TEST_F(ImageRun, SeveralKvxComAreListedAndTheRunEndsWithStatus2) {
    const std::string image = floppy("dos.img", {"/OLD/KVX.COM", "/kvx.com"});
    const kvxtest::PipeResult run = piped({"-i", image, "--set", "help=no"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "kvxcfg: the disk image " + image + " holds more than one KVX.COM; name one with -f:\n"
                           "kvxcfg:   " + image + "::/kvx.com\nkvxcfg:   " + image + "::/OLD/KVX.COM\n");
    EXPECT_EQ(kvxtest::get_file(image, "/OLD/KVX.COM"), kvxsample::sample_image());
}

TEST_F(ImageRun, NoKvxComIsTheUsualMessageWithTheImageNamed) {
    const std::string image = floppy("dos.img", {});
    kvxtest::put_file(image, "/KVX.EXE", {1, 2});
    const kvxtest::PipeResult run = piped({"--show", "-i", image});
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "kvxcfg: Cannot find KVX.COM.  Access to this file is required.\n"
                       "kvxcfg: no KVX.COM in the disk image " + image + "\n" + kvxtest::mode_termination);
}

TEST_F(ImageRun, NamesWithBlanksAndQuotesReachTheImageAsTheyAre) {
    const std::string image = floppy("my \"old\" disk's.img", {"/Kalvex 2'1 [a]/KVX.COM"});
    const kvxtest::PipeResult run = piped({"-f", image + "::/Kalvex 2'1 [a]/KVX.COM", "--set", "alt-0='x'"});
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(piped({"-f", kvx_com_path(), "--set", "alt-0='x'"}).status, 0);
    EXPECT_EQ(kvxtest::get_file(image, "/Kalvex 2'1 [a]/KVX.COM"), kvx_com());
}

// A save refused at `reason` leaves the image's file as it was and keeps the
// new file beside the image: the bytes the same edit gives in a folder.
// The rescue line gives the mcopy command that puts it in place.
::testing::AssertionResult refused_with_rescue(const kvxtest::PipeResult& run, const std::string& reason,
                                               const std::string& image, const std::filesystem::path& where,
                                               const Bytes& expected) {
    const std::string rescue = kvxtest::rescue_file(where);
    const std::string errors = reason + "kvxcfg: your changes are kept in " + rescue +
                               "; copy it into the image to apply them: mcopy -o -i " + image + " " + rescue +
                               " ::/KVX.COM\n" + kvxtest::mode_termination;
    if (run.status != 3 || run.err != errors)
        return ::testing::AssertionFailure() << "status " << run.status << ", stderr:\n" << run.err;
    if (rescue.empty() || kvxsample::read_file(rescue) != expected)
        return ::testing::AssertionFailure() << "rescue file " << rescue << " differs";
    return ::testing::AssertionSuccess();
}

TEST_F(ImageRun, AFullImageKeepsTheOldFileAndTheChangesInARescueFile) {
    const std::string image = in_dir("small.img");
    kvxtest::make_floppy(image, 160);
    kvxtest::put_file(image, "/KVX.COM", kvxsample::sample_image());
    kvxtest::put_file(image, "/FILL.BIN", Bytes(70 * 2048, 0));  // every cluster KVX.COM leaves free
    const kvxtest::PipeResult run = piped({"-i", image, "--set", "alt-1='x'"});
    ASSERT_EQ(piped({"-f", kvx_com_path(), "--set", "alt-1='x'"}).status, 0);
    EXPECT_TRUE(refused_with_rescue(run, "kvxcfg: cannot write " + image + "::/KVX.COM: Disk full\n", image, dir(),
                                    kvx_com()));
    EXPECT_EQ(kvxtest::get_file(image, "/KVX.COM"), kvxsample::sample_image());
    EXPECT_EQ(kvxtest::list_image(image), (std::vector<std::string>{"::/KVX.COM", "::/FILL.BIN"}));
}

// The new file read back out of the image differs from what was written
// (an mcopy on PATH that adds a byte to each file it copies out of the image
// into a file), or cannot be read back at all: the save fails with the
// reason and the rescue file, and the image keeps the old file under its
// name and no other.
TEST_F(ImageRun, ANewFileThatReadsBackOtherwiseIsAFailedSave) {
    const struct {
        const char* what;
        const char* spoil;   // the stand-in's body for the read-back
        const char* reason;  // after "IMAGE::/KVX.COM: "
    } cases[] = {
        {"reads back otherwise", "printf x >> /dev/fd/4", "the file read back from the image differs from what was written"},
        {"cannot be read back", "echo 'mcopy: Input/output error' >&2; exit 1", "Input/output error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(in_dir("dos.img"));
        const std::string image = floppy("dos.img", {"/KVX.COM"});
        const std::filesystem::path tools = dir() / "tools";
        std::filesystem::remove_all(tools);
        std::filesystem::create_directories(tools);
        // The stand-in spoils what it reads back of the new file: the second
        // copy of KVX.COM into /dev/fd/4 (the first is the check that the image
        // still holds what the load read).
        const std::string script = std::string("#!/bin/sh\n/usr/bin/mcopy \"$@\" || exit\n"
                                               "for last; do from=$to; to=$last; done\n"
                                               "case \"$from $to\" in *KVX.COM\\ /dev/fd/4)\n"
                                               "  n=$(($(cat \"$0.count\" 2>/dev/null || echo 0) + 1)); echo $n > \"$0.count\"\n"
                                               "  if [ $n = 2 ]; then ") +
                                   c.spoil + "; fi;;\nesac\n";
        kvxsample::write_file((tools / "mcopy").string(), Bytes(script.begin(), script.end()));
        std::filesystem::permissions(tools / "mcopy", std::filesystem::perms::owner_all);
        const kvxtest::PipeResult run =
            piped({"-i", image, "--set", "alt-1='x'"}, (tools.string() + ":" + tools_path).c_str());
        ASSERT_EQ(piped({"-f", kvx_com_path(), "--set", "alt-1='x'"}).status, 0);
        const std::string doing = std::string_view(c.spoil).starts_with("printf") ? "write " : "read back ";
        EXPECT_TRUE(refused_with_rescue(run, "kvxcfg: cannot " + doing + image + "::/KVX.COM: " + c.reason + "\n",
                                        image, dir(), kvx_com()));
        EXPECT_EQ(kvxtest::get_file(image, "/KVX.COM"), kvxsample::sample_image());
        EXPECT_EQ(kvxtest::list_image(image), (std::vector<std::string>{"::/KVX.COM"}));
        for (const auto& entry : std::filesystem::directory_iterator(dir()))
            if (entry.path().filename().string().rfind("KVX.COM.kvxcfg-", 0) == 0) std::filesystem::remove(entry);
    }
}

// A mattrib that fails, or lists the attributes in a form kvxcfg does not
// know: the save cannot keep a hidden KVX.COM hidden nor tell a read-only
// one, so it is refused before anything is written.
TEST_F(ImageRun, AttributesThatCannotBeReadRefuseTheSaveBeforeAnyWrite) {
    const struct {
        const char* what;
        const char* body;
        const char* reason;  // after "kvxcfg: "
    } cases[] = {
        {"fails", "echo 'mattrib: Input/output error' >&2; exit 1", "cannot read IMAGE::/KVX.COM: Input/output error"},
        {"lists another form", "echo 'attributes: none'",
         "cannot read IMAGE::/KVX.COM: mattrib listed it in a form kvxcfg does not know (is this the mtools of the "
         "system?)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(in_dir("dos.img"));
        const std::string image = floppy("dos.img", {"/KVX.COM"});
        const std::filesystem::path tools = dir() / "tools";
        std::filesystem::remove_all(tools);
        std::filesystem::create_directories(tools);
        const std::string script = std::string("#!/bin/sh\n") + c.body + "\n";
        kvxsample::write_file((tools / "mattrib").string(), Bytes(script.begin(), script.end()));
        std::filesystem::permissions(tools / "mattrib", std::filesystem::perms::owner_all);
        const Bytes before = kvxsample::read_file(image);
        const kvxtest::PipeResult run =
            piped({"-i", image, "--set", "alt-1='x'"}, (tools.string() + ":" + tools_path).c_str());
        ASSERT_EQ(piped({"-f", kvx_com_path(), "--set", "alt-1='x'"}).status, 0);
        std::string reason = c.reason;
        reason.replace(reason.find("IMAGE"), 5, image);
        EXPECT_TRUE(refused_with_rescue(run, "kvxcfg: " + reason + "\n", image, dir(), kvx_com()));
        EXPECT_EQ(kvxsample::read_file(image), before) << "the image byte for byte as it was";
        for (const auto& entry : std::filesystem::directory_iterator(dir()))
            if (entry.path().filename().string().rfind("KVX.COM.kvxcfg-", 0) == 0) std::filesystem::remove(entry);
    }
}

// A FAT that a crash or a bad tool left damaged around KVX.COM (two
// clusters, with OTHER.TXT behind it): the save is refused with one line
// naming the entry, the fault and fsck.fat, in the program's own words (a
// chain that mtools cannot even read ends the load already, in the same
// words), and the image stays byte for byte.
TEST_F(ImageRun, ADamagedClusterChainIsRefusedBeforeAnythingIsWritten) {
    const struct {
        const char* what;
        std::function<void(const std::string&, std::uint32_t first, std::uint32_t other)> damage;
        const char* fault;  // after "IMAGE: "
    } cases[] = {
        {"first cluster points to itself",
         [](const std::string& image, std::uint32_t first, std::uint32_t) {
             kvxtest::set_fat12_entry(image, first, static_cast<std::uint16_t>(first));
         },
         "/KVX.COM: its chain loops"},
        {"chain leaves the file system",
         [](const std::string& image, std::uint32_t first, std::uint32_t) { kvxtest::set_fat12_entry(image, first, 0xFEF); },
         "/KVX.COM: its chain runs past the end of the file system"},
        {"chain runs into a free cluster",
         [](const std::string& image, std::uint32_t first, std::uint32_t) {
             kvxtest::set_fat12_entry(image, first + 1, 0);
         },
         "/KVX.COM: its chain runs into a free cluster"},
        {"another file's chain leads into it",
         [](const std::string& image, std::uint32_t first, std::uint32_t other) {
             kvxtest::set_fat12_entry(image, other, static_cast<std::uint16_t>(first + 1));
         },
         "/OTHER.TXT: its chain runs into the chain of /KVX.COM"},
        {"another file's directory entry starts inside it",
         [](const std::string& image, std::uint32_t first, std::uint32_t) {
             kvxtest::set_root_first_cluster(image, "OTHER   TXT", static_cast<std::uint16_t>(first + 1));
         },
         "/OTHER.TXT: its chain starts inside the chain of /KVX.COM"},
        {"chain shorter than the size",
         [](const std::string& image, std::uint32_t first, std::uint32_t) { kvxtest::set_fat12_entry(image, first, 0xFFF); },
         "/KVX.COM: its size is 516 bytes, which needs 2 clusters, but its chain holds 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(in_dir("dos.img"));
        const std::string image = floppy("dos.img", {"/KVX.COM"});
        kvxtest::put_file(image, "/OTHER.TXT", Bytes(100, 'o'));
        c.damage(image, kvxtest::first_cluster_of(image, "/KVX.COM"), kvxtest::first_cluster_of(image, "/OTHER.TXT"));
        const Bytes before = kvxsample::read_file(image);
        const kvxtest::PipeResult run = piped({"-i", image, "--set", "auto-exit=no"});
        EXPECT_EQ(run.status, 3);
        EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1),
                  "kvxcfg: " + image + ": " + c.fault + ": repair the file system (fsck.fat) first\n");
        EXPECT_EQ(kvxsample::read_file(image), before) << "the image byte for byte as it was";
        for (const auto& entry : std::filesystem::directory_iterator(dir()))
            if (entry.path().filename().string().rfind("KVX.COM.kvxcfg-", 0) == 0) std::filesystem::remove(entry);
    }
}

TEST_F(ImageRun, AnImageAnotherProgramLocksIsRefusedBeforeTheRunBegins) {
    const std::string image = floppy("dos.img", {"/KVX.COM"});
    const core::Fd emulator = kvxtest::lock_as_an_emulator(image);
    const std::string in_use = "kvxcfg: " + image +
                               " is in use: another program holds a lock on it, as a PC emulator does on its disk images\n";
    const kvxtest::PipeResult run = piped({"-i", image, "--set", "alt-1='x'"});
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, in_use + kvxtest::mode_termination);
    for (const auto& entry : std::filesystem::directory_iterator(dir()))
        EXPECT_NE(entry.path().filename().string().rfind("KVX.COM.kvxcfg-", 0), 0u) << "nothing edited, nothing rescued";
    EXPECT_EQ(kvxtest::get_file(image, "/KVX.COM"), kvxsample::sample_image());
    // The full screen never opens on it either; reading it needs no lock.
    kvxtest::PtyProgram screen(kvxcfg_with_tools({"-i", image}));
    EXPECT_TRUE(kvxtest::exited_with(screen, 3)) << screen.dump();
    EXPECT_EQ(piped({"-i", image, "--show"}).status, 0);
}

// A program that locks the image with flock(2), here flock(1) running
// kvxcfg as its child while it holds the lock.
TEST_F(ImageRun, AnImageHeldWithFlockIsRefused) {
    if (::access("/usr/bin/flock", X_OK) != 0) GTEST_SKIP() << "no flock(1)";
    const std::string image = floppy("dos.img", {"/KVX.COM"});
    const kvxtest::PipeResult run = kvxtest::run_piped(
        {"/usr/bin/flock", {"-x", image, KVXCFG_BINARY, "-i", image, "--set", "alt-1='x'"}, dir().string(),
         {{"PATH", tools_path}}});
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, "kvxcfg: " + image +
                           " is in use: another program holds a lock on it, as a PC emulator does on its disk images\n"
                           "kvxcfg: Abnormal program termination\n");
    EXPECT_EQ(kvxtest::get_file(image, "/KVX.COM"), kvxsample::sample_image());
}

TEST_F(ImageRun, ASecondRunOnTheSameImageStopsBeforeItsScreens) {
    const std::string image = floppy("dos.img", {"/KVX.COM"});
    kvxtest::PtyProgram first(kvxcfg_with_tools({"-i", image}));
    ASSERT_TRUE(first.wait_for_text("Select 1 - 5")) << first.dump();
    const kvxtest::PipeResult second = piped({"-i", image, "--set", "help=no"});
    EXPECT_EQ(second.status, 3);
    EXPECT_NE(second.err.find("kvxcfg: " + image + " is in use"), std::string::npos) << second.err;
    ASSERT_TRUE(kvxtest::turn_home_cursor_off(first, "n"));
    ASSERT_TRUE(kvxtest::leave_saving(first, "5", "y"));
    kvxsample::SampleContents saved;
    saved.home_cursor = 0;
    saved.modified = 1;
    EXPECT_EQ(kvxtest::get_file(image, "/KVX.COM"), kvxsample::sample_image(saved));
}

// ---- a save killed at any moment -------------------------------------------

// mtools commands that count their calls and, after the one numbered
// $KVXTEST_KILL_AT, kill the program that called them: a save ends between
// two of its commands. The real commands are in /usr/bin.
void make_killing_mtools(const std::filesystem::path& where) {
    std::filesystem::create_directories(where);
    for (const char* command : {"mcopy", "mren", "mdel", "mdir", "mattrib", "mshowfat"}) {
        const std::filesystem::path script = where / command;
        kvxsample::write_file(script.string(), [&] {
            const std::string text = std::string("#!/bin/sh\n"
                                                 "n=$(($(cat \"$KVXTEST_CALLS\") + 1)); echo $n > \"$KVXTEST_CALLS\"\n"
                                                 "/usr/bin/") + command +
                                     " \"$@\"; status=$?\n"
                                     "if [ \"$n\" = \"$KVXTEST_KILL_AT\" ]; then kill -9 $PPID; fi\n"
                                     "exit $status\n";
            return Bytes(text.begin(), text.end());
        }());
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    }
}

// A command that the killed run had started goes on by itself, holding the
// run's lock on the image: waits (5 s at most) until nothing holds it.
void wait_until_unlocked(const std::string& image) {
    const core::Fd file(::open(image.c_str(), O_RDONLY | O_CLOEXEC));
    for (int attempt = 0; attempt < 250; ++attempt) {
        if (::flock(file.get(), LOCK_EX | LOCK_NB) == 0) {
            ::flock(file.get(), LOCK_UN);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << image << " stays locked";
}

class KilledImageSave : public ImageRun {
protected:
    void SetUp() override {
        ImageRun::SetUp();
        make_killing_mtools(dir() / "killing");
        kvxsample::SampleContents edited;
        edited.strings[3] = {'x'};
        edited.modified = 1;
        old_file_ = kvxsample::sample_image();
        new_file_ = kvxsample::sample_image(edited);
    }

    // A fresh image with /DOS/KVX.COM, the default sample.
    std::string fresh_image() {
        std::filesystem::remove(in_dir("dos.img"));
        return floppy("dos.img", {"/DOS/KVX.COM"});
    }
    // `script` in /bin/sh, "$0" kvxcfg, mtools that kill it after call `kill_at`.
    kvxtest::PipeResult killing(const std::string& script, int kill_at) const {
        const std::string calls = (dir() / "calls").string();
        kvxsample::write_file(calls, {'0', '\n'});
        return kvxtest::run_piped({"/bin/sh", {"-c", script, KVXCFG_BINARY}, dir().string(),
                                   {{"PATH", (dir() / "killing").string() + ":" + tools_path},
                                    {"KVXTEST_CALLS", calls}, {"KVXTEST_KILL_AT", std::to_string(kill_at)}}});
    }
    int calls() const {
        const Bytes text = kvxsample::read_file((dir() / "calls").string());
        return std::stoi(std::string(text.begin(), text.end()));
    }

    // After a killed save: --show reads the old or the new file and writes
    // nothing; the next run that saves leaves KVX.COM, one of the two with its
    // own change, and says in one line what it cleaned up: a temporary name,
    // or the backup where KVX.COM was missing. A backup beside KVX.COM (the
    // save was killed after its second rename) is a copy of the old file and
    // stays, as any file of the user's would.
    void expect_recovered(const std::string& image) {
        wait_until_unlocked(image);
        const std::vector<std::string> before = kvxtest::list_image(image);
        const bool missing = std::ranges::find(before, "::/DOS/KVX.COM") == before.end();
        const auto named = [&](std::string_view extension) {
            return std::ranges::find_if(before, [&](const std::string& name) { return name.ends_with(extension); });
        };
        const bool has_old = named(".OLD") != before.end();
        const bool left = named(".TMP") != before.end() || (missing && has_old);
        std::vector<std::string> after{"::/DOS/", "::/DOS/KVX.COM"};
        if (!missing && has_old) after.push_back(*named(".OLD"));
        const kvxtest::PipeResult shown = piped({"-i", image, "--show"});
        EXPECT_EQ(shown.status, 0) << shown.err;
        EXPECT_EQ(kvxtest::list_image(image), before) << "--show changes nothing";
        EXPECT_EQ(std::ranges::count(shown.err, '\n'), left ? 1 : 0) << shown.err;
        if (missing) {
            EXPECT_NE(shown.err.find("; read from KVX"), std::string::npos) << shown.err;
        }
        const kvxtest::PipeResult fixed = piped({"-i", image, "--set", "help=no"});
        ASSERT_EQ(fixed.status, 0) << fixed.err;
        EXPECT_EQ(std::ranges::count(fixed.err, '\n'), left ? 1 : 0) << fixed.err;
        if (left) {
            EXPECT_EQ(fixed.err.rfind("kvxcfg: " + image + "::/DOS/KVX.COM: a save that was killed left KVX", 0), 0u)
                << fixed.err;
            EXPECT_EQ(fixed.err.find("; put the old file back from KVX") != std::string::npos, missing) << fixed.err;
        }
        std::vector<std::string> now = kvxtest::list_image(image);
        std::ranges::sort(now);
        std::ranges::sort(after);
        EXPECT_EQ(now, after);
        if (!missing && has_old) {
            EXPECT_EQ(kvxtest::get_file(image, named(".OLD")->substr(2)), old_file_) << "the backup: the old file";
        }
        Bytes result = kvxtest::get_file(image, "/DOS/KVX.COM");
        ASSERT_GE(result.size(), 29u);
        EXPECT_EQ(result[28], 0) << "help=no saved";
        result[28] = 1;
        result[9] = old_file_[9];  // modified: 1 now, whichever it was
        Bytes new_unmodified = new_file_;
        new_unmodified[9] = old_file_[9];
        EXPECT_TRUE(result == old_file_ || result == new_unmodified) << "KVX.COM is the old or the new file";
    }

    Bytes old_file_, new_file_;
};

// Killed after each command of the save in turn (the load's included).
TEST_F(KilledImageSave, KilledBetweenAnyTwoMtoolsCallsTheNextRunRecovers) {
    const std::string set = "\"$0\" -i dos.img --set \"alt-1='x'\"";
    std::string image = fresh_image();
    ASSERT_EQ(killing(set, 0).status, 0);
    const int all_calls = calls();
    ASSERT_GT(all_calls, 4);
    for (int kill_at = 1; kill_at < all_calls; ++kill_at) {
        SCOPED_TRACE("killed after call " + std::to_string(kill_at));
        image = fresh_image();
        const kvxtest::PipeResult killed = killing(set, kill_at);
        EXPECT_EQ(calls(), kill_at) << killed.err;
        expect_recovered(image);
    }
}

// Killed at random moments, inside an mtools command too (which then goes
// on by itself): 24 kills, or KVX_SOAK_KILLS for a longer soak.
TEST_F(KilledImageSave, KilledAtRandomMomentsTheNextRunRecovers) {
    std::mt19937 random(20261225);
    const char* soak = std::getenv("KVX_SOAK_KILLS");
    const int rounds = soak != nullptr ? std::atoi(soak) : 24;
    for (int round = 0; round < rounds; ++round) {
        const int delay_us = std::uniform_int_distribution<int>(0, 60'000)(random);
        SCOPED_TRACE("killed after " + std::to_string(delay_us) + " us");
        const std::string image = fresh_image();
        killing("\"$0\" -i dos.img --set \"alt-1='x'\" & sleep " + std::to_string(delay_us / 1e6) +
                    "; kill -9 $!; wait",
                0);
        expect_recovered(image);
    }
}

// An 8.3 name stored in lower case (as mcopy and other systems store one)
// is saved under that name as DOS writes it, in upper case, and the save
// that read it back succeeds, in a subfolder of each FAT width; found by
// itself or named with -f in another letter case.
TEST_F(ImageRun, AFileStoredInLowerCaseIsSavedAndReadBack) {
    for (const std::string bits : {"12", "16", "32"}) {
        for (const bool named : {false, true}) {
            SCOPED_TRACE("FAT" + bits + (named ? ", named with -f" : ""));
            const std::string image = in_dir("fat" + bits + ".img");
            std::filesystem::remove(image);
            kvxtest::tool_output({"mkfs.fat", "-C", "-F", bits, image, bits == "32" ? "66000" : "20000"});
            kvxtest::put_file(image, "/dos/kvx.com", kvxsample::sample_image());
            const kvxtest::PipeResult run = named ? piped({"-f", image + "::/DOS/KVX.COM", "--set", "keypad5=no"})
                                                  : piped({"-i", image, "--set", "keypad5=no"});
            EXPECT_EQ(run.status, 0) << run.err;
            ASSERT_EQ(piped({"-f", kvx_com_path(), "--set", "keypad5=no"}).status, 0);
            EXPECT_EQ(kvxtest::get_file(image, "/DOS/KVX.COM"), kvx_com());
            EXPECT_EQ(kvxtest::list_image(image), (std::vector<std::string>{"::/dos/", "::/dos/KVX.COM"}));
            write_sample();
        }
    }
}

// A dry run writes nothing, not even the clean-up of what a killed save
// left: it reads the file as --show does and says what the next save will do.
TEST_F(ImageRun, ADryRunLeavesWhatAKilledSaveLeft) {
    const std::string image = floppy("dos.img", {"/KVX.COM", "/KVXABCDE.TMP"});
    const Bytes before = kvxsample::read_file(image);
    for (const std::vector<std::string>& mode : {std::vector<std::string>{"--set", "help=no"}, {"--reset"}}) {
        std::vector<std::string> args{"-n", "-i", image};
        args.insert(args.end(), mode.begin(), mode.end());
        const kvxtest::PipeResult run = piped(args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "kvxcfg: " + image + "::/KVX.COM: a save that was killed left KVXABCDE.TMP; the next run"
                                                " that saves removes them\n");
        EXPECT_EQ(kvxsample::read_file(image), before) << mode.front() << ": the image byte for byte as it was";
    }
}

// A name that a killed save left, over a chain that removing it would turn
// against the rest of the image (one that loops): the next run that saves
// refuses it with one line, before anything is done, and the image stays
// byte for byte.
TEST_F(ImageRun, ALeftoverNameOverADamagedChainIsRefusedNotRemoved) {
    const std::string image = floppy("dos.img", {"/KVX.COM", "/KVXABCDE.TMP"});
    const std::uint32_t first = kvxtest::first_cluster_of(image, "/KVXABCDE.TMP");
    kvxtest::set_fat12_entry(image, first, static_cast<std::uint16_t>(first));
    const Bytes before = kvxsample::read_file(image);
    const kvxtest::PipeResult run = piped({"-i", image, "--set", "auto-exit=no"});
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1),
              "kvxcfg: " + image + ": /KVXABCDE.TMP: its chain loops: repair the file system (fsck.fat) first\n");
    EXPECT_EQ(kvxsample::read_file(image), before) << "the image byte for byte as it was";
}

// Files of the user's beside KVX.COM whose names only look like a killed
// save's leftovers: in that form but holding something else, a KVX.COM's
// copy under the name in lower case, a backup's name beside KVX.COM itself,
// or two of a kind. A save leaves every
// one of them as it was, says nothing of them, and writes KVX.COM.
TEST_F(ImageRun, TheUsersOwnFilesAreNeverTakenForLeftovers) {
    const Bytes notes = {'n', 'o', 't', 'e', 's', '\r', '\n'};
    const struct {
        const char* what;
        std::vector<std::pair<std::string, Bytes>> files;
    } cases[] = {
        {"the form, another content", {{"/KVXNOTES.TMP", notes}, {"/KVXBACK1.OLD", notes}}},
        {"a copy of KVX.COM in lower case", {{"/kvxback1.old", kvxsample::sample_image()}}},
        {"a copy of KVX.COM in the backup's form, beside KVX.COM", {{"/KVXBACK1.OLD", kvxsample::sample_image()}}},
        {"two backups", {{"/KVXBACK1.OLD", kvxsample::sample_image()}, {"/KVXBACK2.OLD", kvxsample::sample_image()}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(in_dir("dos.img"));
        const std::string image = floppy("dos.img", {"/KVX.COM"});
        for (const auto& [path, bytes] : c.files) kvxtest::put_file(image, path, bytes);
        const auto sorted_names = [&] {
            std::vector<std::string> names = kvxtest::list_image(image);
            std::ranges::sort(names);
            return names;
        };
        const std::vector<std::string> names = sorted_names();
        const kvxtest::PipeResult run = piped({"-i", image, "--set", "help=no"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(sorted_names(), names) << "the new KVX.COM in the old one's place, nothing more";
        for (const auto& [path, bytes] : c.files) EXPECT_EQ(kvxtest::get_file(image, path), bytes) << path;
        EXPECT_EQ(kvxtest::get_file(image, "/KVX.COM").at(28), 0) << "help=no saved";
    }
}

TEST_F(ImageRun, WithoutMtoolsOneLineSaysWhatIsNeeded) {
    const std::string image = floppy("dos.img", {"/KVX.COM"});
    const kvxtest::PipeResult run = piped({"--show", "-i", image}, (dir() / "empty").c_str());
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "kvxcfg: disk images need mtools (Debian package mtools)\n" + kvxtest::mode_termination);
}

}  // namespace
