// SPDX-License-Identifier: BSL-1.0
// The build settings the linked_stack headers share, worked out once. Not
// for programs to include: a header of the library includes it at its top to
// define the macros below, and again at its end, with LINKED_STACK_CONFIG_END
// defined, to undefine them all (that macro too), so that none is left for
// the program that included the header. No include guard, by design: each
// inclusion either defines the set or ends it.
//
//   LINKED_STACK_EXCEPTIONS            defined when exceptions are enabled
//   LINKED_STACK_COLD                  keeps a rarely taken path out of the
//                                      inlined hot code
//   LINKED_STACK_CONSTEXPR             constexpr where C++20's constant
//                                      evaluation of allocation is available
//   LINKED_STACK_CONSTANT_EVALUATION   defined in those builds
//   LINKED_STACK_RANGES                defined where the standard library has
//                                      C++20's ranges and concepts
//   LINKED_STACK_ALIGNED_NEW           defined where aligned allocation is
//                                      available
#ifdef LINKED_STACK_CONFIG_END

#undef LINKED_STACK_EXCEPTIONS
#undef LINKED_STACK_COLD
#undef LINKED_STACK_CONSTEXPR
#undef LINKED_STACK_CONSTANT_EVALUATION
#undef LINKED_STACK_RANGES
#undef LINKED_STACK_ALIGNED_NEW
#undef LINKED_STACK_CONFIG_END

#else

#include <cstddef>

// Exceptions off: g++ and clang leave __cpp_exceptions undefined; MSVC's
// library says so by _HAS_EXCEPTIONS=0, which <cstddef> has defined by now.
#if defined(_HAS_EXCEPTIONS)
#if _HAS_EXCEPTIONS
#define LINKED_STACK_EXCEPTIONS 1
#endif
#elif defined(__cpp_exceptions)
#define LINKED_STACK_EXCEPTIONS 1
#endif

#if defined(__GNUC__)
#define LINKED_STACK_COLD __attribute__((noinline, cold))
#elif defined(_MSC_VER)
#define LINKED_STACK_COLD __declspec(noinline)
#else
#define LINKED_STACK_COLD
#endif

// C++20's additions, compiled only where the standard library has them, so
// that a C++17 translation unit includes nothing more.
#if __cplusplus >= 202002L && defined(__has_include)
#if __has_include(<version>)
#include <version>
#endif
#endif
#if defined(__cpp_lib_ranges) && __cpp_lib_ranges >= 201911L
#define LINKED_STACK_RANGES 1
#endif
#if defined(__cpp_constexpr_dynamic_alloc) &&     \
    defined(__cpp_lib_constexpr_dynamic_alloc) && \
    defined(__cpp_lib_is_constant_evaluated)
#define LINKED_STACK_CONSTEXPR constexpr
#define LINKED_STACK_CONSTANT_EVALUATION 1
#else
#define LINKED_STACK_CONSTEXPR
#endif

// Built without aligned allocation (g++ -fno-aligned-new), the compiler
// defines neither __cpp_aligned_new nor std::align_val_t.
#if defined(__cpp_aligned_new)
#define LINKED_STACK_ALIGNED_NEW 1
#endif

#endif  // LINKED_STACK_CONFIG_END
