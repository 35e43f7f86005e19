// bench/image_bench: a save into a disk image (kvxcfg -i IMAGE --set, exec to
// exit) beside one `mcopy -o` of the same KVX.COM out of the same image, on a
// 1.44 MB floppy (FAT12), a 32 MB FAT16 and a 256 MB FAT32 image, each
// holding KVX.COM alone and holding 20,000 more files (empty ones in 20
// folders, so that the floppy holds them too). Runs are interleaved; times
// are medians.
#pragma once

#include <string>
#include <vector>

namespace bench {

struct ImageSave {
    std::string image;    // "1.44 MB FAT12", ...
    int files = 0;        // files beside KVX.COM
    int runs = 0;
    double save_ms = 0;   // kvxcfg -i IMAGE --set help=...
    double mcopy_ms = 0;  // mcopy -o -i IMAGE ::/KVX.COM FILE
};

// Builds the images in `dir` (mkfs.fat and mtools) and times each.
std::vector<ImageSave> measure_image_saves(const std::string& dir, int runs);

// The section of the tables; false when a target is missed: each save
// within 8 x its mcopy -o, and the save with 20,000 files within 1.25 x the
// one in the same empty image.
bool print_image_saves(const std::vector<ImageSave>& saves);

}  // namespace bench
