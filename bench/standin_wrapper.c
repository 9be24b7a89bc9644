/* The smallest collection wrapper: one exec, linked statically, writes one
 * Epoch_All row to $GM_CACHE_DIR/epoch<ID>.log for "get_epoch ID" and exits
 * 0.  What the end-to-end figure of the ratio table starts for each request. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char **argv) {
    const char row[] =
        "rep_london_01;scm-london.example.net;41207;41197;up;mast;0;"
        "5a000001-1c2d-4e5f-8a9b-0c1d2e3f4a5b;7b000001-6c7d-4e8f-9a0b-1c2d3e4f5a6b;family_1;"
        "/srv/replicas/london/01.store;Y\n";
    const char *dir = getenv("GM_CACHE_DIR");
    char path[4096];
    if (argc < 3 || !dir || strcmp(argv[1], "get_epoch") != 0) return 2;
    if (snprintf(path, sizeof path, "%s/epoch%s.log", dir, argv[2]) >= (int)sizeof path) return 2;
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return 1;
    int ok = write(fd, row, sizeof row - 1) == (ssize_t)(sizeof row - 1);
    return close(fd) == 0 && ok ? 0 : 1;
}
