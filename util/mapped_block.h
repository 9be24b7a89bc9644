// Where a large string block lives: a private anonymous mapping of its own,
// so that it grows without a copy (the kernel moves page tables) and gives
// its pages back without touching malloc's process-wide policy.
//
// A released block is kept as the one spare, its pages handed to the kernel
// lazily (MADV_FREE): the next large block is taken from it and rewrites
// those pages without a fault unless the kernel has needed them meanwhile.
// No part is kept resident: with huge pages (asked for, where offered) a
// resident head would split the first of them, and rewriting lazily freed
// huge pages costs next to nothing.  Each taking or growing asks the
// allocation gate (util/mem.h) for the bytes asked for, as a realloc would,
// and the seam counts and observes these blocks as it does its own.
#ifndef ZUN_UTIL_MAPPED_BLOCK_H
#define ZUN_UTIL_MAPPED_BLOCK_H

#include <stddef.h>

namespace ZUN {

// Blocks of at least this many bytes are mapped; smaller ones stay on the
// heap, where a mapping's page rounding and system calls would cost more
// than a copy.
const size_t kMappedBlockFrom = 256 * 1024;

// A block of at least bytes; *mapped receives its size.  Null when the gate
// refuses or no mapping could be had.
char *takeMappedBlock(size_t bytes, size_t *mapped);

// block (of *mapped bytes) grown to at least bytes, its content kept;
// *mapped is updated.  Null, with block untouched, on failure.
char *growMappedBlock(char *block, size_t *mapped, size_t bytes);

// Gives block back: it becomes the spare or is unmapped.  Only its first
// used bytes can have been written since it was taken (the rest is as the
// last release left it), so only they are handed to the kernel again: the
// cost stays with what this use touched, not with the mapping's size.
void releaseMappedBlock(char *block, size_t mapped, size_t used);

// For tests and the benchmark: bytes of the spare (0 when there is none).
size_t spareMappedBytes();

}  // namespace ZUN

#endif
