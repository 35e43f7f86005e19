// KVX.COM: finding it, loading and checking it, and saving it soundly.

#include "core/resident_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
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

namespace {

using kvxsample::Bytes;
using kvxsample::SampleContents;
using kvxtest::run_status;

constexpr const char* abnormal_end = "Abnormal program termination\r\n";
constexpr uid_t nobody = 65534;

// Runs `call` in a child process (after `prepare` there) and returns the
// status it ends the run with; -1 if the child dies or takes over 30 seconds.
int status_in_child(const std::function<void()>& prepare, const std::function<void()>& call) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        prepare();
        ::_exit(run_status(call));
    }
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

// A save that failed: the file at `path` still holds `image`, and nothing
// (no temporary file) was left beside it.
void expect_left_as_it_was(const std::string& path, const Bytes& image) {
    EXPECT_EQ(kvxsample::read_file(path), image);
    EXPECT_EQ(names_in(std::filesystem::path(path).parent_path().string()), std::set<std::string>{"KVX.COM"});
}

class ResidentFileTest : public kvxtest::Headless {
protected:
    void SetUp() override {
        Headless::SetUp();
        std::string pattern = "/tmp/kvxcfg-file-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        ::chmod(dir.c_str(), 0755);  // children that give up root still reach it
        old_cwd = std::filesystem::current_path();
        if (const char* p = std::getenv("PATH")) old_path = p;
    }
    void TearDown() override {
        std::filesystem::current_path(old_cwd);
        if (old_path) ::setenv("PATH", old_path->c_str(), 1); else ::unsetenv("PATH");
        std::error_code ignored;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir, ignored))
            if (entry.is_directory() && !entry.is_symlink()) ::chmod(entry.path().c_str(), 0755);
        std::filesystem::remove_all(dir, ignored);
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
        return run_status([&] { app::end_on_fault(core::load_resident_file(path, settings)); });
    }
    // Saves as the update question does; the status the run ends with.
    int save(const std::string& path, std::uint8_t modified = core::modified_by_update,
             core::SaveStep refused = core::SaveStep::none) {
        return run_status([&] { app::end_on_fault(core::save_resident_file(path, settings, modified, refused)); });
    }
    void save_in_this_process(const std::string& path) {
        app::end_on_fault(core::save_resident_file(path, settings, core::modified_by_update));
    }
    // The path KVX.COM is found under; empty when it is found nowhere.
    static std::string located() {
        std::string path;
        return core::locate_resident_file(path) ? std::string() : path;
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

    std::string dir;
    std::filesystem::path old_cwd;
    std::optional<std::string> old_path;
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
            std::string path;
            app::end_on_fault(core::locate_resident_file(path));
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
    const struct {
        const char* what;
        Bytes image;
        core::LoadFault fault;
        std::string message;
    } cases[] = {
        {"major 1", spec_with([](SampleContents& s) { s.version_major = 1; }), core::LoadFault::incompatible_version,
         "Incompatible versions of KVXCFG and KVX."},
        {"minor 0", spec_with([](SampleContents& s) { s.version_minor = 0; }), core::LoadFault::incompatible_version,
         "Incompatible versions of KVXCFG and KVX."},
        {"version before damage", spec_with([](SampleContents& s) { s.version_major = 3; s.strings_end = 0; }),
         core::LoadFault::incompatible_version, "Incompatible versions of KVXCFG and KVX."},
        {"empty file", {}, core::LoadFault::incompatible_version, "Incompatible versions of KVXCFG and KVX."},
        {"10-byte file", first_bytes(10),
         core::LoadFault::short_header, damaged + "the file is shorter than its 32-byte header."},
        {"start wraps below 256", spec_with([](SampleContents& s) { s.strings_start = 100; s.strings_end = 104; }),
         core::LoadFault::area_before_file, damaged + "its string area would begin before the start of the file."},
        {"start inside header", spec_with([](SampleContents& s) { s.strings_start = 287; s.strings_end = 291; }),
         core::LoadFault::area_in_header, damaged + "its string area would begin inside its 32-byte header."},
        {"end below start", spec_with([](SampleContents& s) { s.strings_end = 767; }), core::LoadFault::area_reversed,
         damaged + "its string area ends before it begins."},
        {"area too long", spec_with([](SampleContents& s) { s.strings_end = 768 + 1041; }),
         core::LoadFault::area_too_long, damaged + "its string area of 1041 bytes is longer than 1040 bytes."},
        {"slot over 79", spec_with([](SampleContents& s) { s.strings[5] = Bytes(80, 'x'); }),
         core::LoadFault::slot_too_long, damaged + "its ALT-3 string is 80 bytes long, more than 79."},
        {"lengths do not add up",
         spec_with([](SampleContents& s) { s.slot_lengths = core::SlotLengths{2, 3}; }),
         core::LoadFault::lengths_mismatch, damaged + "its string lengths add up to 5 bytes, but its string area holds 4."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        output.clear();
        errors.clear();
        EXPECT_EQ(load(write("KVX.COM", c.image)), app::exit_abnormal);
        EXPECT_EQ(output, c.message + "\n");
        EXPECT_EQ(errors, abnormal_end);

        core::ResidentHeader h;
        core::StringArea a{};
        EXPECT_EQ(core::load_image(c.image, h, a).fault, c.fault);
    }
}

TEST_F(ResidentFileTest, RefusesWhatIsNotARegularFile) {
    // A FIFO must be refused, not waited on: should the load block, the alarm ends the test.
    const std::string fifo = dir + "/fifo/KVX.COM";
    make_dir("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {make_dir("directory/KVX.COM"), "KVX.COM is a directory, not a regular file."},
        {fifo, "KVX.COM is a FIFO, not a regular file."},
        {"/dev/null", "KVX.COM is a device, not a regular file."},
    };
    ::alarm(20);
    for (const auto& c : cases) {
        output.clear();
        EXPECT_EQ(load(c.path), app::exit_abnormal) << c.path;
        EXPECT_EQ(output, c.message + "\n");
    }
    ::alarm(0);
}

TEST_F(ResidentFileTest, DirectoryNamedKvxComIsFoundThenRefused) {
    make_dir("KVX.COM");
    std::filesystem::current_path(dir);
    const std::string path = located();
    EXPECT_EQ(load(path), app::exit_abnormal);
    EXPECT_EQ(output, "KVX.COM is a directory, not a regular file.\n");
}

TEST_F(ResidentFileTest, FileThatCannotBeOpenedEndsTheRunWithoutMessage) {
    EXPECT_EQ(load(dir + "/none/KVX.COM"), app::exit_abnormal);
    EXPECT_EQ(output, "");
    EXPECT_EQ(errors, abnormal_end);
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

// A file without any write permission bit is read-only for every user, root included.
TEST_F(ResidentFileTest, ReadOnlyFileEndsTheSaveWithoutMessageAndUnchanged) {
    const Bytes old_image = kvxsample::sample_image();
    const std::string path = write("KVX.COM", old_image);
    ::chmod(path.c_str(), 0444);
    ASSERT_EQ(load(path), 0);
    set_strings({});
    EXPECT_EQ(save(path), app::exit_abnormal);
    EXPECT_EQ(output, "");
    EXPECT_EQ(errors, abnormal_end);
    expect_left_as_it_was(path, old_image);
}

// Every step of the save that can fail, made to fail: the file stays as it was.
TEST_F(ResidentFileTest, FailureAtAnyStepLeavesTheFileAsItWas) {
    using core::SaveStep;
    const Bytes old_image = kvxsample::sample_image();
    const std::string path = write("KVX.COM", old_image);
    for (const SaveStep step : {SaveStep::open, SaveStep::create_temp, SaveStep::copy, SaveStep::write_header,
                                SaveStep::write_area, SaveStep::sync, SaveStep::permissions, SaveStep::close,
                                SaveStep::rename}) {
        SCOPED_TRACE(static_cast<int>(step));
        output.clear();
        errors.clear();
        ASSERT_EQ(load(path), 0);
        auto strings = kvxsample::default_strings();
        strings[0] = Bytes(50, 'q');
        set_strings(strings);
        EXPECT_EQ(save(path, core::modified_by_update, step), app::exit_abnormal);
        EXPECT_EQ(output, "");
        EXPECT_EQ(errors, abnormal_end);
        expect_left_as_it_was(path, old_image);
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
// grown past address 65535 cannot be saved: the run ends with a reason, and
// the file stays as it was.
TEST_F(ResidentFileTest, StringsGrownPastTheTopOfTheProgramAreRefusedWithAReason) {
    kvxsample::SampleContents sample;
    sample.filler_size = 0xFFFA - 256 - 32;  // strings_start 0xFFFA, area of 4 bytes
    const Bytes old_image = kvxsample::sample_image(sample);
    const std::string path = write("KVX.COM", old_image);
    ASSERT_EQ(load(path), 0);
    core::splice_slot(core::StringSlot::endp, header, area, core::counted_string(std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(save(path), app::exit_abnormal);
    EXPECT_EQ(output, "KVX.COM has no room for these printer strings: they would run past the end of its 64 KB.\n");
    EXPECT_EQ(kvxsample::read_file(path), old_image);
}

// A user who may write KVX.COM but not create files beside it (root is made
// an ordinary user for this, since permissions do not bind root).
TEST_F(ResidentFileTest, DirectoryWithoutRoomForTheTemporaryFileFailsTheSave) {
    const std::string locked = make_dir("locked");
    const std::string path = locked + "/KVX.COM";
    const Bytes old_image = kvxsample::sample_image();
    const auto save_as_user = [&] {
        kvxsample::write_file(path, old_image);
        ::chmod(path.c_str(), 0666);
        EXPECT_EQ(load(path), 0);
        set_strings({});
        return status_in_child(drop_root, [&] { save_in_this_process(path); });
    };
    // With room in the directory the same save goes through.
    ::chmod(locked.c_str(), 0777);
    ASSERT_EQ(save_as_user(), 0);
    ::chmod(locked.c_str(), 0555);
    EXPECT_EQ(save_as_user(), app::exit_abnormal);
    expect_left_as_it_was(path, old_image);
}

// A file size limit stops the writing of the new file part-way: in the copy
// of the old bytes, or where the area extends the file. The limit's signal
// keeps its default action (ending the process), as a user's limit has it.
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
        EXPECT_EQ(status_in_child(limit_size, [&] { save_in_this_process(path); }),
                  app::exit_abnormal);
        expect_left_as_it_was(path, c.image);
    }
}

// In a sticky directory only the owner may replace a file, whoever may write
// it: the temporary file is made and written, and the rename is refused.
TEST_F(ResidentFileTest, RenameThatFailsLeavesTheFileAsItWas) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs a second user: run as root to test a refused rename";
    const std::string sticky = make_dir("sticky");
    const std::string path = sticky + "/KVX.COM";
    const Bytes old_image = kvxsample::sample_image();
    const auto save_as_nobody = [&] {
        ::unlink(path.c_str());  // a fresh file owned by root
        kvxsample::write_file(path, old_image);
        ::chmod(path.c_str(), 0666);  // owned by root, writable by anyone
        EXPECT_EQ(load(path), 0);
        set_strings({});
        return status_in_child(drop_root, [&] { save_in_this_process(path); });
    };
    // Without the sticky bit the same save goes through: only the rename is refused below.
    ::chmod(sticky.c_str(), 0777);
    ASSERT_EQ(save_as_nobody(), 0);
    ASSERT_EQ(kvxsample::read_file(path), saved_image(old_image));
    ::chmod(sticky.c_str(), 01777);
    EXPECT_EQ(save_as_nobody(), app::exit_abnormal);
    expect_left_as_it_was(path, old_image);
}

}  // namespace
