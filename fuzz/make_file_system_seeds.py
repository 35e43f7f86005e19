#!/usr/bin/env python3
# Writes the seed corpus of fuzz/file_system_fuzz.cpp into
# fuzz/corpus/file_system/. The first byte of a seed is the target's mode:
# 0 an image's own bytes (here a FAT12 file system of 7 sectors: boot, two
# FATs, the root, 3 clusters), 1 and 2 edits (offset low, offset high,
# value) to the target's own sound image, anywhere or inside its FATs.
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "file_system")


def tiny_image(first_of_a=2, size_of_a=600):
    image = bytearray(7 * 512)
    image[0:3] = b"\xEB\x3C\x90"
    struct.pack_into("<HBHBHHBH", image, 11, 512, 1, 1, 2, 16, 7, 0xF8, 1)
    image[510:512] = b"\x55\xAA"
    for table in (512, 1024):
        # entries 0, 1; A.TXT in clusters 2-3; the folder SUB in cluster 4
        image[table:table + 6] = bytes([0xF8, 0xFF, 0xFF, 0x03, 0xF0, 0xFF])
        image[table + 6:table + 8] = bytes([0xFF, 0x0F])
    root = 3 * 512
    image[root:root + 11] = b"A       TXT"
    image[root + 11] = 0x20
    struct.pack_into("<HI", image, root + 26, first_of_a, size_of_a)
    image[root + 32:root + 43] = b"SUB        "
    image[root + 43] = 0x10
    struct.pack_into("<H", image, root + 32 + 26, 4)
    sub = 4 * 512 + (4 - 2) * 512
    image[sub:sub + 11] = b".          "
    image[sub + 11] = 0x10
    struct.pack_into("<H", image, sub + 26, 4)
    image[sub + 32:sub + 43] = b"..         "
    image[sub + 43] = 0x10
    return bytes(image)


seeds = {
    "raw_tiny_fat12": b"\x00" + tiny_image(),
    "raw_wrong_size": b"\x00" + tiny_image(size_of_a=3000),
    "raw_cross_link": b"\x00" + tiny_image(first_of_a=4),
    "sound": b"\x01",
    "edit_root_first_cluster": b"\x01" + bytes([0x00 + 32 + 26, 0x06, 0x05]),
    "fat_cluster_freed": b"\x02" + bytes([0x04, 0x00, 0x00]),
    "fat_cross_link": b"\x02" + bytes([0x03, 0x00, 0x05]),
    "fat_copies_differ": b"\x02" + bytes([0x03, 0x02, 0x07]),
}
os.makedirs(here, exist_ok=True)
for name, data in seeds.items():
    assert len(data) <= 4096, name
    with open(os.path.join(here, name), "wb") as out:
        out.write(data)
