#include "core/file_replace.hpp"

#include "core/file_names.hpp"
#include "core/save_steps.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>

namespace core {

namespace {

constexpr std::string_view temp_tag = ".kvxcfg-";  // ".<name>.kvxcfg-" and six letters or digits
constexpr std::size_t temp_random_length = 6;

// Runs one step (a callable giving true on success); false when it fails,
// errno then telling why.
bool run_step(SaveStep step, const std::function<bool()>& action) {
    errno = 0;
    if (const int refused = before_save_step(step); refused != 0) {
        errno = refused;
        return false;
    }
    if (action()) return true;
    if (errno == 0) errno = EIO;
    return false;
}

// What the user is told of a failed step, before the file's path.
struct StepReason {
    SaveStep step;
    std::string_view what;
};
constexpr std::array step_reasons{
    StepReason{SaveStep::open, "cannot open"},
    StepReason{SaveStep::read, "cannot read"},
    StepReason{SaveStep::create_temp, "cannot create a new file beside"},
    StepReason{SaveStep::write_temp, "cannot write"},
    StepReason{SaveStep::permissions, "cannot give the new file the mode of"},
    StepReason{SaveStep::link, "cannot name the new file beside"},
    StepReason{SaveStep::close, "cannot write"},
    StepReason{SaveStep::rename, "cannot replace"},
    StepReason{SaveStep::allocate, "cannot make room for"},
    StepReason{SaveStep::write_in_place, "cannot write"},
    StepReason{SaveStep::sync, "cannot write"},
};

Fault step_fault(SaveStep step, const std::string& path) {
    const int error = errno;
    std::string_view what = "cannot write";
    for (const StepReason& reason : step_reasons)
        if (reason.step == step) what = reason.what;
    return fault_with_reason(FaultKind::save_failed, what, path, error);
}

bool read_head(int fd, std::size_t limit, std::vector<std::uint8_t>& head) {
    head.resize(limit);
    const std::optional<std::size_t> count = read_fully_at(fd, head, 0);
    head.resize(count.value_or(0));
    return count.has_value();
}

std::string random_letters() {
    return random_characters("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", temp_random_length);
}

std::string temp_prefix(const std::string& directory, const std::string& base) {
    std::string prefix = directory;
    if (prefix.back() != '/') prefix.push_back('/');
    prefix.push_back('.');
    prefix.append(base);
    prefix.append(temp_tag);
    return prefix;
}

// The new file of a replacing save, mode 0600: unnamed until link(), or
// named at once where the file system has no unnamed files. A named one is
// removed when this goes out of scope unless it was renamed.
class TempFile {
public:
    TempFile(const std::string& directory, const std::string& base) : prefix_(temp_prefix(directory, base)) {
        fd_ = Fd(::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
        if (fd_.valid() || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return;
        std::string name = prefix_ + std::string(temp_random_length, 'X');
        fd_ = Fd(::mkostemp(name.data(), O_CLOEXEC));
        if (fd_.valid()) path_ = name;
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() {
        if (!path_.empty()) ::unlink(path_.c_str());  // nothing more can be done if this fails
    }
    bool valid() const { return fd_.valid(); }
    int fd() const { return fd_.get(); }
    const std::string& path() const { return path_; }
    bool close() { return fd_.close(); }
    void renamed() { path_.clear(); }

    // Gives the file its temporary name (an unused one of the pattern).
    bool link() {
        if (!path_.empty()) return true;
        const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = prefix_ + random_letters();
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
                (errno == ENOENT && ::linkat(fd_.get(), "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0)) {
                path_ = std::move(name);
                return true;
            }
            if (errno != EEXIST) return false;
        }
        return false;
    }

private:
    std::string prefix_;
    Fd fd_;
    std::string path_;
};

bool has_extended_attributes(int fd) { return ::flistxattr(fd, nullptr, 0) > 0; }

// True when a rename keeps all the file is (the owner is tried on the new file).
bool rename_keeps_identity(const FileTarget& target) {
    return target.status.st_nlink == 1 && !has_extended_attributes(target.file.get()) &&
           ::faccessat(AT_FDCWD, target.directory.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// Makes a rename in `directory` durable. The file already holds the new
// contents then and cannot be given back its old ones, so a failure is not
// reported as a failed save.
void sync_directory(const std::string& directory) {
    const Fd dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid() && ::fsync(dir.get()) != 0) {
        // See above: the save has happened.
    }
}

// Makes sure the file system has room for `size` bytes of the file before
// anything is written, without changing the file's length (a run killed
// after this leaves the file as it was). A file system that cannot reserve
// room says so at the write instead.
bool claim_room(int fd, std::size_t size) {
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0) return true;
    return errno == EOPNOTSUPP || errno == ENOSYS;
}

// Gives the old bytes back after a failed write in place.
bool restore_in_place(const FileTarget& target) {
    const int fd = target.file.get();
    return write_fully_at(fd, target.head, 0) && ::ftruncate(fd, target.status.st_size) == 0 && ::fsync(fd) == 0;
}

std::optional<Fault> write_in_place(FileTarget& target, std::span<const std::uint8_t> head) {
    const int fd = target.file.get();
    // Only the bytes from the first that differs on are written.
    const auto differs = std::mismatch(target.head.begin(), target.head.end(), head.begin(), head.end());
    const auto from = static_cast<std::size_t>(differs.second - head.begin());
    const std::size_t size = std::max(head.size(), static_cast<std::size_t>(target.status.st_size));
    const std::pair<SaveStep, std::function<bool()>> steps[] = {
        {SaveStep::allocate, [&] { return claim_room(fd, size); }},
        {SaveStep::write_in_place, [&] { return write_fully_at(fd, head.subspan(from), static_cast<off_t>(from)); }},
        {SaveStep::sync, [&] { return ::fsync(fd) == 0; }},
    };
    for (const auto& [step, action] : steps) {
        if (run_step(step, action)) continue;
        Fault fault = step_fault(step, target.path);
        if (!restore_in_place(target))
            fault.lines.push_back(reason_line("cannot give back the old contents of", target.path, errno));
        return fault;
    }
    return std::nullopt;
}

// A rename that the file system refuses for this file alone: the file is a
// mount point of its own (EBUSY) or the name leads to another file system
// (EXDEV). Writing in place still works there.
bool rename_impossible(int error) { return error == EBUSY || error == EXDEV; }

std::optional<Fault> write_by_rename(FileTarget& target, std::span<const std::uint8_t> head) {
    std::optional<TempFile> temp;
    if (!run_step(SaveStep::create_temp, [&] {
            temp.emplace(target.directory, base_name(target.path));
            return temp->valid();
        }))
        return step_fault(SaveStep::create_temp, target.path);
    // Only a privileged user may give a file away: a file that would change
    // owner or group by the rename is written in place instead.
    if (::fchown(temp->fd(), target.status.st_uid, target.status.st_gid) != 0) {
        temp.reset();
        return write_in_place(target, head);
    }
    const NewContents contents{head, target.file.get()};
    const std::pair<SaveStep, std::function<bool()>> steps[] = {
        {SaveStep::write_temp, [&] { return write_contents(temp->fd(), contents); }},
        {SaveStep::sync, [&] { return ::fsync(temp->fd()) == 0; }},
        {SaveStep::permissions, [&] { return ::fchmod(temp->fd(), target.status.st_mode & 07777) == 0; }},
        {SaveStep::link, [&] { return temp->link(); }},
        {SaveStep::close, [&] { return temp->close(); }},
        {SaveStep::rename, [&] { return ::rename(temp->path().c_str(), target.path.c_str()) == 0; }},
    };
    for (const auto& [step, action] : steps) {
        if (run_step(step, action)) continue;
        if (step != SaveStep::rename || !rename_impossible(errno)) return step_fault(step, target.path);
        temp.reset();
        return write_in_place(target, head);
    }
    temp->renamed();
    sync_directory(target.directory);
    return std::nullopt;
}

bool is_temp_name(std::string_view name, std::string_view prefix) {
    if (name.size() != prefix.size() + temp_random_length || name.substr(0, prefix.size()) != prefix) return false;
    const auto alphanumeric = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    };
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(), alphanumeric);
}

}  // namespace

std::string directory_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

std::string resolved_path(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : path;
}

std::optional<Fault> open_target(const std::string& path, std::size_t head_limit, FileTarget& target) {
    target.path = resolved_path(path);
    target.directory = directory_of(target.path);
    const char* name = target.path.c_str();
    if (!run_step(SaveStep::open, [&] {
            target.file = Fd(::open(name, O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
            return target.file.valid() && ::fstat(target.file.get(), &target.status) == 0;
        })) {
        struct stat st{};
        if (errno != EACCES || ::stat(name, &st) != 0 || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0)
            return step_fault(SaveStep::open, target.path);
        target.status = st;
    }
    if ((target.status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return Fault{FaultKind::save_failed, {note_line(target.path + " is read-only (no write permission)")},
                     target.path, EACCES};
    if (!run_step(SaveStep::read, [&] { return read_head(target.file.get(), head_limit, target.head); }))
        return step_fault(SaveStep::read, target.path);
    return std::nullopt;
}

std::optional<Fault> replace_head(FileTarget& target, std::span<const std::uint8_t> head) {
    if (rename_keeps_identity(target)) return write_by_rename(target, head);
    return write_in_place(target, head);
}

void remove_stale_temp_files(const std::string& path) {
    const std::string directory = directory_of(path);
    const std::string prefix = "." + base_name(path) + std::string(temp_tag);
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const auto close_dir = [](DIR* d) { ::closedir(d); };
    const std::unique_ptr<DIR, decltype(close_dir)> dir(::opendir(directory.c_str()), close_dir);
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (!is_temp_name(entry->d_name, prefix)) continue;
        struct stat st{};
        if (::fstatat(::dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        const bool older = st.st_mtim.tv_sec < now.tv_sec ||
                           (st.st_mtim.tv_sec == now.tv_sec && st.st_mtim.tv_nsec < now.tv_nsec);
        if (S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && older) {
            ::unlinkat(::dirfd(dir.get()), entry->d_name, 0);  // one that cannot go stays: it harms nothing
        }
    }
}

}  // namespace core
