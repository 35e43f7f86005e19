// core/resident_file: finding, reading, checking and writing KVX.COM.
//
// The load reads the part of the file that the header can point to and takes
// the 32-byte header and the string area from it, as far as the file goes
// (bytes past its end stay zero); then it checks the version and that the
// header describes an area that fits the StringArea. A file that is not a
// regular file is refused before anything is read from it, so a FIFO or a
// device never blocks the run.
//
// The save builds the whole new file in memory: the file's old bytes, the
// header at offset 0 and the area at its offset. Bytes behind a shrunken area
// stay, a grown area extends the file, and an empty area leaves everything
// behind the header as it was. It writes over KVX.COM only while the file is
// still what the load read (another program, or a second run, may have saved
// it since), and through core/file_replace, which leaves the file as it was
// on any failure; the new bytes then go to a rescue file (core/rescue_file).
// For the length of a run the file carries an advisory lock, so that a
// second kvxcfg on it stops before its screens open.
//
// A KVX.COM inside a disk image (a path IMAGE::/PATH, core/disk_image) is
// read out of the image whole and checked by the same code; its save makes
// the new file the same way, from the file as the image holds it then, and
// writes it into the image, with the same outcomes and the rescue file
// beside the image.

#include "core/resident_file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/disk_image.hpp"
#include "core/file_descriptor.hpp"
#include "core/file_names.hpp"
#include "core/rescue_file.hpp"
#include "core/settings.hpp"

namespace core {

namespace {

constexpr std::string_view resident_name = "KVX.COM";
constexpr std::size_t min_strings_start = load_offset + header_size;  // 288

// ---- little-endian byte helpers --------------------------------------------

std::uint16_t get_u16(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

void put_u16(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value) {
    bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Header offsets.
constexpr std::size_t at_strings_start = 3, at_strings_end = 5, at_version_minor = 7, at_version_major = 8,
                      at_modified = 9, at_slot_lengths = 10, at_keypad5_down = 23, at_home_cursor = 24,
                      at_set_cursor_shape = 25, at_cursor_end_line = 26, at_cursor_start_line = 27,
                      at_allow_help = 28, at_screen_buffer_size = 29, at_auto_exit = 31;

// The definition-file keywords of the slots, used to name a damaged one.
constexpr std::array<std::string_view, slot_count> slot_names{
    "init", "line", "endp", "ALT-1", "ALT-2", "ALT-3", "ALT-4", "ALT-5", "ALT-6", "ALT-7", "ALT-8", "ALT-9", "ALT-0",
};

// Reads until `buffer` is full or the file ends; the count read, or nullopt
// when a read fails.
std::optional<std::size_t> read_fully(int fd, std::span<std::uint8_t> buffer) {
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t n = ::read(fd, buffer.data() + done, buffer.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

// The file's bytes from where `fd` stands to its end, `limit` at most. The
// buffer starts at the size fstat gave and one byte more, to see the end, and
// grows to `limit` only when the file has grown since: a small file's load
// touches no buffer of the whole limit.
std::optional<std::vector<std::uint8_t>> read_up_to(int fd, std::size_t limit, std::size_t expected) {
    std::vector<std::uint8_t> bytes(std::min(limit, expected + 1));
    std::size_t done = 0;
    for (;;) {
        const std::optional<std::size_t> count = read_fully(fd, std::span(bytes).subspan(done));
        if (!count) return std::nullopt;
        done += *count;
        if (done < bytes.size() || bytes.size() == limit) break;
        bytes.resize(limit);
    }
    bytes.resize(done);
    return bytes;
}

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
    if (::lstat(join(directory, resident_name).c_str(), &st) == 0) return std::string(resident_name);
    return entry_ignoring_case(directory, resident_name);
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

// What a file of this mode is, for the message that refuses it.
std::string_view file_kind(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "a special file";
}

Fault not_regular(const std::string& path, mode_t mode) {
    std::string message = "KVX.COM is ";
    message.append(file_kind(mode));
    message.append(", not a regular file.");
    return fault_with_row(FaultKind::resident_not_regular, message, path);
}

// A file that cannot be opened or read, and the system's reason.
Fault unreadable(std::string_view what, const std::string& path) {
    return fault_with_reason(FaultKind::resident_unreadable, what, path, errno);
}

// ---- saving ----------------------------------------------------------------

// Held for the length of a save. Termination signals wait until it is over,
// so that the run never ends with a temporary file left behind (they arrive
// as soon as it is destroyed). A file size limit makes the write fail instead
// of killing the run: SIGXFSZ is ignored meanwhile, since a blocked one would
// still be delivered afterwards.
class SaveSignals {
public:
    SaveSignals() {
        sigset_t held;
        sigemptyset(&held);
        for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) sigaddset(&held, signal);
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

// The whole file as the save leaves it: `old` with the header at offset 0
// and the area at its offset over it. An empty area writes nothing, so the
// file keeps its length.
std::vector<std::uint8_t> saved_bytes(std::vector<std::uint8_t> bytes, const Settings& settings) {
    const HeaderBytes header = encode_header(settings.header);
    if (bytes.size() < header_size) bytes.resize(header_size);
    std::copy(header.begin(), header.end(), bytes.begin());
    const std::size_t length = area_length(settings.header);
    const std::size_t offset = static_cast<std::uint16_t>(settings.header.strings_start - load_offset);
    if (length == 0) return bytes;
    if (bytes.size() < offset + length) bytes.resize(offset + length);
    std::copy_n(settings.area.begin(), length, bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    return bytes;
}

Fault changed_on_disk(const std::string& path) {
    return Fault{FaultKind::save_changed_on_disk,
                 {note_line("KVX.COM was changed by another program since kvxcfg read it")}, path, 0};
}

std::int64_t mtime_ns(const struct stat& st) {
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

// True when the file is still what the load read: the same size and
// modification time, and the same bytes as far as the load read them.
bool unchanged_since_load(const FileTarget& target, const LoadedFile& loaded) {
    return S_ISREG(target.status.st_mode) && target.status.st_size == loaded.size &&
           mtime_ns(target.status) == loaded.mtime_ns && target.bytes.size() >= loaded.bytes.size() &&
           std::equal(loaded.bytes.begin(), loaded.bytes.end(), target.bytes.begin());
}

}  // namespace

// ---- header ----------------------------------------------------------------

ResidentHeader decode_header(std::span<const std::uint8_t, header_size> bytes) {
    ResidentHeader header;
    std::copy_n(bytes.begin(), header.entry_bytes.size(), header.entry_bytes.begin());
    header.strings_start = get_u16(bytes, at_strings_start);
    header.strings_end = get_u16(bytes, at_strings_end);
    header.version_minor = bytes[at_version_minor];
    header.version_major = bytes[at_version_major];
    header.modified = bytes[at_modified];
    std::copy_n(bytes.begin() + at_slot_lengths, slot_count, header.slot_lengths.begin());
    header.keypad5_down = bytes[at_keypad5_down];
    header.home_cursor = bytes[at_home_cursor];
    header.set_cursor_shape = bytes[at_set_cursor_shape];
    header.cursor_end_line = bytes[at_cursor_end_line];
    header.cursor_start_line = bytes[at_cursor_start_line];
    header.allow_help = bytes[at_allow_help];
    header.screen_buffer_size = get_u16(bytes, at_screen_buffer_size);
    header.auto_exit = bytes[at_auto_exit];
    return header;
}

HeaderBytes encode_header(const ResidentHeader& header) {
    HeaderBytes bytes{};
    std::copy(header.entry_bytes.begin(), header.entry_bytes.end(), bytes.begin());
    put_u16(bytes, at_strings_start, header.strings_start);
    put_u16(bytes, at_strings_end, header.strings_end);
    bytes[at_version_minor] = header.version_minor;
    bytes[at_version_major] = header.version_major;
    bytes[at_modified] = header.modified;
    std::copy(header.slot_lengths.begin(), header.slot_lengths.end(), bytes.begin() + at_slot_lengths);
    bytes[at_keypad5_down] = header.keypad5_down;
    bytes[at_home_cursor] = header.home_cursor;
    bytes[at_set_cursor_shape] = header.set_cursor_shape;
    bytes[at_cursor_end_line] = header.cursor_end_line;
    bytes[at_cursor_start_line] = header.cursor_start_line;
    bytes[at_allow_help] = header.allow_help;
    put_u16(bytes, at_screen_buffer_size, header.screen_buffer_size);
    bytes[at_auto_exit] = header.auto_exit;
    return bytes;
}

// ---- checks ----------------------------------------------------------------

std::uint16_t area_length(const ResidentHeader& header) {
    return static_cast<std::uint16_t>(header.strings_end - header.strings_start);
}

bool area_readable(const ResidentHeader& header) {
    return header.strings_start >= load_offset && header.strings_end >= header.strings_start &&
           area_length(header) <= string_area_size;
}

LoadResult check_loaded(const ResidentHeader& header, std::size_t header_bytes) {
    if (header.version_major != layout_major || header.version_minor != layout_minor) return {LoadFault::incompatible_version};
    if (header_bytes < header_size) return {LoadFault::short_header};
    if (header.strings_start < load_offset) return {LoadFault::area_before_file};
    if (header.strings_start < min_strings_start) return {LoadFault::area_in_header};
    if (header.strings_end < header.strings_start) return {LoadFault::area_reversed};
    const std::size_t length = area_length(header);
    if (length > string_area_size) return {LoadFault::area_too_long, 0, 0, length};
    std::size_t sum = 0;
    for (std::size_t slot = 0; slot < slot_count; ++slot) {
        if (header.slot_lengths[slot] > max_string_bytes)
            return {LoadFault::slot_too_long, slot, header.slot_lengths[slot], length};
        sum += header.slot_lengths[slot];
    }
    if (sum != length) return {LoadFault::lengths_mismatch, 0, sum, length};
    return {};
}

std::string fault_message(const LoadResult& result) {
    const std::string damaged = "KVX.COM is damaged: ";
    switch (result.fault) {
    case LoadFault::none: return {};
    case LoadFault::incompatible_version: return "Incompatible versions of KVXCFG and KVX.";
    case LoadFault::short_header: return damaged + "the file is shorter than its 32-byte header.";
    case LoadFault::area_before_file: return damaged + "its string area would begin before the start of the file.";
    case LoadFault::area_in_header: return damaged + "its string area would begin inside its 32-byte header.";
    case LoadFault::area_reversed: return damaged + "its string area ends before it begins.";
    case LoadFault::area_too_long:
        return damaged + "its string area of " + std::to_string(result.length) + " bytes is longer than 1040 bytes.";
    case LoadFault::slot_too_long:
        return damaged + "its " + std::string(slot_names[result.slot]) + " string is " +
               std::to_string(result.value) + " bytes long, more than 79.";
    case LoadFault::lengths_mismatch:
        return damaged + "its string lengths add up to " + std::to_string(result.value) +
               " bytes, but its string area holds " + std::to_string(result.length) + ".";
    }
    return {};
}

LoadResult load_image(std::span<const std::uint8_t> image, ResidentHeader& header, StringArea& area) {
    HeaderBytes bytes{};
    const std::size_t header_bytes = std::min(image.size(), header_size);
    std::copy_n(image.begin(), header_bytes, bytes.begin());
    header = decode_header(bytes);
    area.fill(0);
    if (area_readable(header)) {
        const std::size_t offset = header.strings_start - load_offset;
        if (offset < image.size()) {
            const std::size_t count = std::min<std::size_t>(area_length(header), image.size() - offset);
            std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(offset), count, area.begin());
        }
    }
    return check_loaded(header, header_bytes);
}

// ---- the three operations --------------------------------------------------

std::optional<Fault> locate_resident_file(std::string& path) {
    for (const std::string& directory : search_directories()) {
        if (const std::optional<std::string> name = resident_name_in(directory)) {
            path = clean_path(join(directory, *name));
            return std::nullopt;
        }
    }
    return fault_with_row(FaultKind::resident_missing, "Cannot find KVX.COM.  Access to this file is required.");
}

std::optional<Fault> locate_resident_in_image(std::string_view image, std::string& path) {
    ImageName name;
    std::optional<ImageError> error = parse_image_name(image, name);
    if (!error) error = locate_in_image(name);
    if (error) return image_fault(*error);
    path = image_name_text(name);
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
// keeps, with the file's size and modification time, as `loaded`.
std::optional<Fault> check_and_keep(std::vector<std::uint8_t> bytes, std::int64_t size, std::int64_t mtime,
                                    const std::string& path, Settings& settings) {
    const LoadResult result = load_image(bytes, settings.header, settings.area);
    if (result.fault != LoadFault::none)
        return fault_with_row(FaultKind::resident_refused, fault_message(result), path);
    settings.loaded = LoadedFile{std::move(bytes), size, mtime};
    return std::nullopt;
}

// The whole file read out of the image: `loaded` holds all of it.
std::optional<Fault> load_from_image(const ImageName& name, const std::string& path, Settings& settings) {
    std::vector<std::uint8_t> bytes;
    if (std::optional<ImageError> error = read_from_image(name, bytes)) return image_fault(*error);
    const auto size = static_cast<std::int64_t>(bytes.size());
    return check_and_keep(std::move(bytes), size, 0, path, settings);
}

}  // namespace

std::optional<Fault> load_resident_file(const std::string& path, Settings& settings) {
    if (const std::optional<ImageName> image = image_file_named(path)) return load_from_image(*image, path, settings);
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return unreadable("cannot open", path);
    if (!S_ISREG(st.st_mode)) return not_regular(path, st.st_mode);
    // O_NONBLOCK: should the name have become a FIFO since, the open does not wait for a writer.
    Fd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.valid() || ::fstat(file.get(), &st) != 0) return unreadable("cannot open", path);
    if (!S_ISREG(st.st_mode)) return not_regular(path, st.st_mode);

    // The part of the file the header can point to: an area that starts at
    // the last load address and runs 1040 bytes on. The checks then work on
    // these bytes as on any image.
    std::optional<std::vector<std::uint8_t>> image =
        read_up_to(file.get(), 0x10000 - load_offset + string_area_size, static_cast<std::size_t>(st.st_size));
    if (!image) return unreadable("cannot read", path);
    if (!file.close()) return unreadable("cannot read", path);
    return check_and_keep(std::move(*image), st.st_size, mtime_ns(st), path, settings);
}

namespace {

// Everything of a save once its checks have passed, with termination signals
// held. `bytes` is what the file held when it was last read: by the load,
// then by this save; the rescue file is made from it.
std::optional<Fault> write_resident_file(const std::string& path, const Settings& settings, const SaveTrial& trial,
                                         std::vector<std::uint8_t>& bytes, std::string& directory) {
    FileTarget target;
    std::optional<Fault> fault = open_target(path, target, trial);
    directory = target.directory;
    if (fault) return fault;
    if (!unchanged_since_load(target, settings.loaded))
        return changed_on_disk(target.path);
    bytes = target.bytes;
    return replace_contents(target, saved_bytes(bytes, settings));
}

// A failed step of the save into an image: its line, as a failed save.
Fault image_save_fault(const ImageError& error) {
    Fault fault = image_fault(error);
    fault.kind = FaultKind::save_failed;
    return fault;
}

// The save into an image, as write_resident_file: the file as the image holds
// it now must be the one the load read.
std::optional<Fault> write_into_image(const ImageName& name, const std::string& path, const Settings& settings,
                                      std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint8_t> now;
    if (std::optional<ImageError> error = read_from_image(name, now)) return image_save_fault(*error);
    if (now != settings.loaded.bytes) return changed_on_disk(path);
    bytes = std::move(now);
    if (std::optional<ImageError> error = write_to_image(name, saved_bytes(bytes, settings)))
        return image_save_fault(*error);
    return std::nullopt;
}

std::optional<Fault> save_into_image(const ImageName& name, const std::string& path, const Settings& settings) {
    std::vector<std::uint8_t> bytes = settings.loaded.bytes;
    std::optional<Fault> fault = write_into_image(name, path, settings, bytes);
    if (!fault) return fault;
    ImageName image = name;
    image.path.clear();
    keep_in_rescue_file(*fault, saved_bytes(std::move(bytes), settings), directory_of(name.image),
                        RescueFor{image_name_text(image), name.path});
    return fault;
}

}  // namespace

std::optional<Fault> save_resident_file(const std::string& path, Settings& settings, std::uint8_t modified,
                                        SaveStep refused, SaveStep killed) {
    const SaveSignals signals;
    ResidentHeader& header = settings.header;
    header.modified = modified;
    // Strings that reach past the last load address (65535) cannot be
    // stored: strings_end would wrap around.
    std::size_t total = 0;
    for (const std::uint8_t length : header.slot_lengths) total += length;
    if (header.strings_start + total >= 0x10000)
        return fault_with_row(FaultKind::save_no_room,
                              "KVX.COM has no room for these printer strings: they would run past the end of its 64 KB.",
                              path);
    // A header the load would refuse is never written (it would also make the
    // area's write run past the StringArea).
    if (check_loaded(header, header_size).fault != LoadFault::none) return Fault{FaultKind::save_refused, {}, path, 0};
    if (const std::optional<ImageName> image = image_file_named(path)) return save_into_image(*image, path, settings);
    std::vector<std::uint8_t> bytes = settings.loaded.bytes;
    std::string directory;
    std::optional<Fault> fault = write_resident_file(path, settings, SaveTrial{refused, killed}, bytes, directory);
    if (fault) keep_in_rescue_file(*fault, saved_bytes(std::move(bytes), settings), directory);
    return fault;
}

}  // namespace core
