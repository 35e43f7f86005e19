// Test support: FAT file systems with one kind of damage each, and sound ones
// that look unusual, for the tests of the whole file system check and of the
// saves into images that rely on it.
//
// Every image is made by mkfs.fat (FAT12 on 1440 KB, FAT16 on 20000 KB,
// FAT32 on 66000 KB, all with clusters of one 512-byte sector), either from
// the image's first byte or as the one FAT partition of an MBR disk (sectors
// 2048 on, a Linux partition behind it), and filled through mtools with:
//   /A.TXT (1300 bytes, 3 clusters), /B.TXT (1100 bytes, 3 clusters),
//   /SUB/ with /SUB/C.TXT (700 bytes), /DOS/ with /DOS/KVX.COM (a sample
//   KVX.COM of 2036 bytes, 4 clusters),
// in that order. A damage is then written into the FAT or the directory
// entries directly, at the places the boot sector's geometry gives.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/fat_volume.hpp"
#include "sample_file.hpp"

namespace kvxtest {

enum class ImageCase : std::uint8_t {
    // Sound file systems.
    sound,            // the files above, nothing more
    long_names,       // and long, mixed-case and non-ASCII names, files and a folder
    deleted_entries,  // and files and folders made and deleted again (deleted entries, long ones too)
    many_folders,     // and 40 folders of two files each, and a nest 12 deep
    full_root,        // and the root directory filled to its last entry (FAT32: two whole clusters)
    unmirrored,       // FAT32: mirroring off, the first FAT active, the second one stale
    // Damaged ones, each refused with the fault the built image names.
    lost_chain,             // /A.TXT's clusters marked free, its entry kept
    larger_than_partition,  // the partition shrunk by 1 MB, its file system not (partitioned only)
    cut_short,              // the image ends inside /DOS/KVX.COM's second cluster
    second_fat_active,      // FAT32: mirroring off, the second FAT active, /A.TXT freed in the first
    fats_disagree,          // /A.TXT's clusters freed in the second FAT only
    cross_link,             // /B.TXT's first cluster leads into /A.TXT's second
    folder_loop,            // /SUB/LOOP's first cluster is /SUB's own
    chain_loops,            // /DOS/KVX.COM's third cluster leads back to its first
    chain_into_free,        // /DOS/KVX.COM's second cluster marked free
    chain_past_end,         // /DOS/KVX.COM's second cluster leads past the file system's last cluster
    wrong_size,             // /DOS/KVX.COM's entry says 4000 bytes, its chain holds 4 clusters
    no_clusters,            // /DOS/KVX.COM's entry has first cluster 0 (its size still 2036), its chain freed
};

struct ImageCaseInfo {
    ImageCase what;
    std::string_view name;  // for test traces: "lost_chain"
    bool damaged;
};

// Every case, sound ones first.
const std::vector<ImageCaseInfo>& image_cases();

struct ImageKind {
    int bits = 12;             // 12, 16 or 32
    bool partitioned = false;  // behind an MBR partition table
};

// The six kinds: each width, without and with a partition table.
std::vector<ImageKind> image_kinds();

// Whether the case can be built in that kind of image (the FAT32 flags only
// in FAT32, a partition's length only where a table names one).
bool applies(ImageCase what, ImageKind kind);

struct BuiltImage {
    std::string path;                     // the image file
    std::string mtools_name;              // path, or path@@OFFSET behind a partition table
    std::uint64_t offset = 0;             // the file system's first byte
    std::optional<std::uint64_t> length;  // the partition's bytes; none from the image's first byte
    std::string resident_path = "/DOS/KVX.COM";
    kvxsample::Bytes resident;                // KVX.COM's bytes as they were put in
    std::optional<core::VolumeFault> fault;   // the fault the check must find; none for a sound image
    bool fsck_clean = true;                   // fsck.fat -n finds nothing (a sound image but unmirrored)
};

// Builds the case into a new image at `path` (replaced if there); throws
// std::runtime_error when a tool fails or a case does not apply.
BuiltImage build_image(const std::string& path, ImageCase what, ImageKind kind);

// The file system of `image` alone (the partition's bytes copied out into
// `into`), for tools that take no offset, such as fsck.fat.
void copy_file_system(const BuiltImage& image, const std::string& into);

}  // namespace kvxtest
