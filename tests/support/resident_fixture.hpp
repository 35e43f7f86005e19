// Test support: the fixture of the tests of KVX.COM in a folder (finding,
// loading, saving it, and the save's failures): a scratch directory and
// TMPDIR of their own, the run's settings, and the checks of a failed save.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/fatal.hpp"
#include "core/resident_file.hpp"
#include "core/settings.hpp"
#include "sample_file.hpp"
#include "support/headless.hpp"
#include "support/save_seam.hpp"

namespace kvxtest {

using kvxsample::Bytes;
using kvxsample::SampleContents;

inline constexpr const char* abnormal_end = "Abnormal program termination\r\n";
inline constexpr uid_t nobody = 65534;

// In a child: give up root, so that permissions bind as for any user.
void drop_root();
// The names in `directory`.
std::set<std::string> names_in(const std::string& directory);
// The temporary files of a save (.KVX.COM...) in `directory`.
std::set<std::string> temp_names(const std::string& directory);
// The rescue files (KVX.COM.kvxcfg-XXXXXX) in `directory`.
std::vector<std::string> rescue_files(const std::string& directory);
ino_t inode_of(const std::string& path);
// Strings longer than the sample's, so that the file grows.
std::array<Bytes, core::slot_count> grown_strings();
// A KVX.COM of 100,000 bytes: code behind the area that no load reads.
Bytes long_image();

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
    int status_in_child(const std::function<void()>& prepare, const std::function<void()>& call);

    // After a failed save: KVX.COM at `path` still holds `image`, nothing but
    // KVX.COM and one rescue file is beside it (or in TMPDIR), the rescue file
    // (mode 0600) holds `rescued`, and standard error gives `reason`, then
    // where the rescue file is, then the termination.
    void expect_rescued(const std::string& path, const Bytes& image, const Bytes& rescued,
                        const std::string& reason);

    std::string dir;
    std::string tmpdir;  // TMPDIR of the tests
    std::filesystem::path old_cwd;
    std::optional<std::string> old_path, old_tmpdir;
    core::Settings settings;
    core::ResidentHeader& header = settings.header;
    core::StringArea& area = settings.area;
};

}  // namespace kvxtest
