// core/image_name: the name of a file in an image taken apart and written
// back, and the image opened; where its file systems are is read from the
// image itself (core/partition_table).

#include "core/image_name.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "core/partition_table.hpp"
#include "core/text.hpp"

namespace core {

namespace {

// Uses lstat, so a symbolic link counts as existing even when its target is gone. A failure of any
// kind, such as a directory that may not be searched, counts as no file.
bool file_exists(std::string_view path) {
    struct stat st{};
    return ::lstat(std::string(path).c_str(), &st) == 0;
}

// The offset at the end of `image` (IMAGE@@OFFSET), taken off it; none when
// the whole names a file, or what follows @@ is not a number.
std::optional<std::uint64_t> take_offset(std::string_view& image) {
    const std::size_t at = image.rfind("@@");
    // A name that ends in @@ keeps it as part of the name, and so does an existing file whose own
    // name contains @@.
    if (at == std::string_view::npos || at + 2 == image.size() || file_exists(image)) return std::nullopt;
    const std::string_view digits = image.substr(at + 2);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars stops at the first character that is no digit, so the end is compared too:
    // "dos.img@@32256" gives 32256, while "dos.img@@32256x" and a number too large for 64 bits
    // stay whole as the image's name.
    if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    image = image.substr(0, at);
    return value;
}

}  // namespace

// ---- names -----------------------------------------------------------------

bool names_file_in_image(std::string_view text) { return text.find("::") != std::string_view::npos && !file_exists(text); }

// Splits the text from its end: first the path after the last "::", then the offset that ends what
// is left. "dos.img@@32256::DIR\A.TXT" becomes image "dos.img", offset 32256 and path
// "/DIR/A.TXT"; without "::" the path stays empty. `name` is assigned only on success, so a
// refused text leaves it as it was.
std::optional<ImageError> parse_image_name(std::string_view text, ImageName& name) {
    const std::size_t separator = file_exists(text) ? std::string_view::npos : text.rfind("::");
    std::string_view image = text.substr(0, separator);
    std::string path;
    if (separator != std::string_view::npos) {
        path = std::string(text.substr(separator + 2));
        std::ranges::replace(path, '\\', '/');
        if (!path.starts_with('/')) path.insert(0, "/");
        // An empty path has become "/" by now, so "dos.img::" is refused here. The cast keeps
        // bytes from 0x80 up from counting as control characters where char is signed.
        const bool bad = path == "/" || path.ends_with('/') || std::ranges::any_of(path, [](char ch) {
            return static_cast<unsigned char>(ch) < 0x20 || std::string_view("\"*:<>?|").find(ch) != std::string_view::npos;
        });
        if (bad)
            return ImageError{ImageFault::bad_name,
                              "kvxcfg: " + std::string(text) + " names no file that a DOS disk image can hold", {}, 0};
    }
    // This has to follow the cut at "::", because the offset is looked for at the very end of
    // `image`.
    const std::optional<std::uint64_t> offset = take_offset(image);
    if (image.empty())
        return ImageError{ImageFault::bad_name, "kvxcfg: " + std::string(text) + " names no disk image", {}, 0};
    name = {std::string(image), offset, std::move(path)};
    return std::nullopt;
}

std::string image_name_text(const ImageName& name) {
    std::string text = name.image;
    if (name.offset) text += "@@" + std::to_string(*name.offset);
    if (!name.path.empty()) text += "::" + name.path;
    return text;
}

Fault image_fault(const ImageError& error) {
    Fault fault{FaultKind::image_unusable, {}, error.paths.empty() ? std::string() : error.paths.front(),
                error.error_number};
    // The assignment replaces the whole fault, the path and error number set above included, so it
    // must come before any line is appended.
    if (error.fault == ImageFault::not_found)
        fault = fault_with_row(FaultKind::resident_missing, "Cannot find KVX.COM.  Access to this file is required.");
    if (error.fault == ImageFault::several) fault.kind = FaultKind::resident_ambiguous;
    fault.lines.push_back({Stream::error, error.line + "\n"});
    for (const std::string& path : error.paths) fault.lines.push_back({Stream::error, "  " + path + "\n"});
    return fault;
}

// ---- paths inside a file system ---------------------------------------------

bool is_directory_entry(std::string_view path) { return path.ends_with('/'); }

// Without a slash, rfind gives npos and adding 1 wraps to 0, so the whole path is returned.
std::string_view leaf_of(std::string_view path) { return path.substr(path.rfind('/') + 1); }

// The path needs a slash: "/A.TXT" gives "/" and "/DIR/A.TXT" gives "/DIR", but a bare name would
// come back unchanged.
std::string parent_of(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == 0 ? "/" : std::string(path.substr(0, slash));
}

bool lies_in(std::string_view path, std::string_view directory, bool recursive) {
    // The closing slash keeps "/DIR" from matching "/DIR2/A.TXT".
    const std::string folder = directory == "/" ? "/" : std::string(directory) + "/";
    if (path.size() <= folder.size() || !same_ignoring_case(path.substr(0, folder.size()), folder)) return false;
    const std::string_view rest = path.substr(folder.size());
    // A subdirectory's entry ends in a slash, so for "/DIR" the rest "SUB/" still lies directly in
    // it, while "SUB/A.TXT" counts only when recursive.
    return recursive || rest.find('/') == std::string_view::npos || rest.find('/') == rest.size() - 1;
}

std::string joined(const std::string& directory, std::string_view leaf) {
    return (directory == "/" ? "" : directory) + "/" + std::string(leaf);
}

// ---- opening ---------------------------------------------------------------

// O_NONBLOCK: a FIFO under the image's name does not wait for a writer
// before it is refused.
std::optional<ImageError> open_image(const std::string& image, int mode, Fd& file) {
    file = Fd(::open(image.c_str(), mode | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat st{};
    if (!file.valid() || ::fstat(file.get(), &st) != 0) {
        // Saved at once, since building the strings below may change errno.
        const int error = errno;
        const std::string doing = mode == O_RDONLY ? "cannot open " : "cannot write ";
        return ImageError{ImageFault::unreadable, "kvxcfg: " + doing + image + ": " + std::strerror(error), {}, error};
    }
    // Without any write permission bit the image is read-only for every
    // user, a privileged one included, as KVX.COM in a folder is.
    if (mode != O_RDONLY && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return ImageError{ImageFault::unreadable, "kvxcfg: " + image + " is read-only (no write permission)", {}, 0};
    if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) return std::nullopt;
    return ImageError{ImageFault::not_image_file,
                      "kvxcfg: " + image + " is " + std::string(file_kind(st.st_mode)) + ", not a disk image", {}, 0};
}

FileSystem file_system_of(int fd, const ImageName& name) {
    FileSystem fs{fd, name.offset, std::nullopt};
    // The length stays unset when no file system found in the image starts at the offset.
    for (const FatFileSystem& system : fat_file_systems(fd))
        if (system.offset == name.offset.value_or(0)) fs.length = system.length;
    return fs;
}

std::optional<ImageError> file_systems_of(int fd, const ImageName& name, std::vector<FileSystem>& systems) {
    // A named offset is taken at its word: it gives one entry even if no FAT file system is found
    // there.
    if (name.offset) {
        systems = {file_system_of(fd, name)};
        return std::nullopt;
    }
    const std::vector<FatFileSystem> found = fat_file_systems(fd);
    if (found.empty())
        return ImageError{ImageFault::no_file_system,
                          "kvxcfg: " + name.image +
                              " holds neither a FAT file system nor a partition table with a FAT partition",
                          {}, 0};
    systems.clear();
    // Offset 0 is stored as none, the same form as a name given without @@.
    for (const FatFileSystem& system : found)
        systems.push_back({fd, system.offset == 0 ? std::nullopt : std::optional(system.offset), system.length});
    return std::nullopt;
}

}  // namespace core
