#pragma once

// Every form of the global operator new, each with a delete that goes with
// it, for the tests of what defines them (the program heap's and the
// benchmarks' heap counter's): the sized deletes pass the size asked, the
// others leave the heap to find it.

#include <cstddef>
#include <new>

// clang before 19 declares the sized forms only when asked to call them
// (-fsized-deallocation); the programs' operator new defines them all, and
// g++'s code calls them.
#if !defined(__cpp_sized_deallocation)
void operator delete(void* block, std::size_t size) noexcept;
void operator delete[](void* block, std::size_t size) noexcept;
void operator delete(void* block, std::size_t size, std::align_val_t alignment) noexcept;
void operator delete[](void* block, std::size_t size, std::align_val_t alignment) noexcept;
#endif

namespace dorvek::program_heap::operator_new_forms {

struct Form {
  const char* name;
  void* (*make)(std::size_t);
  void (*unmake)(void*, std::size_t);
  std::size_t alignment;  // what the form's blocks are aligned to
};

inline constexpr std::size_t kDefault = alignof(std::max_align_t);

inline const Form kForms[] = {
    {"new, delete", [](std::size_t n) { return ::operator new(n); },
     [](void* p, std::size_t) { ::operator delete(p); }, kDefault},
    {"new, sized delete", [](std::size_t n) { return ::operator new(n); },
     [](void* p, std::size_t n) { ::operator delete(p, n); }, kDefault},
    {"new[], sized delete[]", [](std::size_t n) { return ::operator new[](n); },
     [](void* p, std::size_t n) { ::operator delete[](p, n); }, kDefault},
    {"new[], delete[]", [](std::size_t n) { return ::operator new[](n); },
     [](void* p, std::size_t) { ::operator delete[](p); }, kDefault},
    {"nothrow new, nothrow delete", [](std::size_t n) { return ::operator new(n, std::nothrow); },
     [](void* p, std::size_t) { ::operator delete(p, std::nothrow); }, kDefault},
    {"nothrow new[], delete[]", [](std::size_t n) { return ::operator new[](n, std::nothrow); },
     [](void* p, std::size_t) { ::operator delete[](p); }, kDefault},
    {"nothrow new[], nothrow delete[]",
     [](std::size_t n) { return ::operator new[](n, std::nothrow); },
     [](void* p, std::size_t) { ::operator delete[](p, std::nothrow); }, kDefault},
    {"new aligned 64, sized aligned delete",
     [](std::size_t n) { return ::operator new (n, std::align_val_t{64}); },
     [](void* p, std::size_t n) { ::operator delete (p, n, std::align_val_t{64}); }, 64},
    {"new[] aligned 64, aligned delete[]",
     [](std::size_t n) { return ::operator new[](n, std::align_val_t{64}); },
     [](void* p, std::size_t) { ::operator delete[](p, std::align_val_t{64}); }, 64},
    {"nothrow new[] aligned 64, nothrow aligned delete[]",
     [](std::size_t n) { return ::operator new[](n, std::align_val_t{64}, std::nothrow); },
     [](void* p, std::size_t) { ::operator delete[](p, std::align_val_t{64}, std::nothrow); }, 64},
    {"new[] aligned 128, sized aligned delete[]",
     [](std::size_t n) { return ::operator new[](n, std::align_val_t{128}); },
     [](void* p, std::size_t n) { ::operator delete[](p, n, std::align_val_t{128}); }, 128},
    {"new aligned 4096, aligned delete",
     [](std::size_t n) { return ::operator new (n, std::align_val_t{4096}); },
     [](void* p, std::size_t) { ::operator delete (p, std::align_val_t{4096}); }, 4096},
    {"nothrow new[] aligned 4096, sized aligned delete[]",
     [](std::size_t n) { return ::operator new[](n, std::align_val_t{4096}, std::nothrow); },
     [](void* p, std::size_t n) { ::operator delete[](p, n, std::align_val_t{4096}); }, 4096},
    {"nothrow new aligned 4096, nothrow aligned delete",
     [](std::size_t n) { return ::operator new (n, std::align_val_t{4096}, std::nothrow); },
     [](void* p, std::size_t) { ::operator delete (p, std::align_val_t{4096}, std::nothrow); },
     4096},
};

}  // namespace dorvek::program_heap::operator_new_forms
