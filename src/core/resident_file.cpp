// core/resident_file: finding, reading and writing KVX.COM.
//
// The load reads the part of the file that the header can point to and
// decodes and checks it (core/resident_layout). A file that is not a regular
// file is refused before anything is read from it, so a FIFO or a device
// never blocks the run.
//
// The save rewrites only the file's first bytes: the header at offset 0 and
// the area at its offset (core/resident_layout's patch_head); the rest of the
// file is copied as it is. Bytes behind a shrunken area stay, a grown area
// extends the file, and an empty area leaves everything behind the header as
// it was. It writes over KVX.COM only while the file is still what the load
// read (another program, or a second run, may have saved it since), and
// through core/file_replace, which leaves the file as it was on any failure;
// the whole new file then goes to a rescue file (core/rescue_file).
// For the length of a run the file carries an advisory lock, so that a
// second kvxcfg on it stops before its screens open.
//
// A KVX.COM inside a disk image (core/disk_image) is read out of the image
// whole and checked by the same code; its save checks that the image still
// holds the file the load read, makes the new file from it the same way and
// writes it into the image, with the same outcomes and the rescue file
// beside the image.

#include "core/resident_file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "core/disk_image.hpp"
#include "core/image_name.hpp"
#include "core/image_replace.hpp"
#include "core/file_descriptor.hpp"
#include "core/file_names.hpp"
#include "core/file_replace.hpp"
#include "core/rescue_file.hpp"
#include "core/settings.hpp"

namespace core {

namespace {

// ---- locating --------------------------------------------------------------

std::optional<std::string> current_directory() {
    std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
    if (!cwd) return std::nullopt;
    return std::string(cwd.get());
}

// `path` without empty and "." components, and without a trailing slash.
// ".." stays: a symbolic link makes it mean something else than the parent.
std::string clean_path(std::string_view path) {
    std::string clean;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        clean.push_back('/');
        clean.append(part);
    }
    return clean.empty() ? "/" : clean;
}

std::string join(const std::string& directory, std::string_view name) {
    std::string path = directory;
    if (path.empty() || path.back() != '/') path.push_back('/');
    path.append(name);
    return path;
}

// The name under which `directory` holds KVX.COM: exactly "KVX.COM" first,
// else the first (in byte order) entry that is the same name in another case.
std::optional<std::string> resident_name_in(const std::string& directory) {
    struct stat st{};
    if (::lstat(join(directory, resident_file_name).c_str(), &st) == 0) return std::string(resident_file_name);
    return entry_ignoring_case(directory, resident_file_name);
}

// The directories searched, in order: the current one, then each PATH entry.
// An empty entry is the current directory; a relative one is taken from it.
std::vector<std::string> search_directories() {
    const std::optional<std::string> cwd = current_directory();
    std::vector<std::string> directories;
    if (cwd) directories.push_back(*cwd);
    const char* path_variable = std::getenv("PATH");
    std::string_view rest = path_variable ? path_variable : "";
    bool more = !rest.empty();
    while (more) {
        const std::size_t colon = rest.find(':');
        const std::string_view entry = rest.substr(0, colon);
        more = colon != std::string_view::npos;
        if (more) rest.remove_prefix(colon + 1);
        if (!entry.empty() && entry.front() == '/') {
            directories.emplace_back(entry);
        } else if (cwd) {
            directories.push_back(join(*cwd, entry));
        }
    }
    return directories;
}

// ---- loading ---------------------------------------------------------------

// Named as the user gave it (or as the search found it).
Fault not_regular(const std::string& path, mode_t mode) {
    return Fault{FaultKind::resident_not_regular,
                 {note_line(path + " is " + std::string(file_kind(mode)) + ", not a regular file")}, path, 0};
}

// A file that cannot be opened or read, and the system's reason.
Fault unreadable(std::string_view what, const std::string& path) {
    return fault_with_reason(FaultKind::resident_unreadable, what, path, errno);
}

// ---- saving ----------------------------------------------------------------

// The signals whose default action ends the process (SIGKILL aside, which
// no process can hold); the real-time ones too, SIGRTMIN to SIGRTMAX. A
// fault of this process's own (SIGSEGV from a bad address, say) still ends
// it at once: the kernel does not let a blocked one wait.
constexpr std::array ending_signals{SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,   SIGVTALRM,
                                    SIGPROF, SIGXCPU, SIGPIPE, SIGIO,   SIGPWR,  SIGSYS,  SIGTRAP,   SIGABRT,
                                    SIGBUS,  SIGFPE,  SIGILL,  SIGSEGV, SIGSTKFLT};

// Held for the length of a save. Every signal that would end the run waits
// until it is over, so that the run never ends between two renames in an
// image, with no file under KVX.COM's name, or with a temporary file left
// behind (they arrive as soon as it is destroyed). A file size limit makes
// the write fail instead of killing the run: SIGXFSZ is ignored meanwhile,
// since a blocked one would still be delivered afterwards.
class SaveSignals {
public:
    SaveSignals() {
        sigset_t held;
        sigemptyset(&held);
        for (const int signal : ending_signals) sigaddset(&held, signal);
        for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) sigaddset(&held, signal);
        ::sigprocmask(SIG_BLOCK, &held, &old_mask_);
        struct sigaction ignore{};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGXFSZ, &ignore, &old_xfsz_);
    }
    SaveSignals(const SaveSignals&) = delete;
    SaveSignals& operator=(const SaveSignals&) = delete;
    ~SaveSignals() {
        ::sigaction(SIGXFSZ, &old_xfsz_, nullptr);
        ::sigprocmask(SIG_SETMASK, &old_mask_, nullptr);
    }

private:
    sigset_t old_mask_{};
    struct sigaction old_xfsz_{};
};

// What the load read; before any load, a file of which nothing was read.
const LoadedFile& loaded_of(const Settings& settings) {
    static const LoadedFile nothing;
    return settings.loaded ? *settings.loaded : nothing;
}

Fault changed_on_disk(const std::string& path) {
    return Fault{FaultKind::save_changed_on_disk,
                 {note_line("KVX.COM was changed by another program since kvxcfg read it")}, path, 0};
}

std::int64_t mtime_ns(const struct stat& st) {
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

// True when the file is still what the load read: the same size and
// modification time, and the same first bytes.
bool unchanged_since_load(const FileTarget& target, const LoadedFile& loaded) {
    return S_ISREG(target.status.st_mode) && target.status.st_size == loaded.size &&
           mtime_ns(target.status) == loaded.mtime_ns && target.head == loaded.bytes;
}

// The save into a folder. `head` starts as the first bytes the load read and
// becomes the new first bytes; `rest` the file the rest comes from.
std::optional<Fault> save_in_folder(const std::string& path, const Settings& settings) {
    const LoadedFile& loaded = loaded_of(settings);
    std::vector<std::uint8_t> head = loaded.bytes;
    int rest = loaded.file.get();
    FileTarget target;
    std::optional<Fault> fault = open_target(path, loaded_bytes_limit, target);
    if (!fault && !unchanged_since_load(target, loaded)) fault = changed_on_disk(target.path);
    if (!fault) {
        head = std::move(target.head);
        target.head = head;  // the old bytes, should the write in place have to give them back
        rest = target.file.get();
        patch_head(head, settings.header, settings.area);
        fault = replace_head(target, head);
        if (!fault) return std::nullopt;
    } else {
        patch_head(head, settings.header, settings.area);
    }
    keep_in_rescue_file(*fault, NewContents{head, rest}, target.directory);
    return fault;
}

// A failed step of the save into an image: its line, as a failed save.
Fault image_save_fault(const ImageError& error) {
    Fault fault = image_fault(error);
    fault.kind = FaultKind::save_failed;
    return fault;
}

// The save into an image: the file as the image holds it now must be the one
// the load read (which is the whole file). The new file is the one copy of
// it that the save holds.
std::optional<Fault> save_into_image(const ImageName& name, const Settings& settings) {
    std::optional<Fault> fault;
    bool same = false;
    if (std::optional<ImageError> error = image_file_holds(name, loaded_of(settings).bytes, same)) {
        fault = image_save_fault(*error);
    } else if (!same) {
        fault = changed_on_disk(image_name_text(name));
    }
    std::vector<std::uint8_t> bytes = loaded_of(settings).bytes;
    patch_head(bytes, settings.header, settings.area);
    if (!fault) {
        std::optional<ImageError> error = write_to_image(name, bytes);
        if (!error) return std::nullopt;
        fault = image_save_fault(*error);
    }
    ImageName image = name;
    image.path.clear();
    keep_in_rescue_file(*fault, NewContents{bytes}, directory_of(name.image),
                        RescueFor{image_name_text(image), name.path});
    return fault;
}

// The save once the header is known to be one the load would take.
std::optional<Fault> write_resident(const ResidentPlace& place, const Settings& settings) {
    if (place.image) return save_into_image(*place.image, settings);
    return save_in_folder(place.file, settings);
}

// Out of memory in the middle of a save: a failed save, with the rescue
// file when there is still memory to make it.
Fault out_of_memory(const ResidentPlace& place, const Settings& settings) {
    Fault fault = fault_with_reason(FaultKind::save_failed, "cannot write", place_text(place), ENOMEM);
    try {
        std::vector<std::uint8_t> head = loaded_of(settings).bytes;
        patch_head(head, settings.header, settings.area);
        const int rest = loaded_of(settings).file.get();
        const std::string directory = directory_of(place.image ? place.image->image : resolved_path(place.file));
        RescueFor target;
        if (place.image) target = {place.image->image, place.image->path};
        keep_in_rescue_file(fault, NewContents{head, rest}, directory, target);
    } catch (const std::bad_alloc&) {
        fault.lines.push_back(note_line("your changes could not be kept"));
    }
    return fault;
}

}  // namespace

// ---- the operations --------------------------------------------------------

std::string place_text(const ResidentPlace& place) { return place.image ? image_name_text(*place.image) : place.file; }

std::optional<Fault> locate_resident_file(ResidentPlace& place) {
    for (const std::string& directory : search_directories()) {
        if (const std::optional<std::string> name = resident_name_in(directory)) {
            place = {clean_path(join(directory, *name)), std::nullopt};
            return std::nullopt;
        }
    }
    return fault_with_row(FaultKind::resident_missing, "Cannot find KVX.COM.  Access to this file is required.");
}

std::optional<Fault> locate_resident_in_image(std::string_view image, ResidentPlace& place) {
    ImageName name;
    std::optional<ImageError> error = parse_image_name(image, name);
    if (!error) error = locate_in_image(name);
    if (error) return image_fault(*error);
    place = {{}, std::move(name)};
    return std::nullopt;
}

std::optional<Fault> claim_resident_file(const std::string& path, Fd& lock) {
    Fd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st{};
    if (!file.valid() || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        return Fault{FaultKind::resident_locked, {note_line("another kvxcfg is editing " + path)}, path, errno};
    // Where the file system has no locks the run goes on unlocked: the save
    // still writes only over the file it loaded.
    lock = std::move(file);
    remove_stale_temp_files(resolved_path(path));
    return std::nullopt;
}

namespace {

// The checks of the load on what was read of KVX.COM, which `settings` then
// keeps as `loaded`. A refusal names the file and why after its row.
std::optional<Fault> check_and_keep(LoadedFile loaded, const std::string& shown, Settings& settings) {
    const LoadResult result = decode_resident(loaded.bytes, settings.header, settings.area);
    if (result.fault != LoadFault::none) {
        Fault fault = fault_with_row(FaultKind::resident_refused, fault_message(result), shown);
        const std::string reason =
            refusal_reason(result, settings.header, static_cast<std::uint64_t>(std::max<std::int64_t>(loaded.size, 0)));
        fault.lines.push_back(note_line(shown + ": " + reason));
        return fault;
    }
    settings.loaded = std::make_shared<const LoadedFile>(std::move(loaded));
    return std::nullopt;
}

// The whole file read out of the image: `loaded` holds all of it.
std::optional<Fault> load_from_image(const ImageName& name, Settings& settings) {
    LoadedFile loaded;
    if (std::optional<ImageError> error = read_from_image(name, loaded.bytes, loaded.warning)) return image_fault(*error);
    loaded.size = static_cast<std::int64_t>(loaded.bytes.size());
    return check_and_keep(std::move(loaded), image_name_text(name), settings);
}

std::optional<Fault> load_from_folder(const std::string& path, Settings& settings) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return unreadable("cannot open", path);
    if (!S_ISREG(st.st_mode)) return not_regular(path, st.st_mode);
    // O_NONBLOCK: should the name have become a FIFO since, the open does not wait for a writer.
    Fd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.valid() || ::fstat(file.get(), &st) != 0) return unreadable("cannot open", path);
    if (!S_ISREG(st.st_mode)) return not_regular(path, st.st_mode);

    // The part of the file the header can point to; the rest stays in the
    // file, which is kept open for a rescue file's sake.
    LoadedFile loaded;
    loaded.bytes.resize(std::min<std::size_t>(loaded_bytes_limit, static_cast<std::size_t>(st.st_size) + 1));
    const std::optional<std::size_t> count = read_fully_at(file.get(), loaded.bytes, 0);
    if (!count) return unreadable("cannot read", path);
    loaded.bytes.resize(*count);
    loaded.size = st.st_size;
    loaded.mtime_ns = mtime_ns(st);
    if (loaded.bytes.size() < static_cast<std::size_t>(st.st_size)) loaded.file = std::move(file);
    return check_and_keep(std::move(loaded), path, settings);
}

}  // namespace

std::optional<Fault> load_resident_file(const ResidentPlace& place, Settings& settings) {
    if (place.image) return load_from_image(*place.image, settings);
    return load_from_folder(place.file, settings);
}

std::optional<Fault> save_resident_file(const ResidentPlace& place, Settings& settings, std::uint8_t modified) {
    const SaveSignals signals;
    ResidentHeader& header = settings.header;
    header.modified = modified;
    if (!strings_fit(header))
        return fault_with_row(FaultKind::save_no_room,
                              "KVX.COM has no room for these printer strings: they would run past the end of its 64 KB.",
                              place_text(place));
    // A header the load would refuse is never written (it would also make the
    // area's write run past the StringArea).
    if (check_loaded(header, header_size).fault != LoadFault::none)
        return Fault{FaultKind::save_refused, {}, place_text(place), 0};
    try {
        return write_resident(place, settings);
    } catch (const std::bad_alloc&) {
        return out_of_memory(place, settings);
    }
}

}  // namespace core
