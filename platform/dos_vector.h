// std::vector storage from the suite's heap (dos_mem.h), so that the
// failure injection reaches the new programs' working arrays too. A refused
// block throws std::bad_alloc, which a program's frame turns into its
// "Memory Allocation Error" ending; nothing else here can fail.
#pragma once
#include <cstddef>
#include <limits>
#include <new>
#include <vector>

#include "dos_mem.h"

template <class T> struct DosAlloc {
    using value_type = T;
    DosAlloc() = default;
    template <class U> DosAlloc(const DosAlloc<U>&) {}
    T* allocate(std::size_t n)
    {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_alloc();
        void* p = dos_alloc(n * sizeof(T));
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) { dos_free(p); }
    template <class U> bool operator==(const DosAlloc<U>&) const { return true; }
};

template <class T> using DosVec = std::vector<T, DosAlloc<T>>;
