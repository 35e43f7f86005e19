// core/file_replace: new contents for an existing file, without losing the
// file or what it is.
//
// The new contents go into a new file beside the old one, which then takes
// its name (rename): until that moment the old file is untouched. A rename
// gives the name a new inode, though, so it is used only when nothing is lost
// by it: the file has one link, carries no ACLs or extended attributes, the
// new file can be given its owner and group, and its directory may be
// written, and the rename itself works (a file mounted on its own, as
// containers hand them out, refuses it with EBUSY). Otherwise the file is
// written in place, as careful editors do: room for the new size is claimed
// first, the changed bytes written and synced; should a step fail, the old
// bytes go back. Either way a failure leaves the file as it was. Only the
// file's first bytes change: the rest is copied from the old file a block at
// a time, never held in memory.
//
// The new file is made unnamed (O_TMPFILE) and named only just before the
// rename, so that a run killed meanwhile leaves nothing behind; where the
// file system cannot do that, or the run is killed between naming and
// rename, the name (".KVX.COM.kvxcfg-XXXXXX" for KVX.COM) is one that
// remove_stale_temp_files knows.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/fault.hpp"
#include "core/file_descriptor.hpp"

namespace core {

// A file opened for new contents.
struct FileTarget {
    std::string path;                // the file written: symbolic links followed
    std::string directory;           // the directory that holds it
    Fd file;                         // open for reading and writing
    struct stat status{};            // as found when it was opened
    std::vector<std::uint8_t> head;  // its first bytes then, head_limit at most
};

// Opens the file at `path` for reading and writing and reads its first
// `head_limit` bytes. The fault says why when that fails, or when the file
// has no write permission bit (read-only for every user, a privileged one
// included).
[[nodiscard]] std::optional<Fault> open_target(const std::string& path, std::size_t head_limit, FileTarget& target);

// Gives the file `head` in place of its first bytes (head is at least as long
// as target.head), the rest of the file as it is, as told above.
[[nodiscard]] std::optional<Fault> replace_head(FileTarget& target, std::span<const std::uint8_t> head);

// `path` with its symbolic links followed; `path` itself when that fails.
std::string resolved_path(const std::string& path);
// The directory part of `path` ("." for a bare name) and its last part.
std::string directory_of(const std::string& path);
std::string base_name(const std::string& path);

// Removes the new files of earlier saves of `path` that never got to their
// rename: only the exact name pattern, owned by this user, and older than now.
void remove_stale_temp_files(const std::string& path);

}  // namespace core
