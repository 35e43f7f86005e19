/*
 * Builds scratch FAT images holding a generated KVX.COM, times a kvxcfg save and a plain mcopy on
 * each in turn, and prints the medians as a Markdown table with targets. For each kind of image
 * the measuring half stores the result of the empty image just before that of the full one. The
 * printing half relies on that order, since it judges growth against the entry before. The images
 * and the tree of small files are deleted as soon as they have served.
 */
#include "image_bench.hpp"

#include "modes_bench.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace bench {

namespace {

struct Kind {
    const char* name;
    const char* bits;
    const char* kib;
};
constexpr Kind kinds[] = {{"1.44 MB FAT12", "12", "1440"}, {"32 MB FAT16", "16", "32768"}, {"256 MB FAT32", "32", "262144"}};
// Empty files cost only directory entries: 20 x 1,000 x 32 bytes = 640,000 bytes, which fits on
// the 1,440 KiB floppy. The mcopy call below names F00 to F19 one by one, so a change of folders
// must change that list too.
constexpr int folders = 20, per_folder = 1000;

// A tree of empty files to copy in: FOLDER/Fnn/Nnnnnn.TXT.
std::string make_tree(const std::string& dir) {
    const std::string top = dir + "/files";
    for (int f = 0; f < folders; ++f) {
        char folder[32];
        std::snprintf(folder, sizeof folder, "/F%02d", f);
        std::filesystem::create_directories(top + folder);
        for (int n = 0; n < per_folder; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, "/N%05d.TXT", n);
            // The temporary stream creates the file and closes it at once, which leaves it empty.
            std::ofstream(top + folder + name);
        }
    }
    return top;
}

}  // namespace

std::vector<ImageSave> measure_image_saves(const std::string& dir, int runs) {
    setenv("MTOOLS_SKIP_CHECK", "1", 1);  // for the bare mcopy and the set-up; kvxcfg sets its own
    setenv("MTOOLSRC", "/dev/null", 1);
    const std::string tree = make_tree(dir);
    const std::string sample = dir + "/image-KVX.COM", out = dir + "/mcopy-out.bin";
    exec_to_exit({KVX_SAMPLE_BINARY, sample}, dir);
    std::vector<ImageSave> saves;
    for (const Kind& kind : kinds) {
        for (const int files : {0, folders * per_folder}) {
            const std::string image = dir + "/image-" + kind.bits + (files ? "-many" : "") + ".img";
            // mkfs.fat -C creates the image file itself, so one left under the same name has to go
            // first.
            std::filesystem::remove(image);
            exec_to_exit({"mkfs.fat", "-C", "-F", kind.bits, image, kind.kib}, dir);
            exec_to_exit({"mcopy", "-i", image, sample, "::/KVX.COM"}, dir);
            if (files) exec_to_exit({"mcopy", "-s", "-i", image, tree + "/F00", tree + "/F01", tree + "/F02", tree + "/F03",
                              tree + "/F04", tree + "/F05", tree + "/F06", tree + "/F07", tree + "/F08", tree + "/F09",
                              tree + "/F10", tree + "/F11", tree + "/F12", tree + "/F13", tree + "/F14", tree + "/F15",
                              tree + "/F16", tree + "/F17", tree + "/F18", tree + "/F19", "::/"}, dir);
            std::fprintf(stderr, "kvxbench: saves into the %s image with %d files, %d runs...\n", kind.name, files, runs);
            std::vector<double> save, copy;
            for (int r = 0; r < runs; ++r) {
                // With -o mcopy replaces the output file without asking; from the second run on
                // that file already exists.
                copy.push_back(exec_to_exit({"mcopy", "-o", "-i", image, "::/KVX.COM", out}, dir));
                // Each run changes the file: help=no and help=yes in turn.
                save.push_back(exec_to_exit({KVXCFG_BINARY, "-i", image, "--set", r % 2 ? "help=yes" : "help=no"}, dir));
            }
            saves.push_back({kind.name, files, runs, median(save), median(copy)});
            std::filesystem::remove(image);
        }
    }
    std::filesystem::remove_all(tree);
    return saves;
}

bool print_image_saves(const std::vector<ImageSave>& saves) {
    // No results means the images were not measured, which must not fail the whole benchmark.
    if (saves.empty()) return true;
    std::printf("### Saves into disk images (median of %d, interleaved)\n\n", saves.front().runs);
    std::printf("| image | files beside KVX.COM | kvxcfg -i IMAGE --set (ms) | mcopy -o (ms) | save / mcopy -o | "
                "target <= 8 x | with the files / empty | target <= 1.25 x |\n|---|---:|---:|---:|---:|---|---:|---|\n");
    bool all = true;
    for (std::size_t i = 0; i < saves.size(); ++i) {
        const ImageSave& s = saves[i];
        const double ratio = s.save_ms / s.mcopy_ms;
        const bool met = ratio <= 8;
        std::string growth = "", growth_met = "";
        // Entry i - 1 is the empty image of the same kind. For example 6 ms after 5 ms gives 1.20,
        // which is met; rows for empty images leave both growth columns blank.
        if (s.files != 0 && i > 0) {
            const double g = s.save_ms / saves[i - 1].save_ms;
            char text[32];
            std::snprintf(text, sizeof text, "%.2f", g);
            growth = text;
            growth_met = g <= 1.25 ? "met" : "**not met**";
            all = all && g <= 1.25;
        }
        all = all && met;
        std::printf("| %s | %d | %.2f | %.2f | %.2f | %s | %s | %s |\n", s.image.c_str(), s.files, s.save_ms, s.mcopy_ms,
                    ratio, met ? "met" : "**not met**", growth.c_str(), growth_met.c_str());
    }
    std::printf("\n");
    return all;
}

}  // namespace bench
