/* bench/loader_floor: the floor for the definition file loader, a minimal C
 * loop of fgets over the same file, at most 99 characters a read as the
 * loader takes them.
 * Usage: kvx-loader-floor FILE RUNS; prints each run's time in ns, one a
 * line, then "reads N" (the fgets calls of one run). */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static long long now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: kvx-loader-floor FILE RUNS\n");
        return 2;
    }
    const int runs = atoi(argv[2]);
    unsigned long reads = 0;
    for (int r = 0; r < runs; ++r) {
        const long long start = now_ns();
        FILE *file = fopen(argv[1], "r");
        if (!file) return 1;
        char line[100];
        reads = 0;
        while (fgets(line, sizeof line, file)) ++reads;
        fclose(file);
        printf("%lld\n", now_ns() - start);
    }
    printf("reads %lu\n", reads);
    return 0;
}
