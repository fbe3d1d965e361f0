#pragma once
// An allocator for large tables read at random. On Linux an array of a few megabytes and
// more is placed at a 2 MiB boundary and offered to the kernel for 2 MiB pages: each lookup
// in it then needs one of a few address translations instead of one of thousands, which
// the processor cannot all keep, and no longer waits on a page-table walk besides the
// memory itself. Smaller arrays, and other systems, get ordinary memory. The offer is
// advice: where the kernel declines it, the array still works on small pages.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <new>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/mman.h>
#endif

namespace velmora {

template <class T>
struct HugePageAllocator {
    using value_type = T;

    static constexpr std::size_t kHugePage = std::size_t{2} << 20;

    HugePageAllocator() = default;
    template <class U>
    HugePageAllocator(const HugePageAllocator<U>& /*other*/) noexcept {}

    T* allocate(std::size_t n) {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
        const std::size_t bytes = n * sizeof(T);
        const std::size_t alignment = bytes >= kHugePage ? kHugePage : alignof(std::max_align_t);
        void* p = nullptr;
        if (posix_memalign(&p, std::max(alignment, alignof(T)), bytes) != 0) throw std::bad_alloc();
#if defined(__linux__) && !defined(__EMSCRIPTEN__) && defined(MADV_HUGEPAGE)
        if (alignment == kHugePage) (void)madvise(p, bytes, MADV_HUGEPAGE);
#endif
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t /*n*/) noexcept { std::free(p); }

    template <class U>
    bool operator==(const HugePageAllocator<U>& /*other*/) const noexcept {
        return true;
    }
};

}  // namespace velmora
