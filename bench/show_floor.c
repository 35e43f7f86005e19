/* bench/show_floor: the floor for kvxcfg --show, a minimal C program that
 * reads KVX.COM in the current directory and prints its 13 printer strings,
 * one line each, as NAME= and every byte as two hex digits and "/".
 * Exit status 1 when the file cannot be read or its header does not fit. */
#include <stdio.h>

int main(void) {
    static const char *const names[13] = {"INIT", "LINE", "ENDP", "ALT-1", "ALT-2", "ALT-3", "ALT-4",
                                          "ALT-5", "ALT-6", "ALT-7", "ALT-8", "ALT-9", "ALT-0"};
    static unsigned char file[65536];
    FILE *in = fopen("KVX.COM", "rb");
    if (!in) return 1;
    const size_t size = fread(file, 1, sizeof file, in);
    fclose(in);
    if (size < 32) return 1;
    size_t at = (size_t)(file[3] | file[4] << 8) - 256;
    for (int k = 0; k < 13; ++k) {
        const size_t length = file[10 + k];
        if (at + length > size) return 1;
        printf("%s=", names[k]);
        for (size_t i = 0; i < length; ++i) printf("%02X/", file[at + i]);
        putchar('\n');
        at += length;
    }
    return 0;
}
