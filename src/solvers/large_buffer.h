// Uninitialised storage for the large arrays of a run: the enumeration's
// per-set arrays, the genetic algorithm's population and its sorter's
// compact copy.
//
// A request of at least 2 MiB is aligned to 2 MiB and, on Linux, offered to
// the kernel for huge pages, so that touching a 24 MiB population costs a
// dozen page faults instead of six thousand (each fault of a 4 KiB page
// costs microseconds, more under virtualisation). Nothing is written on
// allocation: every user writes each element before reading it. Each buffer
// is owned by its caller: nothing is shared between runs or threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace learnsched {

inline constexpr std::size_t kLargePage = std::size_t{2} << 20;

// The memory allocateLarge(bytes) takes: a large request in whole huge
// pages, every one of which is touched when its first byte is.
inline std::uint64_t largeAllocationBytes(std::uint64_t bytes)
{
    if (bytes < kLargePage) return bytes;
    return (bytes + kLargePage - 1) / kLargePage * kLargePage;
}

// `bytes` of storage as above, or nullptr when it cannot be had; given back
// with releaseLarge(data, bytes). Large requests are mapped directly rather
// than taken from the heap (a heap block freed and taken again would come
// back trimmed, in small pages), in whole huge pages, which the kernel
// places on a huge page's boundary. Where it does not, the huge pages cover
// the aligned part and the ends are touched in small pages.
inline void* allocateLarge(std::size_t bytes)
{
    if (bytes < kLargePage) return std::malloc(bytes > 0 ? bytes : 1);
    if (bytes > ~std::size_t{0} / 2) return nullptr;
    const auto rounded = static_cast<std::size_t>(largeAllocationBytes(bytes));
#if defined(__linux__)
    void* mapped = mmap(nullptr, rounded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
#if defined(MADV_HUGEPAGE)
    madvise(mapped, rounded, MADV_HUGEPAGE);
#endif
    return mapped;
#else
    return std::aligned_alloc(kLargePage, rounded);
#endif
}

inline void releaseLarge(void* data, std::size_t bytes) noexcept
{
    if (!data) return;
#if defined(__linux__)
    if (bytes >= kLargePage) {
        munmap(data, static_cast<std::size_t>(largeAllocationBytes(bytes)));
        return;
    }
#endif
    (void)bytes;
    std::free(data);
}

template <typename T>
class LargeBuffer {
public:
    LargeBuffer() = default;
    explicit LargeBuffer(std::size_t count) : count_(count)
    {
        if (count > ~std::size_t{0} / sizeof(T)) throw std::bad_alloc();
        // Below a huge page from the ordinary allocator, as a vector's would
        // be (the plain forms of new and delete, which a program that
        // replaces them replaces first).
        const std::size_t bytes = count * sizeof(T);
        if (bytes < kLargePage) {
            data_ = static_cast<T*>(::operator new(bytes > 0 ? bytes : 1));
        } else {
            data_ = static_cast<T*>(allocateLarge(bytes));
            if (!data_) throw std::bad_alloc();
        }
    }
    ~LargeBuffer() { release(); }
    LargeBuffer(const LargeBuffer&) = delete;
    LargeBuffer& operator=(const LargeBuffer&) = delete;
    LargeBuffer(LargeBuffer&& other) noexcept : data_(other.data_), count_(other.count_)
    {
        other.data_ = nullptr;
        other.count_ = 0;
    }
    LargeBuffer& operator=(LargeBuffer&& other) noexcept
    {
        if (this != &other) {
            release();
            data_ = other.data_;
            count_ = other.count_;
            other.data_ = nullptr;
            other.count_ = 0;
        }
        return *this;
    }

    // At least `count` elements, the earlier ones not kept.
    void ensure(std::size_t count)
    {
        if (count > count_) *this = LargeBuffer(count);
    }

    T* data() { return data_; }
    const T* data() const { return data_; }
    T& operator[](std::size_t k) { return data_[k]; }
    const T& operator[](std::size_t k) const { return data_[k]; }
    std::size_t size() const { return count_; }

private:
    void release() noexcept
    {
        if (count_ * sizeof(T) < kLargePage)
            ::operator delete(data_);
        else
            releaseLarge(data_, count_ * sizeof(T));
    }

    T* data_ = nullptr;
    std::size_t count_ = 0;
};

}  // namespace learnsched
