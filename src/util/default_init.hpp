#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

namespace qesta {

// An allocator whose resize(n) leaves new elements of trivial types unwritten, so that
// a large vector is first written, and its memory first touched, by the threads that fill it.
// Large blocks, mostly read out of order, are asked for in huge pages: fewer misses in
// translating their addresses.
template <class T>
struct DefaultInit : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = DefaultInit<U>;
    };
    DefaultInit() = default;
    template <class U>
    DefaultInit(const DefaultInit<U>&) noexcept {}

    T* allocate(size_t n) {
        if (n * sizeof(T) < kHuge)
            return std::allocator<T>::allocate(n);
        void* p = ::operator new(n * sizeof(T), std::align_val_t(kHugePage));
#ifdef MADV_HUGEPAGE
        // Only whole huge pages of the block: advice only, its failure changes nothing.
        madvise(p, n * sizeof(T) / kHugePage * kHugePage, MADV_HUGEPAGE);
#endif
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t n) {
        if (n * sizeof(T) < kHuge)
            std::allocator<T>::deallocate(p, n);
        else
            ::operator delete(p, std::align_val_t(kHugePage));
    }

    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }

    static constexpr size_t kHugePage = size_t(2) << 20;
    // Bytes from which a block is in huge pages: the last one touched is taken whole,
    // which from here on is at most a quarter of the block.
    static constexpr size_t kHuge = 4 * kHugePage;
};

}  // namespace qesta
