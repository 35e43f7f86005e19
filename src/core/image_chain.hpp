// core/image_chain: the cluster chain of a file in an image checked before
// anything is written over it or removed (core/fat_chain reads the FAT; here
// mtools says where the chain starts and how long the file is).
#pragma once

#include <optional>

#include "core/fat_chain.hpp"
#include "core/image_name.hpp"

namespace core {

// The chain of the file `name` in `fs`, checked against its directory
// entry's size and the first clusters of every other entry of the file
// system; nullopt with `error` when mtools cannot say them.
[[nodiscard]] std::optional<ChainCheck> chain_of(const FileSystem& fs, const ImageName& name, ImageError& error);
// A damaged chain, as the refusal of a write: damaged, with the fault's words.
ImageError damaged_chain(const ImageName& name, const ChainCheck& check);
// The file's chain must be sound before it is replaced: damaged (or what
// kept it from being checked) when it is not.
[[nodiscard]] std::optional<ImageError> check_file_chain(const FileSystem& fs, const ImageName& name);

}  // namespace core
