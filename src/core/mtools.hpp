// core/mtools: mtools' commands run on one file system of an open image,
// and what they write read back into values.
//
// Each command runs as a child program (core/process) with the image handed
// over as descriptor 3 (/dev/fd/3, followed by @@OFFSET for a partition), so
// that no name of the user's is ever parsed by mtools, and with an
// environment that no configuration of the user's can change. Paths inside
// the image are handed over with mtools' pattern characters (* ? [ ] and the
// backslash) escaped, so a name is never taken as a pattern that could match
// other files. mtools' messages are never shown: a failure comes back as an
// ImageError whose one line quotes what matters.
//
// The parsers take the text a command wrote and give nullopt when it is not
// in the form they know; that is a listing this program cannot read, never
// a damaged file system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_descriptor.hpp"
#include "core/image_name.hpp"
#include "core/process.hpp"

namespace core {

// Bytes of one file read into memory through mcopy.
inline constexpr std::size_t mtools_output_limit = 64 << 20;

// ---- running ---------------------------------------------------------------

// The environment every command gets: this process's, without MTOOLS_
// variables and HOME, and with fixed settings (no configuration file but the
// system's, names shown as stored, no refusal of an unusual geometry).
std::vector<std::string> mtools_environment();

// Runs `command` (mdir, mcopy, ...) with -i on `fs` and `arguments`;
// `source`, when valid, is given to it as /dev/fd/4.
ProgramResult run_mtools(std::string command, const FileSystem& fs, std::vector<std::string> arguments,
                         const Fd& source = Fd());
// The command started and ended with status 0.
bool succeeded(const ProgramResult& result);
// A path inside the file system as an mtools argument ("::/DOS/KVX.COM").
std::string drive_path(std::string_view path);
// The option that makes mcopy and mren skip a name that exists (long or
// short) instead of asking, so they never overwrite a file.
std::vector<std::string> never_overwrite(std::initializer_list<std::string> arguments);

// What a failed command said, in one line: the first line of its messages,
// without the command's name in front and with `image` for the descriptor it
// was given.
std::string mtools_reason(const ProgramResult& result, const std::string& command, const std::string& image);
// no_mtools when the command could not be started because it is not installed.
std::optional<ImageError> start_fault(const ProgramResult& result);
// A failed command as an ImageError: "kvxcfg: <doing> <name>: <reason>".
ImageError command_fault(ImageFault fault, const ProgramResult& result, const std::string& command,
                         const std::string& doing, const ImageName& name);
// A listing of `command` in a form this program does not read, about `name`.
ImageError unknown_listing(const std::string& command, const ImageName& name);

// ---- parsing ---------------------------------------------------------------

// `mdir -b` output: one "::/PATH" a line, a directory's ending in "/".
// The paths ("/DOS/KVX.COM", "/DOS/"); nullopt when a line is another form.
std::optional<std::vector<std::string>> parse_bare_listing(std::string_view output);
// `mdir -a` output for one file: the size its directory entry holds, the
// number behind the 8.3 name and extension in a line's first 12 columns.
std::optional<std::uint64_t> parse_listed_size(std::string_view output);
// `mattrib` output for one file ("  A  SH      ::/DOS/KVX.COM"): the
// attribute letters in front of its name.
std::optional<std::string> parse_attributes(std::string_view output);

// ---- commands --------------------------------------------------------------

// The entries of `directory` ("/" or "/DOS"; with `recursive` those of the
// whole tree below it) that `mdir -b` lists, hidden ones too, as paths
// ("/DOS/KVX.COM"; a directory ends with "/"). mdir fails on a tree without
// a single file: when the root itself can be listed, that is taken as no
// entries. `name` is the file the listing is for, in messages.
[[nodiscard]] std::optional<ImageError> list(const FileSystem& fs, const ImageName& name, std::string_view directory,
                                             bool recursive, std::vector<std::string>& paths);
// Removes the name `path` (mdel). A failure leaves it in the image: the
// callers remove names of their own, and the fault they report is the one
// that matters.
void remove_name(const FileSystem& fs, const std::string& path);

}  // namespace core
