// core/killed_save: what a save into an image that was killed before its
// end left beside the file, found and cleaned up.
//
// A save (core/image_replace) writes the new file under a temporary name
// KVXnnnnn.TMP in the file's directory, renames the old one to KVXnnnnn.OLD,
// the new one to the file's name, and removes the .OLD name. Killed between
// two of these steps it leaves one or both names, and perhaps no file under
// the file's own name: then the .OLD file stands for it.
//
// Only what such a save leaves counts: names in exactly that form (upper
// case, as the save makes them), each holding a file that the load's checks
// accept as a KVX.COM, at most one of each kind: a .TMP name beside the
// file, a .OLD name where the file is missing (and a .TMP beside that). Any
// other file, whatever its name, is never taken for a leftover, so never
// removed or renamed; a .OLD name beside the file (a save killed after its
// second rename leaves one, a copy of the old file) stays as the user's.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/image_name.hpp"

namespace core {

// The extensions of the names a save gives the new and the old file.
inline constexpr std::string_view temporary_extension = "TMP", old_extension = "OLD";

// KVXnnnnn.<extension> (n a digit or a capital letter), as the save writes it.
bool is_save_name(std::string_view leaf, std::string_view extension);
// A name of that form that no entry of the directory has, in any letter
// case, and that is not `other`.
std::string free_save_name(const std::vector<std::string>& entries, std::string_view extension, std::string_view other);

// What a killed save of the file at `path` left among `entries`, a listing
// of its directory in `fs` (or of more): nothing unless the names and their
// files are in a state such a save leaves; the candidates' contents are read
// to check them.
KilledSave killed_save_among(const FileSystem& fs, const std::vector<std::string>& entries, const std::string& path);
// Files that a killed save left only as KVXnnnnn.OLD, looked for where no
// file was found: name.path when it is given, else KVX.COM in each directory
// of the file system that holds such a name; each is added to `found`.
[[nodiscard]] std::optional<ImageError> find_killed_saves(const FileSystem& fs, const ImageName& name,
                                                          std::vector<ImageName>& found);
// The name the file stands under in the image: its own, or the .OLD name of
// a killed save when that is all there is.
const std::string& stored_path(const ImageName& name);

// What a killed save left beside the file, and what the next run that
// writes will do with it, in one line; empty when it left nothing.
std::string killed_save_note(const ImageName& name);
// Finishes or rolls back what a killed save left (the lock on the image
// held), once the whole file system is found sound: the .OLD file gets the
// file's name back when the file is missing, and every other name the save
// left is removed. `said` becomes the line that tells what was done (empty
// when there was nothing to do).
[[nodiscard]] std::optional<ImageError> clean_up_killed_save(ImageName& name, std::string& said);

}  // namespace core
