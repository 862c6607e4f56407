#pragma once

// Sets up the C library's heap for a program that builds a few hundred thousand small blocks
// at start: the first tens of megabytes of the heap are backed by large pages where the kernel
// offers them on request, which spares a fault per 4 KiB page touched. Call first thing in
// main, before any thread starts. Does nothing where it cannot help (another allocator, a
// sanitizer's heap, large pages turned off).
namespace platform {

void PrepareHeap();

} // namespace platform
