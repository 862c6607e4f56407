#include "platform/heap.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TOLMARIS_SANITIZED_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TOLMARIS_SANITIZED_HEAP 1
#endif

namespace platform {

#if defined(__GLIBC__) && !defined(TOLMARIS_SANITIZED_HEAP)

namespace {

constexpr std::size_t kMiB = std::size_t(1) << 20;
// Room the heap takes at once and keeps when blocks are freed. A catalogue of 20,000
// recordings touches about 50 MiB at start.
constexpr std::size_t kHeapRoom = 64 * kMiB;
// Blocks from here up still get a mapping of their own and go back to the system when freed.
constexpr std::size_t kOwnMapping = 4 * kMiB;

// The first line of a small file under /sys; false when it cannot be read.
bool ReadSysFile(const char* path, char* text, std::size_t size)
{
    std::FILE* file = std::fopen(path, "re");
    if (!file) return false;
    const bool read = std::fgets(text, int(size), file) != nullptr;
    std::fclose(file);
    return read;
}

// The size of a large page when the kernel gives them to memory that asks, else 0.
std::size_t LargePageSize()
{
    char mode[128] = {};
    if (!ReadSysFile("/sys/kernel/mm/transparent_hugepage/enabled", mode, sizeof mode)) return 0;
    if (!std::strstr(mode, "[always]") && !std::strstr(mode, "[madvise]")) return 0;
    char size[32] = {};
    std::size_t bytes = 2 * kMiB;
    if (ReadSysFile("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size", size, sizeof size)) {
        const unsigned long long value = std::strtoull(size, nullptr, 10);
        if (value >= 4096 && value <= 64 * kMiB && (value & (value - 1)) == 0) bytes = std::size_t(value);
    }
    return bytes;
}

} // namespace

void PrepareHeap()
{
    const std::size_t page = LargePageSize();
    if (page == 0) return;
    // Setting these also ends glibc's own moving thresholds, which would send the catalogue's
    // larger arrays to mappings of their own, out of reach of the advice below.
    mallopt(M_MMAP_THRESHOLD, int(kOwnMapping));
    mallopt(M_TOP_PAD, int(kHeapRoom));
    mallopt(M_TRIM_THRESHOLD, int(kHeapRoom));
    // A block the heap's top cannot hold makes it grow now by the room above.
    void* probe = std::malloc(kMiB);
    if (!probe) return;
    const auto at = reinterpret_cast<std::uintptr_t>(probe);
    const auto top = reinterpret_cast<std::uintptr_t>(sbrk(0));
    std::free(probe);
    // Only when the block came from the contiguous heap just below the break: a heap that
    // could not grow there lives in mappings this must not touch.
    if (top == std::uintptr_t(-1) || at >= top || top - at > kHeapRoom + 4 * kMiB) return;
    const std::uintptr_t begin = (at + page - 1) & ~std::uintptr_t(page - 1);
    const std::uintptr_t end = top & ~std::uintptr_t(page - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

#else

void PrepareHeap() {}

#endif

} // namespace platform
