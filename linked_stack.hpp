// SPDX-License-Identifier: BSL-1.0
// A last-in-first-out container kept as a singly linked chain of heap nodes.
//
// Every push allocates exactly one node and every pop of a non-empty stack
// releases exactly one; the stack itself pools and reuses nothing. With the
// default allocator the nodes come from the global allocation functions; with
// another, from that allocator. Elements are held by value: for a pointer
// type the pointer is copied, never what it points to.
//
// Thread safety, as for the standard containers: concurrent calls of const
// members on one stack are safe; any other concurrent use of one stack needs
// the caller's synchronisation. Distinct stacks are independent.
//
// Both templates live in namespace linked_stack and are also declared in the
// global namespace, unless LINKED_STACK_NO_GLOBAL_NAMES is defined before the
// header is included. Under C++20 every member is constexpr, so that a stack
// can live and die within a constant expression.
#ifndef LINKED_STACK_HPP
#define LINKED_STACK_HPP

// MSVC keeps __cplusplus at 199711L unless /Zc:__cplusplus is given; its
// _MSVC_LANG says which standard /std: chose.
#if !(__cplusplus >= 201703L || (defined(_MSVC_LANG) && _MSVC_LANG >= 201703L))
#error "linked_stack.hpp needs C++17 or later (-std=c++17, /std:c++17)"
#else

// The library's version; CMake's project() reads it from these lines.
#define LINKED_STACK_VERSION_MAJOR 1
#define LINKED_STACK_VERSION_MINOR 0
#define LINKED_STACK_VERSION_PATCH 0

#include <algorithm>  // std::equal
#include <cstddef>
#include <exception>  // std::terminate
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>  // std::allocator_traits, std::addressof
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

// C++20's additions, compiled only where the standard library has them, so
// that a C++17 translation unit includes nothing more.
#if __cplusplus >= 202002L && defined(__has_include)
#if __has_include(<version>)
#include <version>
#endif
#endif
#if defined(__cpp_lib_ranges) && __cpp_lib_ranges >= 201911L
#include <concepts>
#define LINKED_STACK_RANGES 1
#if defined(__cpp_lib_containers_ranges)
#include <ranges>  // std::from_range_t
#endif
#endif
#if defined(__cpp_constexpr_dynamic_alloc) &&     \
    defined(__cpp_lib_constexpr_dynamic_alloc) && \
    defined(__cpp_lib_is_constant_evaluated)
#define LINKED_STACK_CONSTEXPR constexpr
#define LINKED_STACK_CONSTANT_EVALUATION 1
#else
#define LINKED_STACK_CONSTEXPR
#endif

// Keeps the rarely taken throw paths out of the inlined hot code.
#if defined(__GNUC__)
#define LINKED_STACK_COLD __attribute__((noinline, cold))
#elif defined(_MSC_VER)
#define LINKED_STACK_COLD __declspec(noinline)
#else
#define LINKED_STACK_COLD
#endif

// Inlines a member at every call, also where the compiler would not for speed
// (an exception's cleanup path, run-once code such as main): a call that takes
// the stack's address keeps its fields in memory, stored and reloaded around
// every allocation.
#if defined(__GNUC__)
#define LINKED_STACK_INLINE __attribute__((always_inline)) inline
#elif defined(_MSC_VER)
#define LINKED_STACK_INLINE __forceinline
#else
#define LINKED_STACK_INLINE inline
#endif

namespace linked_stack {

namespace detail {
// The alignment the platform's plain operator new guarantees, from the target
// alone, so that every translation unit picks the same allocation path
// whatever it included first and whichever compiler built it.
// alignof(std::max_align_t) cannot serve: 32-bit mingw-w64 defines it as 8
// or 16 depending on which header came first. Nor can the compilers'
// __STDCPP_DEFAULT_NEW_ALIGNMENT__ on 32-bit x86, where g++ says 16 and clang
// 8, on Windows and Linux alike, and Windows' malloc aligns to 8: there the
// lower figure holds for every runtime.
// Built without aligned allocation (g++ -fno-aligned-new), the compiler
// defines neither the figure nor std::align_val_t, and every node takes the
// plain new-expression, as in the standard containers.
#if defined(__cpp_aligned_new)
#define LINKED_STACK_ALIGNED_NEW 1
#if (defined(_WIN32) && !defined(_WIN64)) || defined(__i386__)
inline constexpr std::size_t plain_new_alignment = 8;
#else
inline constexpr std::size_t plain_new_alignment =
    __STDCPP_DEFAULT_NEW_ALIGNMENT__;
#endif
#endif

// The failure paths, shared by every element type: one copy in a program.
[[noreturn]] LINKED_STACK_COLD inline void throw_empty() {
  throw std::out_of_range("Stack::top: stack is empty");
}
[[noreturn]] LINKED_STACK_COLD inline void throw_full() {
  throw std::length_error("Stack::push: stack holds max_size() elements");
}
// Swapping stacks whose allocators neither propagate nor compare equal would
// hand each stack nodes its allocator cannot release; the standard leaves it
// undefined, this library ends the program in every build.
[[noreturn]] LINKED_STACK_COLD inline void unequal_allocators_swapped() {
  std::terminate();
}

template <typename It>
using RequireInputIterator = std::enable_if_t<
    std::is_convertible_v<typename std::iterator_traits<It>::iterator_category,
                          std::input_iterator_tag>>;

// What the standard containers' deduction guides take for an allocator.
template <typename A>
using RequireAllocator =
    std::void_t<typename A::value_type,
                decltype(std::declval<A&>().allocate(std::size_t{}))>;

#ifdef LINKED_STACK_RANGES
// An input range whose elements convert to T, as the standard containers'
// push_range asks: std::ranges::input_range spelt with what <iterator>
// declares, since <ranges>, which declares it, would double the header's
// compile time under C++20.
template <typename R, typename T>
concept RangeOf = requires(R& r) {
  std::ranges::begin(r);
  std::ranges::end(r);
}
&&std::input_iterator<decltype(std::ranges::begin(std::declval<R&>()))>&&
    std::convertible_to<
        std::iter_reference_t<decltype(std::ranges::begin(std::declval<R&>()))>,
        T>;

// Whether the iterator-pair constructor takes I: it asks for a C++17 input
// iterator, which some C++20 iterators are not (a postfix ++ returning void).
template <typename I, typename = void>
inline constexpr bool is_legacy_input_iterator = false;
template <typename I>
inline constexpr bool is_legacy_input_iterator<I, RequireInputIterator<I>> =
    true;
#endif

// Keeps a parameter out of template argument deduction (C++20's
// std::type_identity_t), so that Stack(other, allocator) deduces from other.
template <typename T>
struct Identity {
  using type = T;
};

// Holds a stack's node allocator. An empty one is a base and takes no space
// ([[no_unique_address]] would need C++20, and MSVC ignores it). Every member
// is noexcept: an allocator's move may not throw, and the rest hand out a
// reference.
template <typename A, bool = std::is_empty_v<A> && !std::is_final_v<A>>
class AllocatorSlot : private A {
 protected:
  LINKED_STACK_CONSTEXPR explicit AllocatorSlot(A&& a) noexcept
      : A(std::move(a)) {}
  LINKED_STACK_CONSTEXPR A& node_allocator() noexcept { return *this; }
  LINKED_STACK_CONSTEXPR const A& node_allocator() const noexcept {
    return *this;
  }
};

template <typename A>
class AllocatorSlot<A, false> {
 protected:
  LINKED_STACK_CONSTEXPR explicit AllocatorSlot(A&& a) noexcept
      : allocator(std::move(a)) {}
  LINKED_STACK_CONSTEXPR A& node_allocator() noexcept { return allocator; }
  LINKED_STACK_CONSTEXPR const A& node_allocator() const noexcept {
    return allocator;
  }

 private:
  A allocator;
};
}  // namespace detail

// One link of the chain. A node never owns its successor: deleting one node
// never releases the rest of a chain.
template <typename T>
struct Node {
  T data;
  Node* next;  // null in the bottom node

  // Effects: the default constructor and the destructor have empty bodies,
  //   by design: they leave both fields to whoever links the node, and never
  //   release next. An element of class type is still default-constructed,
  //   and destroyed with the node.
  // Throws: whatever T's default constructor throws. Complexity: constant.
  LINKED_STACK_CONSTEXPR Node() {}
  // Effects: copy-constructs the element in place, so that element types
  //   need not be default-constructible, and links below.
  // Throws: whatever copying the element throws; whoever allocated the node
  //   then hands the memory back. Complexity: constant.
  LINKED_STACK_CONSTEXPR Node(const T& value, Node* below)
      : data(value), next(below) {}
  // Effects: constructs the element from args in place (T need be neither
  //   copyable nor movable), and links below.
  // Throws: whatever constructing the element throws, as above.
  // Complexity: constant.
  template <typename... Args>
  LINKED_STACK_CONSTEXPR Node(std::in_place_t, Node* below, Args&&... args)
      : data(std::forward<Args>(args)...), next(below) {}
  LINKED_STACK_CONSTEXPR ~Node() {}
};

template <typename T, typename Allocator = std::allocator<T>>
class Stack : private detail::AllocatorSlot<typename std::allocator_traits<
                  Allocator>::template rebind_alloc<Node<T>>> {
  template <bool Const>
  class Iterator;

  using NodeAllocator =
      typename std::allocator_traits<Allocator>::template rebind_alloc<Node<T>>;
  using NodeTraits = std::allocator_traits<NodeAllocator>;
  using Slot = detail::AllocatorSlot<NodeAllocator>;

  static_assert(std::is_same_v<typename Allocator::value_type, T>,
                "Stack<T, Allocator>: Allocator::value_type must be T");
  static_assert(std::is_same_v<typename NodeTraits::pointer, Node<T>*>,
                "Stack<T, Allocator>: the allocator's pointer type must be a "
                "raw pointer, since nodes link to each other by Node<T>*");

 public:
  using value_type = T;
  using allocator_type = Allocator;
  using reference = T&;
  using const_reference = const T&;
  using size_type = int;  // what size() returns: the element count is an int
  using difference_type = std::ptrdiff_t;
  using iterator = Iterator<false>;
  using const_iterator = Iterator<true>;

  // Effects: an empty stack with a default-constructed allocator.
  // Throws: nothing unless the allocator's default constructor does.
  // Complexity: constant; no allocation.
  LINKED_STACK_CONSTEXPR Stack() noexcept(noexcept(Allocator()))
      : Stack(Allocator()) {}

  // Effects: an empty stack whose nodes will come from allocator.
  // Throws: nothing (an allocator's copy cannot throw). Complexity: constant.
  LINKED_STACK_CONSTEXPR explicit Stack(const Allocator& allocator) noexcept
      : Slot(NodeAllocator(allocator)),
        head(nullptr),
        temp(nullptr),
        count(0) {}

  // Effects: pushes the elements of values in the order given, so the last
  //   one ends on top. Stack<T> s{} is the empty stack, not this. Braces
  //   prefer this constructor: Stack s{v.begin(), v.end()} is a stack of two
  //   iterators, Stack s(v.begin(), v.end()) one of v's elements.
  // Throws: as push(const T&); every node taken so far is then released.
  // Complexity: linear in values.size(); one allocation per element.
  LINKED_STACK_CONSTEXPR Stack(std::initializer_list<T> values,
                               const Allocator& allocator = Allocator())
      : Stack(values.begin(), values.end(), allocator) {}

  // Effects: pushes the elements of [first, last) in order, so the last one
  //   ends on top (as std::stack's range constructor does). Reads each
  //   element once: an input iterator will do.
  // Throws: as emplace(*first); every node taken so far is then released.
  // Complexity: linear in the length of the range; one allocation per element.
  template <typename InputIt, typename = detail::RequireInputIterator<InputIt>>
  LINKED_STACK_CONSTEXPR Stack(InputIt first, InputIt last,
                               const Allocator& allocator = Allocator())
      : Stack(allocator) {
    emplace_each(first, last);
  }

#ifdef LINKED_STACK_RANGES
  // Effects: as the iterator-pair constructor, for an iterator and a sentinel
  //   of another type (a counted or unbounded view, say), or a C++20
  //   iterator that the iterator-pair constructor does not take.
  // Throws: as emplace(*first); every node taken so far is then released.
  // Complexity: linear in the length of the range; one allocation per element.
  template <std::input_iterator I, std::sentinel_for<I> S>
  requires(!std::same_as<I, S> ||
           !detail::is_legacy_input_iterator<I>) LINKED_STACK_CONSTEXPR
      Stack(I first, S last, const Allocator& allocator = Allocator())
      : Stack(allocator) {
    emplace_each(std::move(first), last);
  }
#endif

#if defined(LINKED_STACK_RANGES) && defined(__cpp_lib_containers_ranges)
  // Effects: pushes the elements of range in order, so the last one ends on
  //   top, as std::stack(std::from_range, range) does.
  // Throws: as push_range; nothing is then left allocated.
  // Complexity: linear in the length of the range; one allocation per element.
  template <detail::RangeOf<T> R>
  LINKED_STACK_CONSTEXPR Stack(std::from_range_t, R&& range,
                               const Allocator& allocator = Allocator())
      : Stack(allocator) {
    push_range(std::forward<R>(range));
  }
#endif

  // Effects: a stack holding copies of other's elements in the same order,
  //   with the allocator other's gives for a copy
  //   (select_on_container_copy_construction).
  // Throws: std::bad_alloc (or the allocator's exception), or whatever
  //   copying an element throws; every node taken so far is then released.
  // Complexity: linear in other.size(); one allocation per element.
  LINKED_STACK_CONSTEXPR Stack(const Stack& other)
      : Stack(other,
              Allocator(NodeTraits::select_on_container_copy_construction(
                  other.node_allocator()))) {}

  // Effects: as the copy constructor, with nodes from allocator.
  // Throws: as the copy constructor. Complexity: linear in other.size().
  LINKED_STACK_CONSTEXPR Stack(
      const Stack& other,
      const typename detail::Identity<Allocator>::type& allocator)
      : Stack(allocator) {
    append_copies(other);
  }

  // Effects: *this takes other's nodes and a copy of its allocator; other is
  //   left empty.
  // Throws: nothing. Complexity: constant.
  LINKED_STACK_CONSTEXPR Stack(Stack&& other) noexcept  // hands pointers over
      : Slot(NodeAllocator(other.node_allocator())),
        head(nullptr),
        temp(nullptr),
        count(0) {
    take_chain(other);
  }

  // Effects: a stack with nodes from allocator holding other's elements;
  //   other is left empty. If the allocators compare equal, the nodes are
  //   handed over; otherwise each element is moved into a new node.
  // Throws: only if the allocators differ: as emplace(T&&); every node taken
  //   so far is then released, and other keeps its elements (those already
  //   moved from in a valid but unspecified state).
  // Complexity: constant if the allocators are equal, else linear.
  LINKED_STACK_CONSTEXPR Stack(
      Stack&& other,
      const typename detail::Identity<Allocator>::type& allocator)
      : Stack(allocator) {
    if (NodeTraits::is_always_equal::value ||
        this->node_allocator() == other.node_allocator()) {
      take_chain(other);
    } else {
      append_moves(other);
      other.clear();
    }
  }

  // Effects: releases every node still held.
  // Throws: nothing. Complexity: linear in size(), at constant call depth.
  LINKED_STACK_INLINE LINKED_STACK_CONSTEXPR ~Stack() { clear(); }

  // Effects: replaces the contents with copies of other's, in the same order;
  //   takes other's allocator first if it propagates on copy assignment.
  //   Assigning a stack to itself changes nothing.
  // Throws: as the copy constructor; *this is then left as it was.
  // Complexity: linear in size() + other.size().
  LINKED_STACK_CONSTEXPR Stack& operator=(const Stack& other) {
    if (this != std::addressof(other)) {
      // All allocation happens before *this is touched.
      constexpr bool kPropagate =
          NodeTraits::propagate_on_container_copy_assignment::value;
      Stack copy(other, Allocator(kPropagate ? other.node_allocator()
                                             : this->node_allocator()));
      clear();
      if constexpr (kPropagate) {
        // From the copy: other may have lived in an element just released.
        this->node_allocator() = copy.node_allocator();
      }
      take_chain(copy);
    }
    return *this;
  }

  // Effects: releases the current elements and takes other's; other is left
  //   empty. If the allocator propagates on move assignment, it is taken too;
  //   if not, and the two allocators compare unequal, each element is moved
  //   into a new node from this stack's allocator. Assigning a stack to itself
  //   changes nothing.
  // Throws: only with unequal allocators that do not propagate: as
  //   emplace(T&&). *this is then left as it was; other keeps its elements
  //   (those already moved from in a valid but unspecified state).
  // Complexity: linear in size(), plus other.size() where elements move.
  LINKED_STACK_CONSTEXPR Stack& operator=(Stack&& other) noexcept(
      NodeTraits::propagate_on_container_move_assignment::value ||
      NodeTraits::is_always_equal::value) {  // then it only hands nodes over
    if (this == std::addressof(other)) {
      return *this;
    }
    if constexpr (NodeTraits::propagate_on_container_move_assignment::value) {
      clear();
      this->node_allocator() = std::move(other.node_allocator());
      take_chain(other);
    } else {
      if (NodeTraits::is_always_equal::value ||
          this->node_allocator() == other.node_allocator()) {
        clear();
        take_chain(other);
      } else {
        Stack moved(std::move(other), Allocator(this->node_allocator()));
        clear();
        take_chain(moved);
      }
    }
    return *this;
  }

  // Returns: a copy of the allocator the stack was built with.
  // Throws: nothing. Complexity: constant.
  LINKED_STACK_CONSTEXPR allocator_type get_allocator() const noexcept {
    return Allocator(this->node_allocator());  // allocator copies cannot throw
  }

  // Effects: constructs an element on top from args, in place in its new
  //   node, and returns it. args may refer to an element of this stack: they
  //   are read after the node is allocated and before the chain changes.
  // Throws: std::length_error if size() == max_size(), before allocating;
  //   std::bad_alloc (or the allocator's exception); or whatever constructing
  //   the element throws. The stack is then left as it was and nothing leaks.
  // Complexity: constant; exactly one allocation.
  template <typename... Args>
  LINKED_STACK_INLINE LINKED_STACK_CONSTEXPR T& emplace(Args&&... args) {
    if constexpr (count_can_reach_max_size()) {
      if (count == max_size()) {
        detail::throw_full();
      }
    }
    temp = make_node(std::in_place, head, std::forward<Args>(args)...);
    head = temp;
    ++count;
    return head->data;
  }

  // Effects: places a copy of value on top, as emplace(value); push(top())
  //   places a second copy of the top element.
  // Throws: as emplace; the stack is then left as it was.
  // Complexity: constant; exactly one allocation.
  LINKED_STACK_INLINE LINKED_STACK_CONSTEXPR void push(const T& value) {
    emplace(value);
  }

  // Effects: as push(const T&), but moves value into the node.
  // Throws: as emplace; the stack is then left as it was (value may be left
  //   moved-from).
  // Complexity: constant; exactly one allocation.
  LINKED_STACK_INLINE LINKED_STACK_CONSTEXPR void push(T&& value) {
    emplace(std::move(value));
  }

#ifdef LINKED_STACK_RANGES
  // Effects: pushes the elements of range in order, so the last one ends on
  //   top, as C++23's std::stack::push_range does.
  // Throws: std::length_error if the stack would exceed max_size(); otherwise
  //   as emplace. The stack is then left as it was: the new nodes are linked
  //   on only once every element is built.
  // Complexity: linear in the length of the range; one allocation per element.
  template <detail::RangeOf<T> R>
  LINKED_STACK_CONSTEXPR void push_range(R&& range) {
    Stack pushed(Allocator(this->node_allocator()));
    pushed.emplace_each(std::ranges::begin(range), std::ranges::end(range));
    if (pushed.head == nullptr) {
      return;
    }
    if constexpr (count_can_reach_max_size()) {
      if (count > max_size() - pushed.count) {
        detail::throw_full();
      }
    }
    Node<T>* bottom = pushed.head;
    while (bottom->next != nullptr) {
      bottom = bottom->next;
    }
    bottom->next = head;
    head = pushed.head;
    count += pushed.count;
    pushed.head = nullptr;
    pushed.count = 0;
  }
#endif

  // Effects: removes the top element, if there is one; the removed value is
  //   not returned. On an empty stack, does nothing.
  // Throws: nothing. Complexity: constant; one release if not empty.
  LINKED_STACK_INLINE LINKED_STACK_CONSTEXPR void pop() noexcept {
    // noexcept: element destructors and allocator releases may not throw.
    if (head == nullptr) {
      return;
    }
    temp = head->next;
    release_node(head);
    head = temp;
    --count;
  }

  // Effects: releases every element, leaving a usable empty stack.
  // Throws: nothing. Complexity: linear in size(), at constant call depth.
  LINKED_STACK_INLINE LINKED_STACK_CONSTEXPR void clear() noexcept {
    // noexcept: as pop(). A loop, not a recursion: a chain of any length is
    // released without growing the call stack.
    while (head != nullptr) {
      temp = head->next;
      release_node(head);
      head = temp;
    }
    count = 0;
  }

  // Effects: none. Returns the top element, the one pushed last. The reference
  //   stays valid until that element is popped or the stack is destroyed.
  // Throws: std::out_of_range if the stack is empty.
  // Complexity: constant.
  [[nodiscard]] LINKED_STACK_CONSTEXPR T& top() {
    return const_cast<T&>(static_cast<const Stack&>(*this).top());
  }
  [[nodiscard]] LINKED_STACK_CONSTEXPR const T& top() const {
    if (head == nullptr) {
      detail::throw_empty();
    }
    return head->data;
  }

  // Returns: the number of elements held.
  // Throws: nothing: it reads the count. Complexity: constant.
  [[nodiscard]] LINKED_STACK_CONSTEXPR size_type size() const noexcept {
    return count;
  }

  // Returns: the largest size() a stack can reach: the count is an int.
  // Throws: nothing: it is a constant. Complexity: constant.
  static constexpr size_type max_size() noexcept {
    return std::numeric_limits<size_type>::max();
  }

  // Returns: whether the stack holds no element.
  // Throws: nothing: it compares a pointer. Complexity: constant.
  [[nodiscard]] LINKED_STACK_CONSTEXPR bool empty() const noexcept {
    return head == nullptr;
  }

  // Returns: forward iterators over the elements from the top to the bottom;
  //   end() is past the bottom one. Iterators and references stay valid
  //   until their element is popped; pushes invalidate none of them.
  // Throws: nothing: each copies a node pointer. Complexity: constant;
  //   traversal never allocates.
  LINKED_STACK_CONSTEXPR iterator begin() noexcept { return iterator(head); }
  LINKED_STACK_CONSTEXPR iterator end() noexcept { return iterator(); }
  LINKED_STACK_CONSTEXPR const_iterator begin() const noexcept {
    return const_iterator(head);
  }
  LINKED_STACK_CONSTEXPR const_iterator end() const noexcept {
    return const_iterator();
  }
  LINKED_STACK_CONSTEXPR const_iterator cbegin() const noexcept {
    return begin();
  }
  LINKED_STACK_CONSTEXPR const_iterator cend() const noexcept { return end(); }

  // Effects: exchanges the contents of *this and other, and their allocators
  //   if those propagate on swap; no element is copied, moved or reallocated,
  //   and references to elements stay valid.
  // Throws: nothing. If the allocators neither propagate nor compare equal,
  //   the program ends (std::terminate), in every build: those nodes could
  //   not be released.
  // Complexity: constant.
  LINKED_STACK_CONSTEXPR void swap(Stack& other) noexcept {
    // noexcept: exchanges pointers, counts and allocators, none of which
    // throws.
    if constexpr (NodeTraits::propagate_on_container_swap::value) {
      using std::swap;
      swap(this->node_allocator(), other.node_allocator());
    } else if constexpr (!NodeTraits::is_always_equal::value) {
      if (!(this->node_allocator() == other.node_allocator())) {
        detail::unequal_allocators_swapped();
      }
    }
    std::swap(head, other.head);
    std::swap(count, other.count);
  }

  // Effects: a.swap(b). Found by argument-dependent lookup, so that
  //   `using std::swap; swap(a, b);` picks it.
  // Throws: as the member. Complexity: constant.
  LINKED_STACK_CONSTEXPR friend void swap(Stack& a, Stack& b) noexcept {
    a.swap(b);  // noexcept: as the member
  }

 private:
  // With the default allocator, nodes are taken as they always were: a plain
  // new-expression, so that every push is one global operator new, and the
  // aligned allocation functions for nodes aligned beyond what plain operator
  // new guarantees (some runtimes' aligns less than the compiler assumes for
  // new-expressions: 32-bit mingw-w64's aligns to 8 where g++ assumes 16,
  // and std::allocator trusts the compiler). Other allocators are used
  // through std::allocator_traits.
  static constexpr bool kDefaultAllocator =
      std::is_same_v<Allocator, std::allocator<T>>;

  static constexpr bool over_aligned() {
#ifdef LINKED_STACK_ALIGNED_NEW
    return alignof(Node<T>) > detail::plain_new_alignment;
#else
    return false;
#endif
  }

  // Whether the address space could hold max_size() nodes. Where it cannot
  // (every 32-bit target), no conforming allocator lets count reach
  // max_size(), and the check in emplace is compiled out.
  static constexpr bool count_can_reach_max_size() {
    return std::numeric_limits<std::size_t>::max() / sizeof(Node<T>) >=
           static_cast<std::size_t>(max_size());
  }

  template <typename... Args>
  LINKED_STACK_CONSTEXPR Node<T>* make_node(Args&&... args) {
    if constexpr (kDefaultAllocator) {
#ifdef LINKED_STACK_CONSTANT_EVALUATION
      // Constant evaluation allows no placement new nor aligned operator new.
      if (std::is_constant_evaluated()) {
        return make_node_with_allocator(std::forward<Args>(args)...);
      }
#endif
      if constexpr (over_aligned()) {
#ifdef LINKED_STACK_ALIGNED_NEW
        const std::align_val_t alignment{alignof(Node<T>)};
        void* raw = ::operator new(sizeof(Node<T>), alignment);
        try {
          return ::new (raw) Node<T>(std::forward<Args>(args)...);
        } catch (...) {
          ::operator delete(raw, alignment);
          throw;
        }
#endif
      } else {
        return new Node<T>(std::forward<Args>(args)...);
      }
    } else {
      return make_node_with_allocator(std::forward<Args>(args)...);
    }
  }

  template <typename... Args>
  LINKED_STACK_CONSTEXPR Node<T>* make_node_with_allocator(Args&&... args) {
    NodeAllocator& allocator = this->node_allocator();
    Node<T>* node = NodeTraits::allocate(allocator, 1);
    try {
      NodeTraits::construct(allocator, node, std::forward<Args>(args)...);
    } catch (...) {
      NodeTraits::deallocate(allocator, node, 1);
      throw;
    }
    return node;
  }

  LINKED_STACK_CONSTEXPR void release_node(Node<T>* node) noexcept {
    // noexcept: element destructors and allocator releases may not throw.
    if constexpr (kDefaultAllocator) {
#ifdef LINKED_STACK_CONSTANT_EVALUATION
      if (std::is_constant_evaluated()) {
        release_node_with_allocator(node);
        return;
      }
#endif
      if constexpr (over_aligned()) {
#ifdef LINKED_STACK_ALIGNED_NEW
        node->~Node();
        ::operator delete (node, std::align_val_t{alignof(Node<T>)});
#endif
      } else {
        delete node;
      }
    } else {
      release_node_with_allocator(node);
    }
  }

  LINKED_STACK_CONSTEXPR void release_node_with_allocator(
      Node<T>* node) noexcept {  // noexcept: as release_node
    NodeAllocator& allocator = this->node_allocator();
    NodeTraits::destroy(allocator, node);
    NodeTraits::deallocate(allocator, node, 1);
  }

  // Pushes the elements of [first, last) in order. On a throw the nodes
  // pushed so far stay linked, for the caller's destructor to release.
  template <typename I, typename S>
  LINKED_STACK_CONSTEXPR void emplace_each(I first, S last) {
    for (; first != last; ++first) {
      emplace(*first);
    }
  }

  // Appends copies of other's elements below this stack's bottom, keeping
  // their order. The chain stays null-terminated after every node, so a
  // throw leaves a stack the destructor can release.
  LINKED_STACK_CONSTEXPR void append_copies(const Stack& other) {
    Node<T>** tail = &head;
    for (const Node<T>* from = other.head; from != nullptr; from = from->next) {
      *tail = make_node(from->data, nullptr);
      tail = &(*tail)->next;
      ++count;
    }
  }

  // As append_copies, but moves each of other's elements into its new node.
  LINKED_STACK_CONSTEXPR void append_moves(Stack& other) {
    Node<T>** tail = &head;
    for (Node<T>* from = other.head; from != nullptr; from = from->next) {
      *tail = make_node(std::in_place, nullptr, std::move(from->data));
      tail = &(*tail)->next;
      ++count;
    }
  }

  // Takes other's chain into this empty stack and leaves other empty. Only
  // for allocators that can release each other's nodes.
  LINKED_STACK_CONSTEXPR void take_chain(Stack& other) noexcept {
    // noexcept: exchanges pointers and counts only.
    head = other.head;
    count = other.count;
    other.head = nullptr;
    other.count = 0;
  }

  // Invariant between operations: count equals the number of nodes reachable
  // from head, and is 0 exactly when head is null.
  Node<T>* head;  // the top node; null when the stack is empty
  // Kept as a member, as the stack was first laid out: push, pop and clear
  // relink the chain through it. It means nothing between operations.
  Node<T>* temp;
  int count;
};

// A forward iterator over a stack's chain, top first; Const makes it a
// const_iterator. The past-the-end iterator holds a null node, so any two
// past-the-end iterators compare equal. Every member is noexcept and takes
// constant time: each reads, copies or compares node pointers only.
template <typename T, typename Allocator>
template <bool Const>
class Stack<T, Allocator>::Iterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = T;
  using difference_type = std::ptrdiff_t;
  using pointer = std::conditional_t<Const, const T*, T*>;
  using reference = std::conditional_t<Const, const T&, T&>;

  // Effects: a past-the-end iterator, whether value- or default-initialised.
  // Throws: nothing.
  LINKED_STACK_CONSTEXPR Iterator() noexcept = default;

  // Effects: a const_iterator to the element other points at. Throws: nothing.
  template <bool C = Const, typename = std::enable_if_t<C>>
  LINKED_STACK_CONSTEXPR Iterator(const Iterator<false>& other) noexcept
      : node(other.node) {}

  // Returns: the element pointed at; undefined on a past-the-end iterator.
  // Throws: nothing. Complexity: constant.
  LINKED_STACK_CONSTEXPR reference operator*() const noexcept {
    return node->data;
  }
  LINKED_STACK_CONSTEXPR pointer operator->() const noexcept {
    return std::addressof(node->data);  // whatever T's unary & does
  }

  // Effects: moves to the element below. Throws: nothing. Complexity: constant.
  LINKED_STACK_CONSTEXPR Iterator& operator++() noexcept {
    node = node->next;
    return *this;
  }
  LINKED_STACK_CONSTEXPR Iterator operator++(int) noexcept {
    Iterator before = *this;
    ++*this;
    return before;
  }

  // Returns: whether both point at the same element (or both past the end).
  // Throws: nothing. Complexity: constant.
  LINKED_STACK_CONSTEXPR friend bool operator==(const Iterator& a,
                                                const Iterator& b) noexcept {
    return a.node == b.node;
  }
  LINKED_STACK_CONSTEXPR friend bool operator!=(const Iterator& a,
                                                const Iterator& b) noexcept {
    return a.node != b.node;
  }

 private:
  friend class Stack;
  friend class Iterator<true>;
  LINKED_STACK_CONSTEXPR explicit Iterator(Node<T>* at) noexcept : node(at) {}

  Node<T>* node = nullptr;
};

// Returns: whether a and b hold equal elements in the same order, compared
//   from the top. No ordering operators: std::stack orders from the bottom,
//   which a singly linked chain cannot walk cheaply, and a top-first order
//   would surprise its users.
// Throws: whatever comparing two elements throws.
// Complexity: constant if the sizes differ, else linear.
template <typename T, typename Allocator>
LINKED_STACK_CONSTEXPR bool operator==(const Stack<T, Allocator>& a,
                                       const Stack<T, Allocator>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}
template <typename T, typename Allocator>
LINKED_STACK_CONSTEXPR bool operator!=(const Stack<T, Allocator>& a,
                                       const Stack<T, Allocator>& b) {
  return !(a == b);
}

// Deduction from an iterator pair, as the standard containers have:
// Stack s(v.begin(), v.end()) is a Stack of v's value type.
template <typename InputIt,
          typename Allocator = std::allocator<
              typename std::iterator_traits<InputIt>::value_type>,
          typename = detail::RequireInputIterator<InputIt>,
          typename = detail::RequireAllocator<Allocator>>
Stack(InputIt, InputIt, Allocator = Allocator())
    -> Stack<typename std::iterator_traits<InputIt>::value_type, Allocator>;

#ifdef LINKED_STACK_RANGES
template <std::input_iterator I, std::sentinel_for<I> S,
          typename Allocator = std::allocator<std::iter_value_t<I>>,
          typename = detail::RequireAllocator<Allocator>>
requires(!std::same_as<I, S> || !detail::is_legacy_input_iterator<I>)
    Stack(I, S, Allocator = Allocator())
        ->Stack<std::iter_value_t<I>, Allocator>;
#endif

#if defined(LINKED_STACK_RANGES) && defined(__cpp_lib_containers_ranges)
template <std::ranges::input_range R,
          typename Allocator = std::allocator<std::ranges::range_value_t<R>>,
          typename = detail::RequireAllocator<Allocator>>
Stack(std::from_range_t, R&&, Allocator = Allocator())
    -> Stack<std::ranges::range_value_t<R>, Allocator>;
#endif

}  // namespace linked_stack

#ifndef LINKED_STACK_NO_GLOBAL_NAMES
using linked_stack::Node;
using linked_stack::Stack;
#endif

#undef LINKED_STACK_COLD
#undef LINKED_STACK_INLINE
#undef LINKED_STACK_CONSTEXPR
#undef LINKED_STACK_CONSTANT_EVALUATION
#undef LINKED_STACK_RANGES
#undef LINKED_STACK_ALIGNED_NEW

#endif  // C++17 or later
#endif  // LINKED_STACK_HPP
