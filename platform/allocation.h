// Memory that a failed allocation leaves as a null pointer: the tool never lets an allocation
// throw, since the C++ runtime may have no memory left to throw with, and then it would abort.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

struct c_free {
    void operator()(void* p) const { std::free(p); }
};

// An array from malloc, released with free.
template <typename T>
using c_array = std::unique_ptr<T[], c_free>;

// count values of T, cleared to 0 when zeroed is set; null when memory runs out or the size
// does not fit in size_t. No constructor runs: T is a plain number.
template <typename T>
c_array<T> allocate_array(std::size_t count, bool zeroed = false)
{
    if (count > SIZE_MAX / sizeof(T))
        return nullptr;
    std::size_t n = count > 0 ? count : 1;
    return c_array<T>(static_cast<T*>(zeroed ? std::calloc(n, sizeof(T)) : std::malloc(n * sizeof(T))));
}

// Objects of a class derived from this one live in memory from malloc, made with
// new (std::nothrow): a failed allocation is a null pointer.
struct malloc_allocated {
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size); }
    static void operator delete(void* p) noexcept { std::free(p); }
};
