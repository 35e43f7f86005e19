// End to end: saves that cannot be done as usual. KVX.COM is read back byte
// for byte, the rescue file too, and standard error is taken from a file the
// shell sends it to.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <algorithm>
#include <csignal>

#include "sample_file.hpp"
#include "support/disk_images.hpp"
#include "support/e2e_fixture.hpp"
#include "support/pipe_run.hpp"
#include "support/pty_harness.hpp"

namespace {

namespace fs = std::filesystem;
using namespace kvxtest::e2e;

constexpr std::string_view abnormal_end = "Abnormal program termination\r\n";
constexpr std::string_view enter_alternate_screen = "\x1b[?1049h";
constexpr const char* setpriv = "/usr/bin/setpriv";

std::string kept_line(const std::string& rescue) {
    return "kvxcfg: your changes are kept in " + rescue + "; copy it over KVX.COM to apply them\n";
}

ino_t inode_of(const fs::path& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

class SaveFaults : public kvxtest::ScratchRun {
protected:
    void SetUp() override {
        ScratchRun::SetUp();
        // An ordinary user started from the tests reaches the directory; the
        // rescue directory takes anyone's files.
        fs::permissions(dir(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
        fs::create_directory(tmpdir());
        fs::permissions(tmpdir(), fs::perms::all);
    }
    fs::path tmpdir() const { return dir() / "tmp"; }

    // kvxcfg started by a shell as `command` (in which "$0" is kvxcfg), its
    // standard error into the file "err", its status reported afterwards.
    PtyOptions kvxcfg_reporting(const std::string& command = R"("$0")") const {
        PtyOptions options = kvxcfg_from_shell(command + R"( 2>")" + (dir() / "err").string() +
                                               R"("; echo "status $?")");
        options.env.emplace_back("TMPDIR", tmpdir().string());
        return options;
    }
    // The same, as the ordinary user nobody.
    PtyOptions kvxcfg_as_nobody() const {
        return kvxcfg_reporting(std::string(setpriv) + R"( --reuid=65534 --regid=65534 --clear-groups "$0")");
    }
    static bool can_become_nobody() { return ::geteuid() == 0 && ::access(setpriv, X_OK) == 0; }

    std::string errors() const {
        std::ifstream in(dir() / "err", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static std::string rescue_file(const fs::path& where) { return kvxtest::rescue_file(where); }
};

// The sample and the one edit of these runs: the line end string grows by
// a byte, so that the file grows.
kvxsample::SampleContents sample_before() { return sample_with_moving_strings(); }
kvxsample::SampleContents edited(kvxsample::SampleContents saved) {
    saved.strings[1] = {0x0D, 0x0A, 0x0A};
    saved.modified = 1;
    // The grown area covers the first byte that followed it.
    if (!saved.trailing.empty()) saved.trailing.erase(saved.trailing.begin());
    return saved;
}
Bytes image_after() { return kvxsample::sample_image(edited(sample_before())); }

// The sample with `size` bytes of code behind its area, more than a load reads.
kvxsample::SampleContents long_sample(std::size_t size) {
    kvxsample::SampleContents sample = sample_before();
    sample.trailing.resize(size);
    for (std::size_t i = 0; i < size; ++i) sample.trailing[i] = static_cast<std::uint8_t>(i % 251);
    return sample;
}

// From the main menu: the edit, then "Y" at the update question.
::testing::AssertionResult edit_and_save(PtyProgram& run) {
    if (!run.wait_for_text("Select 1 - 5")) return ::testing::AssertionFailure() << run.dump();
    if (auto shown = press_until(run, "1", 22, "Select 1 - 4"); !shown) return shown;
    if (auto shown = press_until(run, "2", 9, "0D/0A/"); !shown) return shown;
    run.press("Ctrl-Y");
    run.type("0D 0A 0A");
    if (auto shown = press_until(run, "Enter", 22, "Select 1 - 4"); !shown) return shown;
    if (auto shown = press_until(run, "4", 22, "Select 1 - 5"); !shown) return shown;
    if (auto shown = press_until(run, "5", 10, "Update KVX.COM (Y/N)?"); !shown) return shown;
    run.press("Y");
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult ends_with_status(PtyProgram& run, int status) {
    const std::string text = "status " + std::to_string(status);
    if (run.wait_for_text(text)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no \"" << text << "\"\n" << run.dump();
}

// For root the file has no write bit; for an ordinary user the open is
// refused too. Either way the same reason, and the rescue file beside
// KVX.COM, or in TMPDIR where the user may not write beside it.
// A KVX.COM longer than the part the load reads is rescued whole.
TEST_F(SaveFaults, ReadOnlyFileStaysAndTheChangesAreRescued) {
    for (const std::size_t trailing : {std::size_t{0}, std::size_t{100'000}})
    for (const bool as_nobody : {false, true}) {
        if (as_nobody && !can_become_nobody()) continue;  // an ordinary user ran the first case as such
        SCOPED_TRACE(std::string(as_nobody ? "as an ordinary user" : "as this user") + ", " +
                     std::to_string(trailing) + " bytes behind the area");
        write_sample(long_sample(trailing));
        ASSERT_EQ(::chmod(kvx_com_path().c_str(), 0444), 0);
        const Bytes before = kvx_com();
        PtyProgram run(as_nobody ? kvxcfg_as_nobody() : kvxcfg_reporting());
        ASSERT_TRUE(edit_and_save(run));
        ASSERT_TRUE(ends_with_status(run, 3));
        EXPECT_EQ(kvx_com(), before);
        const std::string rescue = rescue_file(as_nobody ? tmpdir() : dir());
        ASSERT_FALSE(rescue.empty());
        EXPECT_EQ(kvxsample::read_file(rescue), kvxsample::sample_image(edited(long_sample(trailing))));
        EXPECT_EQ(errors(), "kvxcfg: " + kvx_com_path() + " is read-only (no write permission)\n" +
                                kept_line(rescue) + std::string(abnormal_end));
        fs::remove(rescue);
    }
}

// A writable KVX.COM in a directory the user may not write is written in
// place (the file is the user's, so only the directory stops a rename).
TEST_F(SaveFaults, FileInADirectoryThatCannotBeWrittenIsSavedInPlace) {
    const fs::path locked = dir() / "locked";
    fs::create_directory(locked);
    const fs::path path = locked / "KVX.COM";
    kvxsample::write_sample(path.string(), sample_before());
    PtyOptions options = kvxcfg_reporting();
    if (can_become_nobody()) {
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
        options = kvxcfg_as_nobody();
    }
    ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
    const ino_t inode = inode_of(path);
    options.directory = locked.string();
    PtyProgram run(options);
    ASSERT_TRUE(edit_and_save(run));
    ASSERT_TRUE(ends_with_status(run, 0));
    ::chmod(locked.c_str(), 0755);
    EXPECT_EQ(kvxsample::read_file(path.string()), image_after());
    EXPECT_EQ(inode_of(path), inode);
    EXPECT_EQ(errors(), "kvxcfg: saved " + path.string() + "\n");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(locked)) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"KVX.COM"});
}

TEST_F(SaveFaults, HardLinkedFileIsSavedUnderBothNames) {
    write_sample(sample_before());
    const fs::path twin = dir() / "KVX.BAK";
    fs::create_hard_link(kvx_com_path(), twin);
    const ino_t inode = inode_of(kvx_com_path());
    PtyProgram run(kvxcfg_reporting());
    ASSERT_TRUE(edit_and_save(run));
    ASSERT_TRUE(ends_with_status(run, 0));
    EXPECT_EQ(kvx_com(), image_after());
    EXPECT_EQ(kvxsample::read_file(twin.string()), image_after());
    EXPECT_EQ(inode_of(kvx_com_path()), inode);
    EXPECT_EQ(fs::hard_link_count(twin), 2u);
}

// KVX.COM on a small file system that is full: by rename the new file
// cannot be written, in place (a second link) no room can be made for the
// longer file. The rescue file cannot go beside it either and goes to
// TMPDIR. The file system is mounted in a mount namespace of the run's own.
TEST_F(SaveFaults, FullFileSystemLeavesTheFileAndRescuesTheChanges) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    if (::system("/usr/bin/unshare -m --propagation private /bin/true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no mount namespace here";
    // A file of exactly one page: the longer one needs another.
    kvxsample::SampleContents sample = sample_before();
    sample.filler_size = 4096 - 32 - 9;  // the strings take 9 bytes
    const Bytes before = kvxsample::sample_image(sample);
    ASSERT_EQ(before.size(), 4096u);
    kvxsample::SampleContents saved = sample;
    saved.strings[1] = {0x0D, 0x0A, 0x0A};
    saved.modified = 1;
    kvxsample::write_file((dir() / "seed").string(), before);
    const fs::path mounted = dir() / "fs";
    fs::create_directory(mounted);
    const struct {
        bool linked;
        const char* reason;
    } cases[] = {{false, "cannot write"}, {true, "cannot make room for"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        const std::string link = c.linked ? "/bin/ln KVX.COM KVX.BAK; " : "";
        const std::string script =
            "/usr/bin/unshare -m --propagation private /bin/sh -c '"
            "/bin/mount -t tmpfs -o size=16k tmpfs fs || { echo nomount; exit; }; cd fs; /bin/cp ../seed KVX.COM; " +
            link +
            "/bin/dd if=/dev/zero of=fill bs=1k count=64 2>/dev/null; "
            "\"$0\" 2>../err; echo \"status $?\"; /bin/cp KVX.COM ../after; /bin/ls -A >../names' \"$0\"";
        PtyOptions options = kvxcfg_from_shell(script);
        options.env.emplace_back("TMPDIR", tmpdir().string());
        PtyProgram run(options);
        ASSERT_TRUE(run.wait_for([&] { return run.screen_text().find("nomount") != std::string::npos ||
                                              run.screen_text().find("Select 1 - 5") != std::string::npos; }));
        if (run.screen_text().find("nomount") != std::string::npos) GTEST_SKIP() << "tmpfs cannot be mounted here";
        ASSERT_TRUE(edit_and_save(run));
        ASSERT_TRUE(ends_with_status(run, 3));
        ASSERT_TRUE(run.wait_exit());
        EXPECT_EQ(kvxsample::read_file((dir() / "after").string()), before);
        std::ifstream names_file(dir() / "names");
        std::stringstream names;
        names << names_file.rdbuf();
        EXPECT_EQ(names.str(), c.linked ? "KVX.BAK\nKVX.COM\nfill\n" : "KVX.COM\nfill\n") << "nothing left behind";
        const std::string rescue = rescue_file(tmpdir());
        ASSERT_FALSE(rescue.empty());
        EXPECT_EQ(kvxsample::read_file(rescue), kvxsample::sample_image(saved));
        EXPECT_EQ(errors(), "kvxcfg: " + std::string(c.reason) + " " + (mounted / "KVX.COM").string() +
                                ": No space left on device\n" + kept_line(rescue) + std::string(abnormal_end));
        fs::remove(rescue);
    }
}

// Runs `script` in /bin/sh in a mount namespace of its own ("$0" names
// kvxcfg), in dir(); "skip" on its standard output means the namespace or
// the mount could not be made here.
kvxtest::PipeResult in_mount_namespace(const fs::path& directory, const std::string& script) {
    return kvxtest::run_piped({"/usr/bin/unshare",
                               {"-m", "--propagation", "private", "/bin/sh", "-c", script, KVXCFG_BINARY},
                               directory.string(), {{"PATH", "/usr/bin:/bin"}}});
}

// A KVX.COM mounted on its own, as containers hand out single files: the
// rename over it fails (EBUSY), the save writes it in place.
TEST_F(SaveFaults, FileMountedOnItsOwnIsSavedInPlace) {
    if (::geteuid() != 0) GTEST_SKIP() << "a bind mount needs root";
    kvxsample::write_sample((dir() / "outside.com").string(), sample_before());
    write_sample(kvxsample::SampleContents{});
    const kvxtest::PipeResult result = in_mount_namespace(
        dir(), "/bin/mount --bind outside.com KVX.COM || { echo skip; exit 0; }; "
               "\"$0\" --set 'line=0D 0A 0A'; echo \"status $?\"");
    if (result.out.find("skip") != std::string::npos) GTEST_SKIP() << "no bind mount here: " << result.err;
    EXPECT_NE(result.out.find("status 0"), std::string::npos) << result.out << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(kvxsample::read_file((dir() / "outside.com").string()), image_after());
    EXPECT_EQ(kvx_com(), kvxsample::sample_image()) << "the file under the mount is untouched";
}

// A KVX.COM of 64 MB saved with an address space of 48 MB: the save holds
// only the file's first bytes in memory, by rename and in place alike.
TEST_F(SaveFaults, LongFileIsSavedInLittleMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer needs a large address space";
#endif
    const kvxsample::SampleContents sample = long_sample(64u << 20);
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "in place" : "by rename");
        fs::remove(dir() / "KVX.BAK");
        write_sample(sample);
        if (linked) fs::create_hard_link(kvx_com_path(), dir() / "KVX.BAK");
        const kvxtest::PipeResult result = kvxtest::run_piped(
            {"/bin/sh", {"-c", "ulimit -v 49152 && exec \"$0\" --set 'line=0D 0A 0A'", KVXCFG_BINARY},
             dir().string(), {{"PATH", ""}, {"TMPDIR", tmpdir().string()}}});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(kvx_com(), kvxsample::sample_image(edited(sample)));
    }
}

// Another program writes KVX.COM while kvxcfg runs: its file stays.
TEST_F(SaveFaults, FileChangedDuringTheRunIsNotOverwritten) {
    write_sample(sample_before());
    PtyProgram run(kvxcfg_reporting());
    ASSERT_TRUE(run.wait_for_text("Select 1 - 5")) << run.dump();
    kvxsample::SampleContents other = sample_before();
    other.strings[3] = {'b', 'y', 'e'};
    write_sample(other);
    ASSERT_TRUE(edit_and_save(run));
    ASSERT_TRUE(ends_with_status(run, 3));
    EXPECT_EQ(kvx_com(), kvxsample::sample_image(other));
    const std::string rescue = kvxtest::rescue_file(dir());
    ASSERT_FALSE(rescue.empty());
    EXPECT_EQ(kvxsample::read_file(rescue), image_after());
    EXPECT_EQ(errors(), "kvxcfg: KVX.COM was changed by another program since kvxcfg read it\n" +
                            kept_line(rescue) + std::string(abnormal_end));
}

// While one kvxcfg edits KVX.COM a second one stops before its screens
// open; the first saves as usual.
TEST_F(SaveFaults, SecondRunOnTheSameFileStopsBeforeItsScreens) {
    write_sample(sample_before());
    PtyProgram first(kvxcfg());
    ASSERT_TRUE(first.wait_for_text("Select 1 - 5")) << first.dump();
    PtyProgram second(kvxcfg_reporting());
    ASSERT_TRUE(ends_with_status(second, 3));
    EXPECT_EQ(second.output().find(enter_alternate_screen), std::string::npos) << "the screens never opened";
    EXPECT_EQ(errors(), "kvxcfg: another kvxcfg is editing " + kvx_com_path() + "\n" + std::string(abnormal_end));
    EXPECT_EQ(kvx_com(), kvxsample::sample_image(sample_before()));
    ASSERT_TRUE(edit_and_save(first));
    ASSERT_TRUE(exited_with(first, 0));
    EXPECT_EQ(kvx_com(), image_after());
}

// ---- saves into a disk image that tools and signals get in the way of ---------

constexpr const char* tools_path = "/usr/bin:/bin";

// A floppy image in the test's directory holding the sample as /KVX.COM,
// and `script` standing in for the mtools command `command` on PATH before
// the real ones (which are in /usr/bin).
class ImageSaveFaults : public kvxtest::ScratchRun {
protected:
    void SetUp() override {
        ScratchRun::SetUp();
        image_ = (dir() / "dos.img").string();
        kvxtest::make_floppy(image_);
        kvxtest::put_file(image_, "/KVX.COM", kvxsample::sample_image());
    }
    const std::string& image() const { return image_; }
    std::string tools() const { return (dir() / "tools").string(); }
    void stand_in(const std::string& command, const std::string& script) const {
        fs::create_directories(tools());
        const fs::path path = fs::path(tools()) / command;
        kvxsample::write_file(path.string(), Bytes(script.begin(), script.end()));
        fs::permissions(path, fs::perms::owner_all);
    }
    std::string path_with_tools() const { return tools() + ":" + tools_path; }

    // KVX.COM is in the image, the old file or the one the edit `saved` gives.
    ::testing::AssertionResult kvx_com_present(const Bytes& saved) const {
        const std::vector<std::string> names = kvxtest::list_image(image_);
        if (std::ranges::find(names, "::/KVX.COM") == names.end())
            return ::testing::AssertionFailure() << "no KVX.COM in the image";
        const Bytes now = kvxtest::get_file(image_, "/KVX.COM");
        if (now != kvxsample::sample_image() && now != saved)
            return ::testing::AssertionFailure() << "KVX.COM is neither the old nor the new file";
        return ::testing::AssertionSuccess();
    }

private:
    std::string image_;
};

// Each signal whose default action ends the process, sent by mren itself
// while the full screen saves into the image: the save ends first, the
// signal then ends the run, KVX.COM stands in the image (the new file: the
// save was over before the signal was acted on), and the terminal is given
// back. (SIGXFSZ is left out: during a save it makes a write fail instead.)
class ImageSaveSignals : public ImageSaveFaults, public ::testing::WithParamInterface<int> {};

TEST_P(ImageSaveSignals, ASignalDuringTheRenamesWaitsForTheSave) {
    const int sig = GetParam();
    stand_in("mren", "#!/bin/sh\nif [ ! -e sent ]; then : > sent; kill -" + std::to_string(sig) +
                         " $PPID; fi\nexec /usr/bin/mren \"$@\"\n");
    PtyOptions options = kvxcfg({"-i", image()});
    options.env = {{"PATH", path_with_tools()}};
    PtyProgram run(options);
    ASSERT_TRUE(run.wait_for_text("Select 1 - 5")) << run.dump();
    ASSERT_TRUE(kvxtest::turn_home_cursor_off(run, "n"));
    ASSERT_TRUE(press_until(run, "5", 10, "Update KVX.COM (Y/N)?"));
    run.press("Y");
    const auto status = run.wait_exit();
    ASSERT_TRUE(status) << run.dump();
    EXPECT_TRUE(fs::exists(dir() / "sent")) << "mren never ran";
    const bool fault = sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL;
    if (!fault && sig != SIGHUP) {
        EXPECT_FALSE(status->exited) << "exited with status " << status->code;
        EXPECT_EQ(status->signal, sig) << "the signal itself ends the run, after the save";
    }
    kvxsample::SampleContents saved;
    saved.home_cursor = 0;
    saved.modified = 1;
    EXPECT_TRUE(kvx_com_present(kvxsample::sample_image(saved)));
    EXPECT_EQ(kvxtest::get_file(image(), "/KVX.COM"), kvxsample::sample_image(saved));
    EXPECT_EQ(kvxtest::list_image(image()), (std::vector<std::string>{"::/KVX.COM"}));
    EXPECT_FALSE(run.alternate_screen());
    EXPECT_TRUE(run.cursor_visible());
    const auto modes = run.terminal_modes();
    ASSERT_TRUE(modes);
    EXPECT_EQ(modes->c_lflag, run.initial_modes().c_lflag) << "echo, line editing, signal keys";
}

INSTANTIATE_TEST_SUITE_P(EveryEndingSignal, ImageSaveSignals,
                         ::testing::Values(SIGHUP, SIGTERM, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                                           SIGPROF, SIGXCPU, SIGPIPE, SIGIO, SIGPWR, SIGSYS, SIGTRAP, SIGABRT,
                                           SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGSTKFLT, SIGRTMIN, SIGRTMIN + 5,
                                           SIGRTMAX),
                         [](const ::testing::TestParamInfo<int>& param) { return "signal_" + std::to_string(param.param); });

// mren lies about one of the two renames of a save: it renames and reports
// a failure, or reports success and does nothing. Either way the run ends
// with the reason line, status 3 and the rescue file, and KVX.COM stands in
// the image, old or new, hidden and system as it was; the next run finds it
// and saves.
TEST_F(ImageSaveFaults, AnMrenThatLiesLeavesKvxComInTheImage) {
    const struct {
        const char* what;
        const char* lie;  // the stand-in's body for the lying call
        const char* reason;
    } lies[] = {
        {"renames, reports a failure", "/usr/bin/mren \"$@\"; echo 'mren: no' >&2; exit 1",
         "mren reported a failure renaming "},
        {"reports success, renames nothing", "exit 0", "mren reported renaming "},
    };
    const std::vector<std::string> edit{"--set", "alt-1='x'"};
    for (const auto& lie : lies) {
        for (const int call : {1, 2}) {
            SCOPED_TRACE(std::string(lie.what) + ", rename " + std::to_string(call));
            fs::remove(image());
            kvxtest::make_floppy(image());
            kvxtest::put_file(image(), "/KVX.COM", kvxsample::sample_image());
            kvxtest::tool_output({"mattrib", "-i", image(), "+h", "+s", "::/KVX.COM"});
            fs::remove(dir() / "calls");
            stand_in("mren", std::string("#!/bin/sh\nn=$(($(cat calls 2>/dev/null || echo 0) + 1)); echo $n > calls\n") +
                                 "if [ $n = " + std::to_string(call) + " ]; then " + lie.lie + "; fi\n" +
                                 "exec /usr/bin/mren \"$@\"\n");
            std::vector<std::string> args{"-i", image()};
            args.insert(args.end(), edit.begin(), edit.end());
            const kvxtest::PipeResult run =
                kvxtest::run_piped({KVXCFG_BINARY, args, dir().string(), {{"PATH", path_with_tools()}}});
            write_sample();
            std::vector<std::string> folder{"-f", kvx_com_path()};
            folder.insert(folder.end(), edit.begin(), edit.end());
            ASSERT_EQ(kvxtest::run_piped({KVXCFG_BINARY, folder, dir().string(), {{"PATH", tools_path}}}).status, 0);
            EXPECT_EQ(run.status, 3) << run.err;
            const std::string head = "kvxcfg: cannot write " + image() + "::/KVX.COM: " + lie.reason;
            EXPECT_EQ(run.err.rfind(head, 0), 0u) << run.err;
            const std::string rescue = kvxtest::rescue_file(dir());
            ASSERT_FALSE(rescue.empty()) << run.err;
            EXPECT_EQ(kvxsample::read_file(rescue), kvx_com());
            fs::remove(rescue);
            EXPECT_TRUE(kvx_com_present(kvx_com()));
            const std::string listed = kvxtest::tool_output({"mattrib", "-i", image(), "::/KVX.COM"});
            const std::string letters = listed.substr(0, listed.find("::"));
            EXPECT_NE(letters.find('H'), std::string::npos) << listed;
            EXPECT_NE(letters.find('S'), std::string::npos) << listed;
            const kvxtest::PipeResult next =
                kvxtest::run_piped({KVXCFG_BINARY, args, dir().string(), {{"PATH", tools_path}}});
            EXPECT_EQ(next.status, 0) << next.err;
            EXPECT_EQ(kvxtest::get_file(image(), "/KVX.COM"), kvx_com());
            EXPECT_EQ(kvxtest::list_image(image()), (std::vector<std::string>{"::/KVX.COM"}));
        }
    }
}

}  // namespace
