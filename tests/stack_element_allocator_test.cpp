// SPDX-License-Identifier: BSL-1.0
// Elements are constructed and destroyed through the stack's allocator, as
// in the standard's allocator-aware containers: a polymorphic allocator and a
// scoped allocator adaptor hand themselves on to the elements (uses-allocator
// construction), a plain allocator without construct() leaves each element
// its own default allocator, and an allocator's own construct() and destroy()
// are called once per element with a T*. Every member that makes elements is
// run over each of those allocators.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>
#include <memory_resource>
#include <new>
#include <scoped_allocator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "linked_stack.hpp"
#include "linked_stack_pmr.hpp"
#include "support/id_allocator.hpp"
#include "support/test_allocator.hpp"

namespace {

using linked_stack::Stack;

// An allocator with an id and no construct() or destroy() of its own.
template <typename T>
using IdAllocator = test_allocator::IdAllocator<T>;

// An element that knows whether an allocator's construct() built it, and
// counts the ones such a construct() built that went without its destroy().
struct Recorded {
  static inline int stray_destructions = 0;
  explicit Recorded(int v) : value(v) {}
  Recorded(const Recorded& other) : value(other.value) {}
  ~Recorded() {
    if (built_by_allocator && !destroyed_by_allocator) {
      ++stray_destructions;
    }
  }
  int value;
  bool built_by_allocator = false;
  bool destroyed_by_allocator = false;
};

// An allocator whose construct() and destroy() mark Recorded elements, and
// count calls for any other type (a node, say).
template <typename T>
struct RecordingAllocator {
  static inline int other_types = 0;
  using value_type = T;
  RecordingAllocator() = default;
  explicit RecordingAllocator(int) noexcept {}
  template <typename U>
  RecordingAllocator(const RecordingAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
  void deallocate(T* p, std::size_t n) noexcept {
    std::allocator<T>().deallocate(p, n);
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    if constexpr (std::is_same_v<U, Recorded>) {
      p->built_by_allocator = true;
    } else {
      ++other_types;
    }
  }
  template <typename U>
  void destroy(U* p) noexcept {
    if constexpr (std::is_same_v<U, Recorded>) {
      p->destroyed_by_allocator = true;
    } else {
      ++other_types;
    }
    p->~U();
  }
  template <typename U>
  bool operator==(const RecordingAllocator<U>&) const noexcept {
    return true;
  }
  template <typename U>
  bool operator!=(const RecordingAllocator<U>&) const noexcept {
    return false;
  }
};

// Each way of handing an allocator to elements: the stack's type, two
// allocators that compare unequal (which = 1, 2), a value built without the
// stack's allocator, and what every element of a stack s must then show.
struct PmrStrings {
  using S = linked_stack::pmr::Stack<std::pmr::string>;
  static inline test_allocator::CountingResource resources[3];
  static S::allocator_type allocator(int which) { return &resources[which]; }
  static std::pmr::string value(int i) { return std::pmr::string(1, 'a' + i); }
  static void check(const S& s) {
    for (const std::pmr::string& e : s) {
      EXPECT_EQ(e.get_allocator().resource(), s.get_allocator().resource())
          << "element " << e << " did not get the stack's resource";
    }
  }
};

struct ScopedVectors {
  using Inner =
      test_allocator::TestAllocator<int, test_allocator::NonPropagating>;
  using Element = std::vector<int, Inner>;
  using S = Stack<Element,
                  std::scoped_allocator_adaptor<test_allocator::TestAllocator<
                      Element, test_allocator::NonPropagating>>>;
  static S::allocator_type allocator(int which) {
    return S::allocator_type(which);
  }
  static Element value(int i) { return Element(static_cast<std::size_t>(i)); }
  static void check(const S& s) {
    for (const Element& e : s) {
      EXPECT_EQ(e.get_allocator().id(),
                s.get_allocator().outer_allocator().id())
          << "an element of size " << e.size()
          << " did not get the stack's inner allocator";
    }
  }
};

struct PlainVectors {
  using Element = std::vector<int, IdAllocator<int>>;
  using S = Stack<Element, IdAllocator<Element>>;
  static S::allocator_type allocator(int which) {
    return S::allocator_type(which);
  }
  static Element value(int i) { return Element(static_cast<std::size_t>(i)); }
  static void check(const S& s) {
    for (const Element& e : s) {
      EXPECT_EQ(e.get_allocator().id(), 0)
          << "the stack's allocator, which has no construct(), was handed on";
    }
  }
};

struct RecordedElements {
  using S = Stack<Recorded, RecordingAllocator<Recorded>>;
  static S::allocator_type allocator(int which) {
    return S::allocator_type(which);
  }
  static Recorded value(int i) { return Recorded(i); }
  static void check(const S& s) {
    for (const Recorded& e : s) {
      EXPECT_TRUE(e.built_by_allocator)
          << "element " << e.value << " was not built by construct()";
    }
    EXPECT_EQ(RecordingAllocator<Recorded>::other_types, 0)
        << "construct() or destroy() called for another type than the element";
  }
};

// Every member that makes elements: each builds a stack whose allocator is
// allocator(1), from values or from a stack of allocator(2).
template <typename W>
struct Maker {
  std::string name;
  std::function<typename W::S()> make;
  bool copies_the_source_allocator = false;  // select_on_container_copy_...
};

template <typename W>
std::vector<Maker<W>> makers() {
  using S = typename W::S;
  const auto a = [] { return W::allocator(1); };
  const auto values = [] {
    std::vector<typename S::value_type> v;
    v.push_back(W::value(1));
    v.push_back(W::value(2));
    return v;
  };
  const auto source = [values] {
    const auto v = values();
    return S(v.begin(), v.end(), W::allocator(2));
  };
  std::vector<Maker<W>> all{
      {"push(const T&)",
       [a] {
         S s(a());
         const auto v = W::value(1);
         s.push(v);
         return s;
       }},
      {"push(T&&)",
       [a] {
         S s(a());
         s.push(W::value(1));
         return s;
       }},
      {"emplace",
       [a] {
         S s(a());
         s.emplace(W::value(1));
         return s;
       }},
      {"list constructor",
       [a] {
         return S({W::value(1), W::value(2)}, a());
       }},
      {"iterator-pair constructor",
       [a, values] {
         const auto v = values();
         return S(v.begin(), v.end(), a());
       }},
      {"copy constructor",
       [source] {
         const S from = source();
         return S(from);
       },
       true},
      {"allocator-extended copy",
       [a, source] {
         const S from = source();
         return S(from, a());
       }},
      {"allocator-extended move between unequal allocators",
       [a, source] { return S(source(), a()); }},
      {"copy assignment",
       [a, source] {
         S s(a());
         const S from = source();
         s = from;
         return s;
       }},
      {"move assignment between unequal allocators",
       [a, source] {
         S s(a());
         s = source();
         return s;
       }},
  };
#if defined(__cpp_lib_ranges) && __cpp_lib_ranges >= 201911L
  all.push_back({"iterator-and-sentinel constructor", [a, values] {
                   const auto v = values();
                   return S(std::counted_iterator(v.begin(), 2),
                            std::default_sentinel, a());
                 }});
  all.push_back({"push_range", [a, values] {
                   S s(a());
                   s.push_range(values());
                   return s;
                 }});
#endif
  return all;
}

template <typename W>
class ElementAllocator : public ::testing::Test {
 protected:
  void SetUp() override { test_allocator::reset(); }
  void TearDown() override {
    EXPECT_EQ(Recorded::stray_destructions, 0)
        << "an element built by construct() went without destroy()";
  }
};

using Ways =
    ::testing::Types<PmrStrings, ScopedVectors, PlainVectors, RecordedElements>;
struct WayNames {
  template <typename W>
  static std::string GetName(int) {
    if (std::is_same_v<W, PmrStrings>) return "PmrStrings";
    if (std::is_same_v<W, ScopedVectors>) return "ScopedVectors";
    if (std::is_same_v<W, PlainVectors>) return "PlainVectors";
    return "RecordedElements";
  }
};
TYPED_TEST_SUITE(ElementAllocator, Ways, WayNames);

TYPED_TEST(ElementAllocator, EveryMemberThatMakesElementsUsesTheAllocator) {
  for (const Maker<TypeParam>& maker : makers<TypeParam>()) {
    SCOPED_TRACE(maker.name);
    using A = typename TypeParam::S::allocator_type;
    const A expected =
        maker.copies_the_source_allocator
            ? std::allocator_traits<A>::select_on_container_copy_construction(
                  TypeParam::allocator(2))
            : TypeParam::allocator(1);
    const auto s = maker.make();
    EXPECT_FALSE(s.empty());
    EXPECT_TRUE(s.get_allocator() == expected) << "not the stack's allocator";
    TypeParam::check(s);
  }
}

// What the standard's pmr containers allow: a stack of pmr strings kept off
// the global heap by an arena over a fixed buffer, with a default resource
// that refuses every request, so that any string built elsewhere fails.
TEST(PmrStack, StringsOverAFixedBufferTakeNothingFromElsewhere) {
  struct DefaultResource {
    std::pmr::memory_resource* before =
        std::pmr::set_default_resource(std::pmr::null_memory_resource());
    ~DefaultResource() { std::pmr::set_default_resource(before); }
  } refuse_by_default;
  alignas(std::max_align_t) static std::byte buffer[8192];
  std::pmr::monotonic_buffer_resource arena(buffer, sizeof buffer,
                                            std::pmr::null_memory_resource());
  const char* const text = "longer than any short-string buffer holds";
  linked_stack::pmr::Stack<std::pmr::string> s(&arena);
  s.emplace(text);
  s.emplace(std::size_t{100}, 'x');
  const linked_stack::pmr::Stack<std::pmr::string> copy(s, &arena);
  EXPECT_EQ(std::string_view(copy.top()), std::string(100, 'x'));
  EXPECT_EQ(std::string_view(*std::next(copy.begin())), text);
}

}  // namespace
