// KVX.COM: finding it, loading and checking it, and saving it soundly.

#include "core/resident_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/fatal.hpp"
#include "core/settings.hpp"
#include "sample_file.hpp"
#include "support/headless.hpp"
#include "support/save_seam.hpp"

namespace {

using kvxsample::Bytes;
using kvxsample::SampleContents;
using kvxtest::run_status;

constexpr const char* abnormal_end = "Abnormal program termination\r\n";
constexpr uid_t nobody = 65534;

// In a child: give up root, so that permissions bind as for any user.
void drop_root() {
    if (::geteuid() == 0 && (::setgid(nobody) != 0 || ::setuid(nobody) != 0)) ::_exit(99);
}

std::set<std::string> names_in(const std::string& directory) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.insert(entry.path().filename().string());
    return names;
}

std::set<std::string> temp_names(const std::string& directory) {
    std::set<std::string> names;
    for (const std::string& name : names_in(directory))
        if (name.rfind(".KVX.COM", 0) == 0) names.insert(name);
    return names;
}

// The rescue files (KVX.COM.kvxcfg-XXXXXX) in `directory`.
std::vector<std::string> rescue_files(const std::string& directory) {
    std::vector<std::string> paths;
    for (const std::string& name : names_in(directory))
        if (name.rfind("KVX.COM.kvxcfg-", 0) == 0 && name.size() == 21) paths.push_back(directory + "/" + name);
    return paths;
}

ino_t inode_of(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

class ResidentFileTest : public kvxtest::Headless {
protected:
    void SetUp() override {
        Headless::SetUp();
        std::string pattern = "/tmp/kvxcfg-file-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        ::chmod(dir.c_str(), 0755);  // children that give up root still reach it
        std::string tmp_pattern = "/tmp/kvxcfg-tmpdir-XXXXXX";
        ASSERT_NE(::mkdtemp(tmp_pattern.data()), nullptr);
        tmpdir = tmp_pattern;
        ::chmod(tmpdir.c_str(), 0777);
        old_cwd = std::filesystem::current_path();
        if (const char* p = std::getenv("PATH")) old_path = p;
        if (const char* t = std::getenv("TMPDIR")) old_tmpdir = t;
        ::setenv("TMPDIR", tmpdir.c_str(), 1);
    }
    void TearDown() override {
        std::filesystem::current_path(old_cwd);
        if (old_path) ::setenv("PATH", old_path->c_str(), 1); else ::unsetenv("PATH");
        if (old_tmpdir) ::setenv("TMPDIR", old_tmpdir->c_str(), 1); else ::unsetenv("TMPDIR");
        std::error_code ignored;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir, ignored))
            if (entry.is_directory() && !entry.is_symlink()) ::chmod(entry.path().c_str(), 0755);
        std::filesystem::remove_all(dir, ignored);
        std::filesystem::remove_all(tmpdir, ignored);
        Headless::TearDown();
    }

    std::string make_dir(const std::string& name) {
        const std::string path = dir + "/" + name;
        std::filesystem::create_directories(path);
        return path;
    }
    std::string write(const std::string& name, const Bytes& bytes) {
        const std::string path = dir + "/" + name;
        kvxsample::write_file(path, bytes);
        return path;
    }

    // Loads `path`; the status the run ended with.
    int load(const std::string& path) {
        return run_status([&] { app::end_on_fault(core::load_resident_file(in_folder(path), settings)); });
    }
    // Saves as the update question does, with `trial` making steps fail; the
    // status the run ends with.
    int save(const std::string& path, std::uint8_t modified = core::modified_by_update,
             const kvxtest::SaveTrial& trial = {}) {
        const kvxtest::ScopedSaveTrial scoped(trial);
        return run_status([&] { app::end_on_fault(core::save_resident_file(in_folder(path), settings, modified)); });
    }
    // As the update question does, with the steps a test makes fail.
    void save_in_this_process(const std::string& path, const kvxtest::SaveTrial& trial = {}) {
        const kvxtest::ScopedSaveTrial scoped(trial);
        app::end_on_fault(core::save_resident_file(in_folder(path), settings, core::modified_by_update));
    }
    static core::ResidentPlace in_folder(const std::string& path) { return {path, std::nullopt}; }
    // The path KVX.COM is found under; empty when it is found nowhere.
    static std::string located() {
        core::ResidentPlace place;
        return core::locate_resident_file(place) ? std::string() : place.file;
    }

    // Replaces the strings in memory as an edit would: slot lengths, strings_end, area.
    void set_strings(const std::array<Bytes, core::slot_count>& strings) {
        area.fill(0xEE);
        std::size_t at = 0;
        for (std::size_t slot = 0; slot < core::slot_count; ++slot) {
            header.slot_lengths[slot] = static_cast<std::uint8_t>(strings[slot].size());
            std::copy(strings[slot].begin(), strings[slot].end(), area.begin() + static_cast<std::ptrdiff_t>(at));
            at += strings[slot].size();
        }
        header.strings_end = static_cast<std::uint16_t>(header.strings_start + at);
    }

    // What the in-place save of header and area leaves in a file of `image`.
    Bytes saved_image(Bytes image) const {
        core::ResidentHeader saved = header;
        saved.modified = core::modified_by_update;
        const core::HeaderBytes bytes = core::encode_header(saved);
        std::copy(bytes.begin(), bytes.end(), image.begin());
        const std::size_t offset = header.strings_start - core::load_offset;
        const std::size_t length = core::area_length(header);
        if (length > 0 && image.size() < offset + length) image.resize(offset + length);
        std::copy_n(area.begin(), length, image.begin() + static_cast<std::ptrdiff_t>(offset));
        return image;
    }

    // Runs `call` in a child process (after `prepare` there) and returns the
    // status it ends the run with, its standard error in `errors`; -1 if the
    // child dies or takes over 30 seconds.
    int status_in_child(const std::function<void()>& prepare, const std::function<void()>& call) {
        int pipe_fds[2];
        if (::pipe(pipe_fds) != 0) return -1;
        errors.clear();
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(pipe_fds[0]);
            prepare();
            const int status = run_status(call);
            if (::write(pipe_fds[1], errors.data(), errors.size()) < 0) ::_exit(97);
            ::_exit(status);
        }
        ::close(pipe_fds[1]);
        errors.clear();
        char buffer[4096];
        for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) errors.append(buffer, static_cast<std::size_t>(n));
        ::close(pipe_fds[0]);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        int wstatus = 0;
        while (::waitpid(pid, &wstatus, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &wstatus, 0);
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    }

    // After a failed save: KVX.COM at `path` still holds `image`, nothing but
    // KVX.COM and one rescue file is beside it (or in TMPDIR), the rescue file
    // (mode 0600) holds `rescued`, and standard error gives `reason`, then
    // where the rescue file is, then the termination.
    void expect_rescued(const std::string& path, const Bytes& image, const Bytes& rescued,
                        const std::string& reason) {
        EXPECT_EQ(kvxsample::read_file(path), image);
        const std::string beside = std::filesystem::path(path).parent_path().string();
        std::vector<std::string> found = rescue_files(beside);
        const std::vector<std::string> in_tmpdir = rescue_files(tmpdir);
        found.insert(found.end(), in_tmpdir.begin(), in_tmpdir.end());
        EXPECT_EQ(temp_names(beside), std::set<std::string>{}) << "a temporary file left behind";
        ASSERT_EQ(found.size(), 1u) << errors;
        EXPECT_EQ(kvxsample::read_file(found[0]), rescued);
        struct stat st{};
        ASSERT_EQ(::stat(found[0].c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(errors, reason + "kvxcfg: your changes are kept in " + found[0] +
                              "; copy it over KVX.COM to apply them\n" + abnormal_end);
        ::unlink(found[0].c_str());
    }

    std::string dir;
    std::string tmpdir;  // TMPDIR of the tests
    std::filesystem::path old_cwd;
    std::optional<std::string> old_path, old_tmpdir;
    core::Settings settings;
    core::ResidentHeader& header = settings.header;
    core::StringArea& area = settings.area;
};

// ---- header ----------------------------------------------------------------

TEST(ResidentHeader, DecodesTheLayoutAndEncodesItBack) {
    SampleContents sample;
    sample.entry_bytes = {0xE9, 0x12, 0x34};
    sample.modified = 1;
    sample.strings[0] = {0x1B, 0x40, 0x0D};
    sample.cursor_end_line = 13;
    sample.cursor_start_line = 12;
    sample.screen_buffer_size = 0x7ABC;  // the word at the odd offset 29
    sample.auto_exit = 0;
    const Bytes image = kvxsample::sample_image(sample);
    const std::span<const std::uint8_t, core::header_size> bytes(image.data(), core::header_size);
    const core::ResidentHeader h = core::decode_header(bytes);

    EXPECT_EQ(h.entry_bytes, (std::array<std::uint8_t, 3>{0xE9, 0x12, 0x34}));
    EXPECT_EQ(h.strings_start, 256 + 32 + 480);
    EXPECT_EQ(h.strings_end, 256 + 32 + 480 + 5);
    EXPECT_EQ(h.version_minor, 1);
    EXPECT_EQ(h.version_major, 2);
    EXPECT_EQ(h.modified, 1);
    EXPECT_EQ(h.slot_lengths, (core::SlotLengths{3, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(h.keypad5_down, 1);
    EXPECT_EQ(h.home_cursor, 1);
    EXPECT_EQ(h.set_cursor_shape, 1);
    EXPECT_EQ(h.cursor_end_line, 13);
    EXPECT_EQ(h.cursor_start_line, 12);
    EXPECT_EQ(h.allow_help, 1);
    EXPECT_EQ(h.screen_buffer_size, 0x7ABC);
    EXPECT_EQ(h.auto_exit, 0);

    const core::HeaderBytes again = core::encode_header(h);
    EXPECT_TRUE(std::equal(again.begin(), again.end(), image.begin()));
}

TEST(ResidentHeader, EveryByteComesBackFromEncode) {
    core::HeaderBytes bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(0xFF - i * 7);
    EXPECT_EQ(core::encode_header(core::decode_header(bytes)), bytes);
}

// ---- locating --------------------------------------------------------------

TEST_F(ResidentFileTest, CurrentDirectoryComesBeforePath) {
    const std::string here = make_dir("here"), on_path = make_dir("bin");
    kvxsample::write_sample(here + "/KVX.COM");
    kvxsample::write_sample(on_path + "/KVX.COM");
    std::filesystem::current_path(here);
    ::setenv("PATH", on_path.c_str(), 1);
    EXPECT_EQ(located(), here + "/KVX.COM");
}

TEST_F(ResidentFileTest, PathEntriesAreSearchedInOrder) {
    const std::string here = make_dir("here");
    make_dir("here/rel");
    const std::string first = make_dir("first"), second = make_dir("second"), third = make_dir("third");
    kvxsample::write_sample(second + "/KVX.COM");
    kvxsample::write_sample(third + "/KVX.COM");
    kvxsample::write_sample(here + "/rel/kvx.com");
    std::filesystem::current_path(here);
    const struct {
        std::string path_variable;
        std::string found;
    } cases[] = {
        {first + ":" + second + ":" + third, second + "/KVX.COM"},
        {":" + first + "::" + third, third + "/KVX.COM"},  // empty entries: the current directory
        {first + ":rel:" + second, here + "/rel/kvx.com"},  // relative to the current directory
        {"./rel", here + "/rel/kvx.com"},
    };
    for (const auto& c : cases) {
        ::setenv("PATH", c.path_variable.c_str(), 1);
        EXPECT_EQ(located(), c.found) << "PATH=" << c.path_variable;
    }
}

TEST_F(ResidentFileTest, NameIsFoundInAnyCaseExactNameFirst) {
    const std::string a = make_dir("a"), b = make_dir("b");
    kvxsample::write_sample(a + "/kvx.com");
    kvxsample::write_sample(b + "/Kvx.Com");
    kvxsample::write_sample(b + "/KVX.COM");
    ::setenv("PATH", "", 1);
    std::filesystem::current_path(a);
    EXPECT_EQ(located(), a + "/kvx.com");
    std::filesystem::current_path(b);
    EXPECT_EQ(located(), b + "/KVX.COM");
}

TEST_F(ResidentFileTest, ReadOnlyAndUnreadableFilesCountWhenLocating) {
    const std::string a = make_dir("a");
    const std::string path = a + "/KVX.COM";
    kvxsample::write_sample(path);
    ::chmod(path.c_str(), 0);
    std::filesystem::current_path(dir);
    ::setenv("PATH", a.c_str(), 1);
    EXPECT_EQ(located(), path);
}

TEST_F(ResidentFileTest, MissingFileEndsTheRunWithItsMessage) {
    const std::string empty = make_dir("empty");
    std::filesystem::current_path(empty);
    for (const char* path_variable : {"", "/nonexistent:relative::"}) {
        output.clear();
        errors.clear();
        ::setenv("PATH", path_variable, 1);
        EXPECT_EQ(run_status([] {
            core::ResidentPlace place;
            app::end_on_fault(core::locate_resident_file(place));
        }), app::exit_abnormal);
        EXPECT_EQ(output, "Cannot find KVX.COM.  Access to this file is required.\n");
        EXPECT_EQ(errors, abnormal_end);
    }
}

// ---- loading ---------------------------------------------------------------

TEST_F(ResidentFileTest, LoadsHeaderAndStrings) {
    SampleContents sample;
    sample.strings[2] = {0x0C};
    sample.strings[12] = {0x1B, 0x45};
    sample.trailing = Bytes(100, 0x90);
    const std::string path = write("KVX.COM", kvxsample::sample_image(sample));
    ASSERT_EQ(load(path), 0);
    EXPECT_EQ(output, "");
    EXPECT_EQ(header.slot_lengths, (core::SlotLengths{2, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}));
    const core::StringArea expected_area{0x0D, 0x0A, 0x0D, 0x0A, 0x0C, 0x1B, 0x45};  // the rest zero
    EXPECT_EQ(area, expected_area);
}

TEST_F(ResidentFileTest, ShortFileIsReadAsFarAsItGoes) {
    SampleContents sample;
    sample.filler_size = 0;  // the area right behind the header: strings_start 288
    sample.strings[3] = {1, 2, 3, 4, 5, 6};
    Bytes image = kvxsample::sample_image(sample);
    image.resize(image.size() - 4);
    ASSERT_EQ(load(write("KVX.COM", image)), 0);
    EXPECT_EQ(header.strings_start, 288);
    const core::StringArea expected_area{0x0D, 0x0A, 0x0D, 0x0A, 1, 2};
    EXPECT_EQ(area, expected_area);
}

// Each refused file, through the file and through the image core alike.
TEST_F(ResidentFileTest, RefusesIncompatibleAndDamagedFiles) {
    const auto spec_with = [](const std::function<void(SampleContents&)>& change) {
        SampleContents sample;
        change(sample);
        return kvxsample::sample_image(sample);
    };
    const auto first_bytes = [](std::size_t count) {
        Bytes image = kvxsample::sample_image();
        image.resize(count);
        return image;
    };
    const std::string damaged = "KVX.COM is damaged: ";
    const std::string incompatible = "Incompatible versions of KVXCFG and KVX.";
    // The row the run ends with, and the reason given on standard error after
    // the file's name (for damage: the row's own words).
    const struct {
        const char* what;
        Bytes image;
        core::LoadFault fault;
        std::string message;
        std::string reason;
    } cases[] = {
        {"major 1", spec_with([](SampleContents& s) { s.version_major = 1; }), core::LoadFault::incompatible_version,
         incompatible, "version bytes 1.1, this program edits 2.1"},
        {"minor 0", spec_with([](SampleContents& s) { s.version_minor = 0; }), core::LoadFault::incompatible_version,
         incompatible, "version bytes 2.0, this program edits 2.1"},
        {"version before damage", spec_with([](SampleContents& s) { s.version_major = 3; s.strings_end = 0; }),
         core::LoadFault::incompatible_version, incompatible, "version bytes 3.1, this program edits 2.1"},
        {"empty file", {}, core::LoadFault::incompatible_version, incompatible, "0 bytes, too short for the header"},
        {"10-byte file", first_bytes(10), core::LoadFault::short_header,
         damaged + "the file is shorter than its 32-byte header.", "10 bytes, too short for the header"},
        {"start wraps below 256", spec_with([](SampleContents& s) { s.strings_start = 100; s.strings_end = 104; }),
         core::LoadFault::area_before_file, damaged + "its string area would begin before the start of the file.", ""},
        {"start inside header", spec_with([](SampleContents& s) { s.strings_start = 287; s.strings_end = 291; }),
         core::LoadFault::area_in_header, damaged + "its string area would begin inside its 32-byte header.", ""},
        {"end below start", spec_with([](SampleContents& s) { s.strings_end = 767; }), core::LoadFault::area_reversed,
         damaged + "its string area ends before it begins.", ""},
        {"area too long", spec_with([](SampleContents& s) { s.strings_end = 768 + 1041; }),
         core::LoadFault::area_too_long, damaged + "its string area of 1041 bytes is longer than 1040 bytes.", ""},
        {"slot over 79", spec_with([](SampleContents& s) { s.strings[5] = Bytes(80, 'x'); }),
         core::LoadFault::slot_too_long, damaged + "its ALT-3 string is 80 bytes long, more than 79.", ""},
        {"lengths do not add up",
         spec_with([](SampleContents& s) { s.slot_lengths = core::SlotLengths{2, 3}; }),
         core::LoadFault::lengths_mismatch, damaged + "its string lengths add up to 5 bytes, but its string area holds 4.",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        output.clear();
        errors.clear();
        const std::string path = write("KVX.COM", c.image);
        EXPECT_EQ(load(path), app::exit_abnormal);
        EXPECT_EQ(output, c.message + "\n");
        const std::string reason =
            c.reason.empty() ? c.message.substr(damaged.size(), c.message.size() - damaged.size() - 1) : c.reason;
        EXPECT_EQ(errors, "kvxcfg: " + path + ": " + reason + "\n" + abnormal_end);

        core::ResidentHeader h;
        core::StringArea a{};
        EXPECT_EQ(core::decode_resident(c.image, h, a).fault, c.fault);
    }
}

TEST_F(ResidentFileTest, RefusesWhatIsNotARegularFile) {
    // A FIFO must be refused, not waited on: should the load block, the alarm ends the test.
    const std::string fifo = dir + "/fifo/KVX.COM";
    make_dir("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // Each named as given: a directory given with -f is not called KVX.COM.
    const struct {
        std::string path;
        const char* kind;
    } cases[] = {
        {make_dir("directory/KVX.COM"), "a directory"},
        {make_dir("dosfolder"), "a directory"},
        {fifo, "a FIFO"},
        {"/dev/null", "a character device"},
    };
    ::alarm(20);
    for (const auto& c : cases) {
        output.clear();
        errors.clear();
        EXPECT_EQ(load(c.path), app::exit_abnormal) << c.path;
        EXPECT_EQ(output, "");
        EXPECT_EQ(errors, "kvxcfg: " + c.path + " is " + c.kind + ", not a regular file\n" + abnormal_end);
    }
    ::alarm(0);
}

TEST_F(ResidentFileTest, DirectoryNamedKvxComIsFoundThenRefused) {
    make_dir("KVX.COM");
    std::filesystem::current_path(dir);
    const std::string path = located();
    EXPECT_EQ(load(path), app::exit_abnormal);
    EXPECT_EQ(errors, "kvxcfg: " + path + " is a directory, not a regular file\n" + abnormal_end);
}

TEST_F(ResidentFileTest, FileThatCannotBeOpenedEndsTheRunWithTheSystemsReason) {
    EXPECT_EQ(load(dir + "/none/KVX.COM"), app::exit_abnormal);
    EXPECT_EQ(output, "");
    EXPECT_EQ(errors, "kvxcfg: cannot open " + dir + "/none/KVX.COM: No such file or directory\n" +
                          std::string(abnormal_end));
}

// ---- saving ----------------------------------------------------------------

TEST_F(ResidentFileTest, SaveAfterShrinkingKeepsTheBytesBehindTheArea) {
    SampleContents sample;
    sample.strings[3] = Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    sample.trailing = Bytes{0xAA, 0xBB, 0xCC};
    const Bytes old_image = kvxsample::sample_image(sample);
    const std::string path = write("KVX.COM", old_image);
    ASSERT_EQ(load(path), 0);

    auto strings = kvxsample::default_strings();
    strings[1] = {0x0A};
    strings[3] = {7, 7};
    set_strings(strings);
    ASSERT_EQ(save(path), 0);

    const Bytes saved = kvxsample::read_file(path);
    EXPECT_EQ(saved.size(), old_image.size());
    EXPECT_EQ(saved, saved_image(old_image));
    const std::size_t area_at = kvxsample::area_offset(sample);
    EXPECT_EQ(Bytes(saved.begin() + static_cast<std::ptrdiff_t>(area_at), saved.end()),
              (Bytes{0x0D, 0x0A, 0x0A, 7, 7, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xAA, 0xBB, 0xCC}));
    EXPECT_EQ(saved[5] | saved[6] << 8, 768 + 5);  // strings_end
    EXPECT_EQ(names_in(dir), std::set<std::string>{"KVX.COM"});
}

TEST_F(ResidentFileTest, SaveAfterGrowingPastTheEndExtendsTheFile) {
    const Bytes old_image = kvxsample::sample_image();
    const std::string path = write("KVX.COM", old_image);
    ASSERT_EQ(load(path), 0);
    auto strings = kvxsample::default_strings();
    strings[12] = Bytes(79, 'z');
    strings[4] = Bytes(40, 'y');
    set_strings(strings);
    ASSERT_EQ(save(path), 0);

    const Bytes saved = kvxsample::read_file(path);
    EXPECT_EQ(saved.size(), header.strings_end - 256u);
    EXPECT_EQ(saved, saved_image(old_image));
    // entry_bytes, strings_start and the version bytes as they were read.
    EXPECT_EQ(Bytes(saved.begin(), saved.begin() + 5), Bytes(old_image.begin(), old_image.begin() + 5));
    EXPECT_EQ(Bytes(saved.begin() + 7, saved.begin() + 9), (Bytes{1, 2}));
}

TEST_F(ResidentFileTest, SaveOfAnEmptyAreaLeavesTheRestOfTheFile) {
    SampleContents sample;
    sample.trailing = Bytes{0x55, 0x66};
    const Bytes old_image = kvxsample::sample_image(sample);
    const std::string path = write("KVX.COM", old_image);
    ASSERT_EQ(load(path), 0);
    set_strings({});
    ASSERT_EQ(save(path), 0);
    const Bytes saved = kvxsample::read_file(path);
    EXPECT_EQ(saved.size(), old_image.size());
    EXPECT_TRUE(std::equal(saved.begin() + 32, saved.end(), old_image.begin() + 32));
    EXPECT_EQ(saved[5] | saved[6] << 8, 768);
}

TEST_F(ResidentFileTest, ModifiedByteIsTheWriteFlagOfTheSave) {
    const std::string path = write("KVX.COM", kvxsample::sample_image());
    for (const std::uint16_t flag : {std::uint16_t{0x0100}, std::uint16_t{0x0001}, std::uint16_t{0x0000}}) {
        ASSERT_EQ(load(path), 0);
        ASSERT_EQ(save(path, static_cast<std::uint8_t>(flag)), 0);
        EXPECT_EQ(header.modified, flag & 0xFF);
        EXPECT_EQ(kvxsample::read_file(path)[9], flag & 0xFF) << "modified " << flag;
    }
}

TEST_F(ResidentFileTest, SaveKeepsModeAndReplacesTheTargetOfALink) {
    const std::string real = make_dir("real");
    const std::string target = real + "/KVX.COM", link = dir + "/KVX.COM";
    const Bytes old_image = kvxsample::sample_image();
    kvxsample::write_file(target, old_image);
    ::chmod(target.c_str(), 0640);
    ASSERT_EQ(::symlink("real/KVX.COM", link.c_str()), 0);
    ASSERT_EQ(load(link), 0);
    set_strings({});
    ASSERT_EQ(save(link), 0);

    struct stat st{};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(kvxsample::read_file(target), saved_image(old_image));
    EXPECT_EQ(names_in(real), std::set<std::string>{"KVX.COM"});
}

// ---- failed saves ----------------------------------------------------------

// Strings longer than the sample's, so that the file grows.
std::array<Bytes, core::slot_count> grown_strings() {
    auto strings = kvxsample::default_strings();
    strings[0] = Bytes(50, 'q');
    return strings;
}

// A KVX.COM of 100,000 bytes: code behind the area that no load reads.
Bytes long_image() {
    SampleContents sample;
    sample.trailing.resize(100'000 - kvxsample::sample_image().size());
    for (std::size_t i = 0; i < sample.trailing.size(); ++i) sample.trailing[i] = static_cast<std::uint8_t>(i * 31 + i / 251);
    return kvxsample::sample_image(sample);
}

// A file without any write permission bit is read-only for every user, root
// included; for an ordinary user the open itself is refused.
TEST_F(ResidentFileTest, ReadOnlyFileIsLeftAsItWasAndTheChangesAreRescued) {
    const Bytes old_image = kvxsample::sample_image();
    const std::string path = write("KVX.COM", old_image);
    ::chmod(path.c_str(), 0444);
    for (const bool as_nobody : {false, true}) {
        if (as_nobody && ::geteuid() != 0) continue;  // an ordinary user already ran the first case
        SCOPED_TRACE(as_nobody ? "as an ordinary user" : "as this user");
        errors.clear();
        ASSERT_EQ(load(path), 0);
        set_strings(grown_strings());
        const int status = as_nobody ? status_in_child(drop_root, [&] { save_in_this_process(path); }) : save(path);
        EXPECT_EQ(status, app::exit_abnormal);
        EXPECT_EQ(output, "");
        expect_rescued(path, old_image, saved_image(old_image),
                       "kvxcfg: " + path + " is read-only (no write permission)\n");
    }
}

// Every step of the save that can fail, made to fail, on either way of
// writing (a second link makes it write in place): the file stays as it
// was, the reason names the step, and the new contents are in the rescue file.
TEST_F(ResidentFileTest, FailureAtAnyStepLeavesTheFileAsItWas) {
    using core::SaveStep;
    const struct {
        SaveStep step;
        bool in_place;
        const char* what;
    } cases[] = {
        {SaveStep::open, false, "cannot open"},
        {SaveStep::read, false, "cannot read"},
        {SaveStep::create_temp, false, "cannot create a new file beside"},
        {SaveStep::write_temp, false, "cannot write"},
        {SaveStep::sync, false, "cannot write"},
        {SaveStep::permissions, false, "cannot give the new file the mode of"},
        {SaveStep::link, false, "cannot name the new file beside"},
        {SaveStep::close, false, "cannot write"},
        {SaveStep::rename, false, "cannot replace"},
        {SaveStep::read, true, "cannot read"},
        {SaveStep::allocate, true, "cannot make room for"},
        {SaveStep::write_in_place, true, "cannot write"},
        {SaveStep::sync, true, "cannot write"},  // after the write: the old bytes go back
    };
    const std::string path = dir + "/KVX.COM";
    const std::string twin = dir + "/OTHER.COM";
    // A file longer than the part the load reads: the rescue file holds all of it.
    for (const Bytes& old_image : {kvxsample::sample_image(), long_image()})
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + (c.in_place ? ", in place" : ", by rename") + ", " +
                     std::to_string(old_image.size()) + " bytes");
        ::unlink(twin.c_str());
        write("KVX.COM", old_image);
        if (c.in_place) {
            ASSERT_EQ(::link(path.c_str(), twin.c_str()), 0);
        }
        errors.clear();
        ASSERT_EQ(load(path), 0);
        set_strings(grown_strings());
        EXPECT_EQ(save(path, core::modified_by_update, {.refused = c.step}), app::exit_abnormal);
        expect_rescued(path, old_image, saved_image(old_image),
                       "kvxcfg: " + std::string(c.what) + " " + path + ": Input/output error\n");
        if (c.in_place) {
            EXPECT_EQ(kvxsample::read_file(twin), old_image);
        }
    }
}

// A file mounted on its own (as containers hand out files) refuses the
// rename with EBUSY, one whose name leads to another file system with
// EXDEV: the save then writes it in place.
TEST_F(ResidentFileTest, RenameRefusedForTheFileAloneFallsBackToWritingInPlace) {
    for (const int error : {EBUSY, EXDEV}) {
        SCOPED_TRACE(std::strerror(error));
        const Bytes old_image = long_image();
        const std::string path = write("KVX.COM", old_image);
        const ino_t inode = inode_of(path);
        errors.clear();
        ASSERT_EQ(load(path), 0);
        set_strings(grown_strings());
        EXPECT_EQ(save(path, core::modified_by_update, {.refused = core::SaveStep::rename, .error = error}), 0) << errors;
        EXPECT_EQ(kvxsample::read_file(path), saved_image(old_image));
        EXPECT_EQ(inode_of(path), inode);
        EXPECT_EQ(temp_names(dir), std::set<std::string>{});
        EXPECT_EQ(errors, "");
    }
}

// Memory that runs out in the middle of a save, by rename or in place: a
// failed save like any other, the file as it was and the changes rescued.
TEST_F(ResidentFileTest, RunningOutOfMemoryIsAFailedSave) {
    const std::string path = dir + "/KVX.COM", twin = dir + "/OTHER.COM";
    for (const core::SaveStep step : {core::SaveStep::write_temp, core::SaveStep::write_in_place}) {
        const bool in_place = step == core::SaveStep::write_in_place;
        SCOPED_TRACE(in_place ? "in place" : "by rename");
        ::unlink(twin.c_str());
        const Bytes old_image = long_image();
        write("KVX.COM", old_image);
        if (in_place) {
            ASSERT_EQ(::link(path.c_str(), twin.c_str()), 0);
        }
        errors.clear();
        ASSERT_EQ(load(path), 0);
        set_strings(grown_strings());
        EXPECT_EQ(save(path, core::modified_by_update, {.out_of_memory = step}), app::exit_abnormal);
        expect_rescued(path, old_image, saved_image(old_image),
                       "kvxcfg: cannot write " + path + ": Cannot allocate memory\n");
    }
}

TEST_F(ResidentFileTest, HeaderTheLoadWouldRefuseIsNeverWritten) {
    const Bytes old_image = kvxsample::sample_image();
    const std::string path = write("KVX.COM", old_image);
    ASSERT_EQ(load(path), 0);
    header.strings_end = static_cast<std::uint16_t>(header.strings_start + 2000);
    EXPECT_EQ(save(path), app::exit_abnormal);
    EXPECT_EQ(kvxsample::read_file(path), old_image);
}

// A KVX.COM whose area stands near the top of the 64 KB loads, but strings
// that reach address 65536 cannot be saved: the run ends with its own reason
// and nothing more, and the file stays as it was.
TEST_F(ResidentFileTest, StringsThatReachTheTopOfTheProgramAreRefusedWithTheirReason) {
    kvxsample::SampleContents sample;
    sample.filler_size = 0xFFFA - 256 - 32;  // strings_start 0xFFFA, area of 4 bytes
    const Bytes old_image = kvxsample::sample_image(sample);
    const std::string path = write("KVX.COM", old_image);
    for (const std::size_t endp : {2u, 3u}) {  // strings_end 65536, then 65537
        SCOPED_TRACE(endp);
        output.clear();
        errors.clear();
        ASSERT_EQ(load(path), 0);
        core::splice_slot(core::StringSlot::endp, header, area, core::counted_string(Bytes(endp, 1)));
        EXPECT_EQ(save(path), app::exit_abnormal);
        EXPECT_EQ(output, "KVX.COM has no room for these printer strings: they would run past the end of its 64 KB.\n");
        EXPECT_EQ(errors, abnormal_end);
        EXPECT_EQ(kvxsample::read_file(path), old_image);
        EXPECT_EQ(names_in(dir), std::set<std::string>{"KVX.COM"});
    }
}

// A user who may write KVX.COM but not create files beside it (root is made
// an ordinary user for this, since permissions do not bind root; the file is
// that user's, so only the directory stops a rename).
TEST_F(ResidentFileTest, FileInADirectoryThatCannotBeWrittenIsWrittenInPlace) {
    const std::string locked = make_dir("locked");
    const std::string path = locked + "/KVX.COM";
    const Bytes old_image = kvxsample::sample_image();
    for (const std::optional<core::SaveStep> fail : {std::optional<core::SaveStep>(), std::optional(core::SaveStep::sync)}) {
        SCOPED_TRACE(fail ? "failing" : "succeeding");
        ::chmod(locked.c_str(), 0755);
        kvxsample::write_file(path, old_image);
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(path.c_str(), nobody, nobody), 0);
        }
        ::chmod(locked.c_str(), 0555);
        const ino_t inode = inode_of(path);
        ASSERT_EQ(load(path), 0);
        set_strings(grown_strings());
        const int status = status_in_child(drop_root, [&] { save_in_this_process(path, {.refused = fail}); });
        EXPECT_EQ(inode_of(path), inode);
        if (!fail) {
            EXPECT_EQ(status, 0) << errors;
            EXPECT_EQ(kvxsample::read_file(path), saved_image(old_image));
            EXPECT_EQ(names_in(locked), std::set<std::string>{"KVX.COM"});
        } else {
            EXPECT_EQ(status, app::exit_abnormal);
            expect_rescued(path, old_image, saved_image(old_image),
                           "kvxcfg: cannot write " + path + ": Input/output error\n");
        }
    }
}

// A second link, or extended attributes (ACLs are some), would be lost by a
// rename: the file is written in place and keeps them.
TEST_F(ResidentFileTest, FileWithLinksOrAttributesKeepsThemThroughTheSave) {
    const Bytes old_image = kvxsample::sample_image();
    for (const bool linked : {true, false}) {
        SCOPED_TRACE(linked ? "a second link" : "an extended attribute");
        const std::string path = write("KVX.COM", old_image), twin = dir + "/OTHER.COM";
        ::unlink(twin.c_str());
        if (linked) {
            ASSERT_EQ(::link(path.c_str(), twin.c_str()), 0);
        } else if (::setxattr(path.c_str(), "user.kvxcfg", "kept", 4, 0) != 0) {
            continue;  // a file system without user attributes: the link case stands for both
        }
        const ino_t inode = inode_of(path);
        ASSERT_EQ(load(path), 0);
        set_strings(grown_strings());
        ASSERT_EQ(save(path), 0) << errors;
        EXPECT_EQ(inode_of(path), inode);
        EXPECT_EQ(kvxsample::read_file(path), saved_image(old_image));
        if (linked) {
            EXPECT_EQ(kvxsample::read_file(twin), saved_image(old_image));
        } else {
            char value[8] = {};
            EXPECT_EQ(::getxattr(path.c_str(), "user.kvxcfg", value, sizeof value), 4);
            EXPECT_EQ(std::string(value), "kept");
        }
        EXPECT_TRUE(temp_names(dir).empty());
    }
}

// Only a privileged user may give a file away, so a rename by an ordinary
// user who may write another's KVX.COM would change its owner: written in
// place, it keeps it, in a sticky directory too (where a rename is refused).
TEST_F(ResidentFileTest, FileOfAnotherOwnerKeepsItsOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs a second user: run as root";
    const std::string shared = make_dir("shared");
    const std::string path = shared + "/KVX.COM";
    const Bytes old_image = kvxsample::sample_image();
    for (const mode_t mode : {mode_t{0777}, mode_t{01777}}) {
        SCOPED_TRACE(mode);
        ::chmod(shared.c_str(), mode);
        ::unlink(path.c_str());
        kvxsample::write_file(path, old_image);
        ::chmod(path.c_str(), 0666);  // owned by root, writable by anyone
        const ino_t inode = inode_of(path);
        ASSERT_EQ(load(path), 0);
        set_strings(grown_strings());
        EXPECT_EQ(status_in_child(drop_root, [&] { save_in_this_process(path); }), 0) << errors;
        struct stat st{};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_ino, inode);
        EXPECT_EQ(kvxsample::read_file(path), saved_image(old_image));
        EXPECT_EQ(names_in(shared), std::set<std::string>{"KVX.COM"});
    }
}

// Another program (or another kvxcfg) saved KVX.COM after the load: its
// contents stay, and this run's changes go to the rescue file.
TEST_F(ResidentFileTest, FileChangedSinceTheLoadIsNotOverwritten) {
    const Bytes old_image = kvxsample::sample_image();
    Bytes other = old_image;
    other[40] ^= 0xFF;
    Bytes longer = old_image;
    longer.push_back(0x42);
    const struct {
        const char* what;
        const Bytes& bytes;  // what the other program leaves
        bool old_time;       // with the old modification time put back
    } cases[] = {
        {"a byte changed, the time put back", other, true},
        {"a byte appended", longer, false},
        {"the same bytes written again", old_image, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = write("KVX.COM", old_image);
        const timespec old_times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old_times, 0), 0);
        errors.clear();
        ASSERT_EQ(load(path), 0);
        set_strings(grown_strings());
        kvxsample::write_file(path, c.bytes);
        if (c.old_time) {
            ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old_times, 0), 0);
        }
        EXPECT_EQ(save(path), app::exit_abnormal);
        expect_rescued(path, c.bytes, saved_image(old_image),
                       "kvxcfg: KVX.COM was changed by another program since kvxcfg read it\n");
    }
}

TEST_F(ResidentFileTest, SecondClaimIsRefusedWhileTheFirstHoldsTheLock) {
    const std::string path = write("KVX.COM", kvxsample::sample_image());
    core::Fd first, second;
    ASSERT_FALSE(core::claim_resident_file(path, first));
    const std::optional<core::Fault> fault = core::claim_resident_file(path, second);
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->kind, core::FaultKind::resident_locked);
    ASSERT_EQ(fault->lines.size(), 1u);
    EXPECT_EQ(fault->lines[0].stream, core::Stream::error);
    EXPECT_EQ(fault->lines[0].text, "kvxcfg: another kvxcfg is editing " + path + "\n");
    EXPECT_FALSE(second.valid());
    first = core::Fd();
    EXPECT_FALSE(core::claim_resident_file(path, second));
}

TEST_F(ResidentFileTest, StaleTemporaryFilesOfOurOwnAreRemovedAtTheStart) {
    const std::string path = write("KVX.COM", kvxsample::sample_image());
    const timespec hour_ago[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    const timespec in_an_hour[2] = {{::time(nullptr) + 3600, 0}, {::time(nullptr) + 3600, 0}};
    const struct {
        const char* name;
        const timespec* times;
        bool removed;
    } cases[] = {
        {".KVX.COM.kvxcfg-abc123", hour_ago, true},
        {".KVX.COM.kvxcfg-Zz9Aa0", hour_ago, true},
        {".KVX.COM.kvxcfg-new123", in_an_hour, false},  // not older than the run
        {"KVX.COM.kvxcfg-abc123", hour_ago, false},     // a rescue file
        {".KVX.COM.kvxcfg-abc12", hour_ago, false},
        {".KVX.COM.kvxcfg-abc1234", hour_ago, false},
        {".KVX.COM.kvxcfg-ab_123", hour_ago, false},
        {".OTHER.COM.kvxcfg-abc123", hour_ago, false},
    };
    std::set<std::string> expected{"KVX.COM"};
    for (const auto& c : cases) {
        const std::string name = write(c.name, {1, 2, 3});
        ASSERT_EQ(::utimensat(AT_FDCWD, name.c_str(), c.times, 0), 0);
        if (!c.removed) expected.insert(c.name);
    }
    if (::geteuid() == 0) {  // another user's file of the pattern stays
        const std::string name = write(".KVX.COM.kvxcfg-nob123", {1});
        ASSERT_EQ(::chown(name.c_str(), nobody, nobody), 0);
        ASSERT_EQ(::utimensat(AT_FDCWD, name.c_str(), hour_ago, 0), 0);
        expected.insert(".KVX.COM.kvxcfg-nob123");
    }
    core::Fd lock;
    ASSERT_FALSE(core::claim_resident_file(path, lock));
    EXPECT_EQ(names_in(dir), expected);
}

// A save killed at the start of any step leaves KVX.COM old or new, whole,
// and the next start leaves nothing else beside it.
TEST_F(ResidentFileTest, SaveKilledAtAnyStepLeavesNothingBehindForGood) {
    using core::SaveStep;
    const Bytes old_image = kvxsample::sample_image();
    const std::string path = dir + "/KVX.COM", twin = dir + "/OTHER.COM";
    const struct {
        SaveStep step;
        bool in_place;
    } cases[] = {
        {SaveStep::open, false},     {SaveStep::read, false},        {SaveStep::create_temp, false},
        {SaveStep::write_temp, false}, {SaveStep::sync, false},      {SaveStep::permissions, false},
        {SaveStep::link, false},     {SaveStep::close, false},       {SaveStep::rename, false},
        {SaveStep::allocate, true},  {SaveStep::write_in_place, true}, {SaveStep::sync, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.step));
        ::unlink(twin.c_str());
        write("KVX.COM", old_image);
        if (c.in_place) {
            ASSERT_EQ(::link(path.c_str(), twin.c_str()), 0);
        }
        ASSERT_EQ(load(path), 0);
        set_strings(grown_strings());
        EXPECT_EQ(status_in_child([] {}, [&] { save_in_this_process(path, {.killed = c.step}); }), -1);
        const Bytes after = kvxsample::read_file(path);
        EXPECT_TRUE(after == old_image || after == saved_image(old_image));
        // The start removes only leftovers older than itself: date them back
        // a minute rather than wait for the clock.
        for (const std::string& name : temp_names(dir)) {
            const timespec minute_ago[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, (dir + "/" + name).c_str(), minute_ago, AT_SYMLINK_NOFOLLOW), 0);
        }
        core::Fd lock;
        ASSERT_FALSE(core::claim_resident_file(path, lock));
        const std::set<std::string> expected =
            c.in_place ? std::set<std::string>{"KVX.COM", "OTHER.COM"} : std::set<std::string>{"KVX.COM"};
        EXPECT_EQ(names_in(dir), expected);
    }
}

// A file size limit stops the writing of the new file part-way: in the copy
// of the old bytes, or where the area extends the file. The limit's signal
// keeps its default action (ending the process), as a user's limit has it.
// The rescue file is larger than the limit too, so it cannot be kept either.
TEST_F(ResidentFileTest, WriteThatFailsPartWayLeavesTheFileAsItWas) {
    SampleContents sample;
    sample.trailing = Bytes(3000, 0x77);
    const Bytes long_image = kvxsample::sample_image(sample);
    const Bytes short_image = kvxsample::sample_image();
    const struct {
        const char* what;
        const Bytes& image;
        rlim_t limit;
    } cases[] = {
        {"in the copy", long_image, 1000},
        {"in the area", short_image, short_image.size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = write("KVX.COM", c.image);
        ASSERT_EQ(load(path), 0);
        auto strings = kvxsample::default_strings();
        strings[6] = Bytes(60, 'w');
        set_strings(strings);
        const auto limit_size = [&] {
            ::signal(SIGXFSZ, SIG_DFL);
            const rlimit limit{c.limit, c.limit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(98);
        };
        EXPECT_EQ(status_in_child(limit_size, [&] { save_in_this_process(path); }), app::exit_abnormal);
        EXPECT_EQ(kvxsample::read_file(path), c.image);
        EXPECT_EQ(names_in(dir), std::set<std::string>{"KVX.COM"});
        EXPECT_EQ(names_in(tmpdir), std::set<std::string>{});
        EXPECT_EQ(errors, "kvxcfg: cannot write " + path + ": File too large\n" +
                              "kvxcfg: cannot write a rescue file in " + dir + ": File too large\n" +
                              "kvxcfg: cannot write a rescue file in " + tmpdir + ": File too large\n" +
                              "kvxcfg: your changes could not be kept\n" + abnormal_end);
    }
}

// Neither the directory of KVX.COM nor TMPDIR takes the rescue file: the run
// says so, after the reason of the failed save.
TEST_F(ResidentFileTest, RescueFileThatCannotBeWrittenIsReported) {
    const std::string locked = make_dir("locked");
    const std::string path = locked + "/KVX.COM";
    const Bytes old_image = kvxsample::sample_image();
    kvxsample::write_file(path, old_image);
    ::chmod(path.c_str(), 0444);
    ::chmod(locked.c_str(), 0555);
    ASSERT_EQ(load(path), 0);
    set_strings(grown_strings());
    const std::string nowhere = dir + "/nowhere";
    const auto as_user_without_tmpdir = [&] {
        drop_root();
        ::setenv("TMPDIR", nowhere.c_str(), 1);
    };
    EXPECT_EQ(status_in_child(as_user_without_tmpdir, [&] { save_in_this_process(path); }), app::exit_abnormal);
    EXPECT_EQ(kvxsample::read_file(path), old_image);
    EXPECT_EQ(names_in(locked), std::set<std::string>{"KVX.COM"});
    EXPECT_EQ(errors, "kvxcfg: " + path + " is read-only (no write permission)\n" +
                          "kvxcfg: cannot write a rescue file in " + locked + ": Permission denied\n" +
                          "kvxcfg: cannot write a rescue file in " + nowhere + ": No such file or directory\n" +
                          "kvxcfg: your changes could not be kept\n" + abnormal_end);
}

}  // namespace
