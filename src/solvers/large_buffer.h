// Uninitialised storage for the large per-set arrays of the enumeration.
//
// A request of at least 2 MiB is aligned to 2 MiB and, on Linux, offered to
// the kernel for huge pages, so that touching a 4 MiB array costs two page
// faults instead of a thousand. Nothing is written on allocation: every
// user writes each element before reading it. One buffer per call, owned
// by its caller: nothing is shared between runs or threads.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace learnsched {

template <typename T>
class LargeBuffer {
public:
    explicit LargeBuffer(std::size_t count) : count_(count)
    {
        constexpr std::size_t kHuge = std::size_t{2} << 20;
        const std::size_t bytes = count * sizeof(T);
        if (bytes >= kHuge) {
            const std::size_t rounded = (bytes + kHuge - 1) / kHuge * kHuge;
            data_ = static_cast<T*>(std::aligned_alloc(kHuge, rounded));
#if defined(__linux__) && defined(MADV_HUGEPAGE)
            if (data_) madvise(data_, rounded, MADV_HUGEPAGE);
#endif
        } else {
            data_ = static_cast<T*>(std::malloc(bytes > 0 ? bytes : 1));
        }
        if (!data_) throw std::bad_alloc();
    }
    ~LargeBuffer() { std::free(data_); }
    LargeBuffer(const LargeBuffer&) = delete;
    LargeBuffer& operator=(const LargeBuffer&) = delete;
    LargeBuffer(LargeBuffer&& other) noexcept : data_(other.data_), count_(other.count_)
    {
        other.data_ = nullptr;
        other.count_ = 0;
    }

    T& operator[](std::size_t k) { return data_[k]; }
    const T& operator[](std::size_t k) const { return data_[k]; }
    std::size_t size() const { return count_; }

private:
    T* data_ = nullptr;
    std::size_t count_ = 0;
};

}  // namespace learnsched
