// SPDX-License-Identifier: BSL-1.0
// A last-in-first-out container kept as a singly linked chain of heap nodes.
//
// Synopsis (namespace linked_stack; also global where
// LINKED_STACK_GLOBAL_NAMES is defined before the include):
//
// clang-format off
//   template <typename T> struct Node {
//     union { T data; };  // constructed and destroyed by the stack
//     Node* next;         // null in the bottom node
//     Node() noexcept;    // does nothing: neither field is touched
//     ~Node();            // does nothing
//   };
//
//   template <typename T, typename Allocator = std::allocator<T>>
//   class Stack {
//    public:
//     using value_type, allocator_type, reference, const_reference,
//           pointer, const_pointer, size_type (int), difference_type,
//           iterator, const_iterator;
//
//     Stack() noexcept(noexcept(Allocator()));
//     explicit Stack(const Allocator&) noexcept;
//     Stack(std::initializer_list<T>, const Allocator& = Allocator());
//     Stack(InputIt first, InputIt last, const Allocator& = Allocator());
//     Stack(I first, const S& last, const Allocator& = Allocator());  // C++20
//     Stack(std::from_range_t, R&&, const Allocator& = Allocator());  // C++23
//     Stack(const Stack&);
//     Stack(const Stack&, const Allocator&);
//     Stack(Stack&&) noexcept;
//     Stack(Stack&&, const Allocator&) noexcept(is_always_equal);
//     ~Stack();
//     Stack& operator=(const Stack&);
//     Stack& operator=(Stack&&) noexcept(propagates or is_always_equal);
//     Stack& operator=(std::initializer_list<T>);
//     allocator_type get_allocator() const noexcept;
//
//     T& emplace(Args&&...);
//     void push(const T&);
//     void push(T&&);
//     void push_range(R&&);  // C++20
//     void pop() noexcept;
//     void clear() noexcept;
//     T& top();
//     const T& top() const;
//     size_type size() const noexcept;
//     size_type max_size() const noexcept;
//     bool empty() const noexcept;
//     iterator begin() noexcept;
//     iterator end() noexcept;
//     const_iterator begin() const noexcept;
//     const_iterator end() const noexcept;
//     const_iterator cbegin() const noexcept;
//     const_iterator cend() const noexcept;
//     void swap(Stack&) noexcept;
//     friend void swap(Stack&, Stack&) noexcept;
//   };
//   bool operator==(const Stack&, const Stack&);
//   bool operator!=(const Stack&, const Stack&);
// clang-format on
//
// Every push allocates exactly one node and every pop of a non-empty stack
// releases exactly one; the stack itself pools and reuses nothing. Nodes come
// from the allocator (by default the global allocation functions), and each
// element is constructed and destroyed through it, as in the standard's node
// containers. Elements are held by value: for a pointer type the pointer is
// copied, never what it points to.
//
// Thread safety, as for the standard containers: concurrent calls of const
// members on one stack are safe; any other concurrent use of one stack needs
// the caller's synchronisation. Distinct stacks are independent.
//
// Without exceptions (-fno-exceptions), top() of an empty stack and a push at
// max_size() write one line to stderr and call std::abort(). Under C++20
// every member is constexpr.
#ifndef LINKED_STACK_HPP
#define LINKED_STACK_HPP

// MSVC keeps __cplusplus at 199711L unless /Zc:__cplusplus is given; its
// _MSVC_LANG says which standard /std: chose.
#if !(__cplusplus >= 201703L || (defined(_MSVC_LANG) && _MSVC_LANG >= 201703L))
#error "linked_stack.hpp needs C++17 or later (-std=c++17, /std:c++17)"
#else

// The library's version; CMake's project() reads it from these lines.
#define LINKED_STACK_VERSION_MAJOR 2
#define LINKED_STACK_VERSION_MINOR 0
#define LINKED_STACK_VERSION_PATCH 0

#include "linked_stack_config.hpp"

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
#ifndef LINKED_STACK_EXCEPTIONS
#include <cstdio>
#include <cstdlib>
#endif
#ifdef LINKED_STACK_RANGES
#include <concepts>
#if defined(__cpp_lib_containers_ranges)
#include <ranges>  // std::from_range_t
#endif
#endif

// The failure paths differ between the two builds, so every unit of a program
// must agree: MSVC's linker checks it.
#if defined(_MSC_VER)
#ifdef LINKED_STACK_EXCEPTIONS
#pragma detect_mismatch("linked_stack_exceptions", "on")
#else
#pragma detect_mismatch("linked_stack_exceptions", "off")
#endif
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
// Built without aligned allocation, every node comes from the allocator, as
// in the standard containers.
#ifdef LINKED_STACK_ALIGNED_NEW
#if (defined(_WIN32) && !defined(_WIN64)) || defined(__i386__)
inline constexpr std::size_t plain_new_alignment = 8;
#else
inline constexpr std::size_t plain_new_alignment =
    __STDCPP_DEFAULT_NEW_ALIGNMENT__;
#endif
#endif

// Whether the call is being evaluated as a constant: there no placement new
// nor aligned operator new may run.
constexpr bool constant_evaluation() noexcept {
#ifdef LINKED_STACK_CONSTANT_EVALUATION
  return std::is_constant_evaluated();
#else
  return false;
#endif
}

// A failed precondition the stack checks: throws Error(what), or, without
// exceptions, names the failure on stderr and aborts, as the standard library
// does there. Out of line and shared by every element type.
template <typename Error>
[[noreturn]] LINKED_STACK_COLD void fail(const char* what) {
#ifdef LINKED_STACK_EXCEPTIONS
  throw Error(what);
#else
  std::fprintf(stderr, "linked_stack: %s\n", what);
  std::abort();
#endif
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
// declares, so that the header need not include <ranges>, which is costly
// to compile.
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

// Whether A says, by a member drops_nodes_with_itself() returning true, that
// its own destruction releases every node it handed out: a stack of
// trivially destructible elements then goes without releasing them one by
// one (linked_stack_pool.hpp's allocator, when it alone holds its blocks).
template <typename A, typename = void>
inline constexpr bool can_drop_nodes = false;
template <typename A>
inline constexpr bool can_drop_nodes<
    A,
    std::void_t<decltype(std::declval<const A&>().drops_nodes_with_itself())>> =
    true;

// Keeps a parameter out of template argument deduction (C++20's
// std::type_identity_t), so that Stack(other, alloc) deduces from other.
template <typename T>
struct Identity {
  using type = T;
};

// Holds a stack's node allocator: an empty one as a base, taking no space
// ([[no_unique_address]] would need C++20, and MSVC ignores it), any other
// (a final one too) as a member. The stack holds it inside a member of its
// own, never as a base, so that none of the allocator's names (allocate,
// pointer, ...) can be found from the stack's scope or a class derived from
// it. Every member is noexcept: an allocator's move may not throw, and the
// rest hand out a reference.
template <typename A, bool = std::is_empty_v<A> && !std::is_final_v<A>>
class AllocatorSlot : private A {
 public:
  LINKED_STACK_CONSTEXPR explicit AllocatorSlot(A&& a) noexcept
      : A(std::move(a)) {}
  LINKED_STACK_CONSTEXPR A& node_allocator() noexcept { return *this; }
  LINKED_STACK_CONSTEXPR const A& node_allocator() const noexcept {
    return *this;
  }
};

template <typename A>
class AllocatorSlot<A, false> {
 public:
  LINKED_STACK_CONSTEXPR explicit AllocatorSlot(A&& a) noexcept
      : held(std::move(a)) {}
  LINKED_STACK_CONSTEXPR A& node_allocator() noexcept { return held; }
  LINKED_STACK_CONSTEXPR const A& node_allocator() const noexcept {
    return held;
  }

 private:
  A held;
};
}  // namespace detail

// One link of the chain. The element lives in an anonymous union, which
// keeps the field's name, type and place for debuggers and constant
// evaluation, while leaving its construction and destruction to the stack's
// allocator (an aligned byte buffer would need casts that constant
// evaluation rejects). A node never owns its successor: destroying one node
// never releases the rest of a chain.
template <typename T>
struct Node {  // NOLINT(cppcoreguidelines-special-member-functions): the
               // destructor is empty, there only because the union member may
               // have one; copies are the union's
  union {
    T data;
  };
  Node* next;  // null in the bottom node

  // Effects: none, by design: both fields are left to whoever links the
  //   node, so a node built by hand holds no element until one is
  //   constructed in data, and the destructor neither destroys data nor
  //   releases next.
  // Throws: nothing. Complexity: constant.
  LINKED_STACK_CONSTEXPR Node() noexcept {}
  LINKED_STACK_CONSTEXPR ~Node() {}
};

template <typename T, typename Allocator = std::allocator<T>>
class Stack {
  template <bool Const>
  class Iterator;
  class NodeStorage;

  using NodeAllocator =
      typename std::allocator_traits<Allocator>::template rebind_alloc<Node<T>>;
  using NodeTraits = std::allocator_traits<NodeAllocator>;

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
  using pointer = typename std::allocator_traits<Allocator>::pointer;
  using const_pointer =
      typename std::allocator_traits<Allocator>::const_pointer;
  using size_type = int;  // what size() returns: the element count is an int
  using difference_type = std::ptrdiff_t;
  using iterator = Iterator<false>;
  using const_iterator = Iterator<true>;

  // Effects: an empty stack with a default-constructed allocator. Takes part
  //   in overload resolution only where the allocator has a default
  //   constructor, so that std::is_default_constructible can answer.
  // Throws: nothing unless the allocator's default constructor does.
  // Complexity: constant; no node is allocated (an allocator's own default
  //   constructor may allocate, as the pool allocator's does).
  template <typename A = Allocator,
            typename = std::enable_if_t<std::is_default_constructible_v<A>>>
  LINKED_STACK_CONSTEXPR Stack() noexcept(
      std::is_nothrow_default_constructible_v<A>)
      : Stack(A()) {}

  // Effects: an empty stack whose nodes will come from alloc.
  // Throws: nothing (an allocator's copy cannot throw). Complexity: constant.
  LINKED_STACK_CONSTEXPR explicit Stack(const Allocator& alloc) noexcept
      : impl(NodeAllocator(alloc)) {}

  // Effects: pushes the elements of values in the order given, so the last
  //   one ends on top. Stack<T> s{} is the empty stack, not this. Braces
  //   prefer this constructor: Stack s{v.begin(), v.end()} is a stack of two
  //   iterators, Stack s(v.begin(), v.end()) one of v's elements.
  // Throws: as push(const T&); every node taken so far is then released.
  // Complexity: linear in values.size(); one allocation per element.
  LINKED_STACK_CONSTEXPR Stack(std::initializer_list<T> values,
                               const Allocator& alloc = Allocator())
      : Stack(values.begin(), values.end(), alloc) {}

  // Effects: pushes the elements of [first, last) in order, so the last one
  //   ends on top (as std::stack's range constructor does). Reads each
  //   element once: an input iterator will do.
  // Throws: as emplace(*first); every node taken so far is then released.
  // Complexity: linear in the length of the range; one allocation per element.
  template <typename InputIt, typename = detail::RequireInputIterator<InputIt>>
  LINKED_STACK_CONSTEXPR Stack(InputIt first, InputIt last,
                               const Allocator& alloc = Allocator())
      : Stack(alloc) {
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
      Stack(I first, const S& last, const Allocator& alloc = Allocator())
      : Stack(alloc) {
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
                               const Allocator& alloc = Allocator())
      : Stack(alloc) {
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
                  other.impl.node_allocator()))) {}

  // Effects: as the copy constructor, with nodes from alloc.
  // Throws: as the copy constructor. Complexity: linear in other.size().
  LINKED_STACK_CONSTEXPR Stack(
      const Stack& other,
      const typename detail::Identity<Allocator>::type& alloc)
      : Stack(alloc) {
    append_elements(other);
  }

  // Effects: *this takes other's nodes, and its allocator by move
  //   construction; other is left empty.
  // Throws: nothing: it hands pointers over. Complexity: constant.
  LINKED_STACK_CONSTEXPR Stack(Stack&& other) noexcept
      : impl(std::move(other.impl.node_allocator())) {
    take_chain(other);
  }

  // Effects: a stack with nodes from alloc holding other's elements; other
  //   is left empty. If the allocators compare equal, the nodes are handed
  //   over; otherwise each element is moved into a new node.
  // Throws: only if the allocators differ: as emplace(T&&); every node taken
  //   so far is then released, and other keeps its elements (those already
  //   moved from in a valid but unspecified state). noexcept where the
  //   allocator is always equal, since then only nodes change hands.
  // Complexity: constant if the allocators are equal, else linear.
  LINKED_STACK_CONSTEXPR Stack(
      Stack&& other, const typename detail::Identity<Allocator>::type&
                         alloc) noexcept(NodeTraits::is_always_equal::value)
      : Stack(alloc) {
    // Compiled out where the allocator is always equal, so that nothing in
    // this noexcept body can throw there.
    if constexpr (!NodeTraits::is_always_equal::value) {
      if (!(impl.node_allocator() == other.impl.node_allocator())) {
        append_elements(std::move(other));
        other.clear();  // NOLINT(bugprone-use-after-move): clear() is what
                        // leaves a moved-from stack empty
        return;
      }
    }
    take_chain(other);
  }

  // Effects: releases every node still held (all at once, with the
  //   allocator, where the allocator says its destruction does that and the
  //   elements need no destructor call).
  // Throws: nothing. Complexity: linear in size(), at constant call depth.
  LINKED_STACK_CONSTEXPR ~Stack() {
    if constexpr (std::is_trivially_destructible_v<T> &&
                  detail::can_drop_nodes<NodeAllocator>) {
      if (!detail::constant_evaluation() &&
          impl.node_allocator().drops_nodes_with_itself()) {
        return;
      }
    }
    clear();
  }

  // Effects: replaces the contents with copies of other's, in the same order;
  //   takes other's allocator first if it propagates on copy assignment.
  //   Assigning a stack to itself changes nothing; other may live in an
  //   element of *this.
  // Throws: as the copy constructor; *this is then left as it was.
  // Complexity: linear in size() + other.size().
  LINKED_STACK_CONSTEXPR Stack& operator=(const Stack& other) {
    if (this != std::addressof(other)) {
      constexpr bool kPropagate =
          NodeTraits::propagate_on_container_copy_assignment::value;
      // Everything is read from other before any element of *this goes.
      Stack copy(other, Allocator(kPropagate ? other.impl.node_allocator()
                                             : impl.node_allocator()));
      clear();
      if constexpr (kPropagate) {
        impl.node_allocator() = copy.impl.node_allocator();
      }
      take_chain(copy);
    }
    return *this;
  }

  // Effects: releases the current elements and takes other's; other is left
  //   empty. If the allocator propagates on move assignment, it is taken too;
  //   if not, and the two allocators compare unequal, each element is moved
  //   into a new node from this stack's allocator. Assigning a stack to itself
  //   changes nothing; other may live in an element of *this.
  // Throws: nothing where the allocator propagates or is always equal, since
  //   then only nodes change hands; otherwise as emplace(T&&). *this is then
  //   left as it was; other keeps its elements (those already moved from in
  //   a valid but unspecified state).
  // Complexity: linear in size(), plus other.size() where elements move.
  // clang-tidy 16 judges one instantiation by another's throwing branch, which
  // the noexcept operand leaves out.
  // NOLINTNEXTLINE(bugprone-exception-escape)
  LINKED_STACK_CONSTEXPR Stack& operator=(Stack&& other) noexcept(
      // False only where unequal allocators stay: each element then moves
      // into a new node, which may throw.
      // NOLINTNEXTLINE(performance-noexcept-move-constructor)
      NodeTraits::propagate_on_container_move_assignment::value ||
      NodeTraits::is_always_equal::value) {
    if (this == std::addressof(other)) {
      return *this;
    }
    // other's chain (and allocator) is taken into a local before clear():
    // releasing an element of *this may destroy other.
    if constexpr (NodeTraits::propagate_on_container_move_assignment::value) {
      Stack taken(std::move(other));
      clear();
      impl.node_allocator() = std::move(taken.impl.node_allocator());
      take_chain(taken);
    } else {
      Stack taken(std::move(other), get_allocator());
      clear();
      take_chain(taken);
    }
    return *this;
  }

  // Effects: replaces the contents with values, in the order given, so the
  //   last one ends on top; the stack keeps its allocator, which builds the
  //   new nodes.
  // Throws: as push(const T&); *this is then left as it was (the new nodes
  //   are built before any old one goes).
  // Complexity: linear in size() + values.size().
  LINKED_STACK_CONSTEXPR Stack& operator=(std::initializer_list<T> values) {
    Stack replacement(values, get_allocator());
    clear();
    take_chain(replacement);
    return *this;
  }

  // Returns: a copy of the allocator the stack was built with.
  // Throws: nothing: allocator copies cannot throw. Complexity: constant.
  LINKED_STACK_CONSTEXPR allocator_type get_allocator() const noexcept {
    return Allocator(impl.node_allocator());
  }

  // Effects: constructs an element on top from args, in place in its new
  //   node through the allocator (which may hand itself on to the element:
  //   uses-allocator construction, as for the standard containers), and
  //   returns it. args may refer to an element of this stack: they are read
  //   after the node is allocated and before the chain changes.
  // Throws: std::length_error if size() == max_size(), before allocating;
  //   std::bad_alloc (or the allocator's exception); or whatever constructing
  //   the element throws. The stack is then left as it was and nothing leaks.
  // Complexity: constant; exactly one allocation.
  template <typename... Args>
  LINKED_STACK_CONSTEXPR T& emplace(Args&&... args) {
    if (full()) {
      fail_full();
    }
    Node<T>* local;
    Node<T>*& added = relink(local);
    added = make_node(std::forward<Args>(args)...);
    added->next = impl.head;
    impl.head = added;
    ++impl.count;
    return impl.head->data;
  }

  // Effects: places a copy of value on top, as emplace(value); push(top())
  //   places a second copy of the top element.
  // Throws: as emplace; the stack is then left as it was.
  // Complexity: constant; exactly one allocation.
  LINKED_STACK_CONSTEXPR void push(const T& value) { emplace(value); }

  // Effects: as push(const T&), but moves value into the node.
  // Throws: as emplace; the stack is then left as it was (value may be left
  //   moved-from).
  // Complexity: constant; exactly one allocation.
  LINKED_STACK_CONSTEXPR void push(T&& value) { emplace(std::move(value)); }

#ifdef LINKED_STACK_RANGES
  // Effects: pushes the elements of range in order, so the last one ends on
  //   top, as C++23's std::stack::push_range does. range may be this stack.
  // Throws: std::length_error if the stack would exceed max_size(); otherwise
  //   as emplace. The stack is then left as it was: the new nodes are linked
  //   on only once every element is built.
  // Complexity: linear in the length of the range; one allocation per element.
  template <detail::RangeOf<T> R>
  LINKED_STACK_CONSTEXPR void push_range(R&& range) {
    Stack pushed(get_allocator());
    pushed.emplace_each(std::ranges::begin(range), std::ranges::end(range));
    if (pushed.impl.head == nullptr) {
      return;
    }
    if (pushed.impl.count > max_size() - impl.count) {
      fail_full();
    }
    Node<T>* bottom = pushed.impl.head;
    while (bottom->next != nullptr) {
      bottom = bottom->next;
    }
    bottom->next = impl.head;
    impl.head = pushed.impl.head;
    impl.count += pushed.impl.count;
    pushed.impl.head = nullptr;
    pushed.impl.count = 0;
  }
#endif

  // Effects: removes the top element, if there is one; the removed value is
  //   not returned. On an empty stack, does nothing.
  // Throws: nothing: element destructors and allocator releases may not
  //   throw. Complexity: constant; one release if not empty.
  LINKED_STACK_CONSTEXPR void pop() noexcept {
    if (impl.head == nullptr) {
      return;
    }
    Node<T>* local;
    Node<T>*& below = relink(local);
    below = impl.head->next;
    release_node(impl.head);
    impl.head = below;
    --impl.count;
  }

  // Effects: releases every element, leaving a usable empty stack. A loop,
  //   not a recursion: a chain of any length goes at constant call depth.
  // Throws: nothing, as pop(). Complexity: linear in size().
  LINKED_STACK_CONSTEXPR void clear() noexcept {
    Node<T>* local;
    Node<T>*& below = relink(local);
    while (impl.head != nullptr) {
      below = impl.head->next;
      release_node(impl.head);
      impl.head = below;
    }
    impl.count = 0;
  }

  // Effects: none. Returns the top element, the one pushed last. The reference
  //   stays valid until that element is popped or the stack is destroyed.
  // Throws: std::out_of_range if the stack is empty (without exceptions: a
  //   message on stderr, then std::abort()).
  // Complexity: constant.
  [[nodiscard]] LINKED_STACK_CONSTEXPR T& top() {
    return const_cast<T&>(  // NOLINT(cppcoreguidelines-pro-type-const-cast):
                            // *this is not const, so neither is its element
        static_cast<const Stack&>(*this).top());
  }
  [[nodiscard]] LINKED_STACK_CONSTEXPR const T& top() const {
    if (impl.head == nullptr) {
      detail::fail<std::out_of_range>("Stack::top: stack is empty");
    }
    return impl.head->data;
  }

  // Returns: the number of elements held.
  // Throws: nothing. Complexity: constant.
  [[nodiscard]] LINKED_STACK_CONSTEXPR size_type size() const noexcept {
    return impl.count;
  }

  // Returns: the largest size() the stack can reach: the smaller of INT_MAX,
  //   the most the int count holds, and the allocator's limit for nodes
  //   (std::allocator_traits' max_size of the node allocator). Not static,
  //   since a stateful allocator's limit may differ between stacks of one
  //   type; constexpr, so that it is a constant expression wherever the
  //   allocator's limit is (std::allocator's is from C++20 on).
  // Throws: nothing. Complexity: constant.
  constexpr size_type max_size() const noexcept {
    constexpr size_type kCountLimit = std::numeric_limits<size_type>::max();
    const auto limit = NodeTraits::max_size(impl.node_allocator());
    return limit < static_cast<typename NodeTraits::size_type>(kCountLimit)
               ? static_cast<size_type>(limit)
               : kCountLimit;
  }

  // Returns: whether the stack holds no element.
  // Throws: nothing. Complexity: constant.
  [[nodiscard]] LINKED_STACK_CONSTEXPR bool empty() const noexcept {
    return impl.head == nullptr;
  }

  // Returns: forward iterators over the elements from the top to the bottom;
  //   end() is past the bottom one. Iterators and references stay valid
  //   until their element is popped; pushes invalidate none of them.
  // Throws: nothing. Complexity: constant; traversal never allocates.
  LINKED_STACK_CONSTEXPR iterator begin() noexcept {
    return iterator(impl.head);
  }
  LINKED_STACK_CONSTEXPR iterator end() noexcept { return iterator(); }
  LINKED_STACK_CONSTEXPR const_iterator begin() const noexcept {
    return const_iterator(impl.head);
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
  // Throws: nothing: pointers, counts and allocators are exchanged. If the
  //   allocators neither propagate nor compare equal, the program ends
  //   (std::terminate), in every build: those nodes could not be released.
  // Complexity: constant.
  LINKED_STACK_CONSTEXPR void swap(Stack& other) noexcept {
    if constexpr (NodeTraits::propagate_on_container_swap::value) {
      using std::swap;
      swap(impl.node_allocator(), other.impl.node_allocator());
    } else if constexpr (!NodeTraits::is_always_equal::value) {
      if (!(impl.node_allocator() == other.impl.node_allocator())) {
        detail::unequal_allocators_swapped();
      }
    }
    std::swap(impl.head, other.impl.head);
    std::swap(impl.count, other.impl.count);
  }

  // Effects: a.swap(b). Found by argument-dependent lookup, so that
  //   `using std::swap; swap(a, b);` picks it.
  // Throws: as the member. Complexity: constant.
  LINKED_STACK_CONSTEXPR friend void swap(Stack& a, Stack& b) noexcept {
    a.swap(b);
  }

 private:
  static constexpr bool kDefaultAllocator =
      std::is_same_v<Allocator, std::allocator<T>>;

  // std::allocator trusts the compiler's idea of what plain operator new
  // aligns, which some runtimes do not meet (32-bit mingw-w64's aligns to 8
  // where g++ assumes 16): nodes aligned beyond plain_new_alignment take the
  // aligned allocation functions directly there.
  static constexpr bool aligned_by_hand() {
#ifdef LINKED_STACK_ALIGNED_NEW
    return kDefaultAllocator && alignof(Node<T>) > detail::plain_new_alignment;
#else
    return false;
#endif
  }

  // Whether the address space could hold INT_MAX nodes. Where it cannot
  // (every 32-bit target), the count never reaches INT_MAX, and only the
  // allocator's limit is checked.
  static constexpr bool count_can_reach_int_max() {
    return std::numeric_limits<std::size_t>::max() / sizeof(Node<T>) >=
           static_cast<std::size_t>(std::numeric_limits<size_type>::max());
  }

  // Whether size() has reached max_size(), so that a push must fail.
  LINKED_STACK_CONSTEXPR bool full() const noexcept {
    if constexpr (count_can_reach_int_max()) {
      return impl.count >= max_size();
    } else {
      return static_cast<typename NodeTraits::size_type>(impl.count) >=
             NodeTraits::max_size(impl.node_allocator());
    }
  }

  [[noreturn]] static void fail_full() {
    detail::fail<std::length_error>(
        "Stack::push: stack holds max_size() elements");
  }

  // Where push, pop and clear hold the node being relinked: the temp field
  // with the default allocator, a local with any other (docs/benchmarks.md
  // gives the reasons).
  LINKED_STACK_CONSTEXPR Node<T>*& relink(Node<T>*& local) noexcept {
    if constexpr (kDefaultAllocator) {
      return impl.temp;
    } else {
      return local;
    }
  }

  // Storage for one node with the node's (empty) lifetime begun; its element
  // is not constructed.
  LINKED_STACK_CONSTEXPR Node<T>* allocate_node() {
    Node<T>* storage = allocate_storage();
#ifdef LINKED_STACK_CONSTANT_EVALUATION
    return std::construct_at(storage);
#else
    return ::new (static_cast<void*>(storage)) Node<T>;
#endif
  }

  LINKED_STACK_CONSTEXPR Node<T>* allocate_storage() {
#ifdef LINKED_STACK_ALIGNED_NEW
    if constexpr (aligned_by_hand()) {
      if (!detail::constant_evaluation()) {
        return static_cast<Node<T>*>(::operator new (
            sizeof(Node<T>), std::align_val_t{alignof(Node<T>)}));
      }
    }
#endif
    return NodeTraits::allocate(impl.node_allocator(), 1);
  }

  // Hands the storage of a node whose element is gone (or was never built)
  // back to where allocate_node took it from.
  LINKED_STACK_CONSTEXPR void deallocate_node(Node<T>* node) noexcept {
    node->~Node();
#ifdef LINKED_STACK_ALIGNED_NEW
    if constexpr (aligned_by_hand()) {
      if (!detail::constant_evaluation()) {
        ::operator delete (node, std::align_val_t{alignof(Node<T>)});
        return;
      }
    }
#endif
    NodeTraits::deallocate(impl.node_allocator(), node, 1);
  }

  // A node whose element is constructed from args through the allocator; its
  // next is left for the caller to link. If the construction fails, the
  // storage goes back: a guard, not a catch, so that builds without
  // exceptions take the same path. A construction that cannot throw needs no
  // guard.
  template <typename... Args>
  LINKED_STACK_CONSTEXPR Node<T>* make_node(Args&&... args) {
    if constexpr (noexcept(NodeTraits::construct(std::declval<NodeAllocator&>(),
                                                 std::declval<T*>(),
                                                 std::declval<Args>()...))) {
      Node<T>* node = allocate_node();
      NodeTraits::construct(impl.node_allocator(), std::addressof(node->data),
                            std::forward<Args>(args)...);
      return node;
    } else {
      NodeStorage storage(*this);
      NodeTraits::construct(impl.node_allocator(),
                            std::addressof(storage.node()->data),
                            std::forward<Args>(args)...);
      return storage.keep();
    }
  }

  LINKED_STACK_CONSTEXPR void release_node(Node<T>* node) noexcept {
    NodeTraits::destroy(impl.node_allocator(), std::addressof(node->data));
    deallocate_node(node);
  }

  // Pushes the elements of [first, last) in order. On a throw the nodes
  // pushed so far stay linked, for the caller's destructor to release. The
  // sentinel is taken by reference: compilers disagree on how an empty class
  // passed by value is passed, and one body compiled by two of them must
  // agree on the call.
  template <typename I, typename S>
  LINKED_STACK_CONSTEXPR void emplace_each(I first, const S& last) {
    for (; first != last; ++first) {
      emplace(*first);
    }
  }

  // Appends other's elements below this stack's bottom, keeping their order:
  // copies of them, or, from an rvalue, each moved into its new node. The
  // chain stays null-terminated after every node, so a throw leaves a stack
  // the destructor can release.
  template <typename Source>
  LINKED_STACK_CONSTEXPR void append_elements(Source&& other) {
    constexpr bool kMove = !std::is_lvalue_reference_v<Source>;
    Node<T>** tail = &impl.head;
    for (Node<T>* from = other.impl.head; from != nullptr; from = from->next) {
      if (full()) {
        fail_full();
      }
      Node<T>* node;
      if constexpr (kMove) {
        node = make_node(std::move(from->data));
      } else {
        node = make_node(std::as_const(from->data));
      }
      node->next = nullptr;
      *tail = node;
      tail = &node->next;
      ++impl.count;
    }
  }

  // Takes other's chain into this empty stack and leaves other empty. Only
  // for allocators that can release each other's nodes.
  LINKED_STACK_CONSTEXPR void take_chain(Stack& other) noexcept {
    impl.head = std::exchange(other.impl.head, nullptr);
    impl.count = std::exchange(other.impl.count, 0);
  }

  // The node allocator and the chain. Invariant between operations: count
  // equals the number of nodes reachable from head, and is 0 exactly when
  // head is null.
  struct Impl : detail::AllocatorSlot<NodeAllocator> {
    LINKED_STACK_CONSTEXPR explicit Impl(NodeAllocator&& a) noexcept
        : detail::AllocatorSlot<NodeAllocator>(std::move(a)),
          head(nullptr),
          temp(nullptr),
          count(0) {}

    Node<T>* head;  // the top node; null when the stack is empty
    Node<T>* temp;  // see relink(); means nothing between operations
    int count;
  };
  Impl impl;
};

// A node's storage between its allocation and its element's construction:
// released again unless kept.
template <typename T, typename Allocator>
class Stack<T, Allocator>::NodeStorage {
 public:
  LINKED_STACK_CONSTEXPR explicit NodeStorage(Stack& owner)
      : stack(owner), held(owner.allocate_node()) {}
  NodeStorage(const NodeStorage&) = delete;
  NodeStorage& operator=(const NodeStorage&) = delete;
  LINKED_STACK_CONSTEXPR ~NodeStorage() {
    if (held != nullptr) {
      stack.deallocate_node(held);
    }
  }

  LINKED_STACK_CONSTEXPR Node<T>* node() const noexcept { return held; }
  LINKED_STACK_CONSTEXPR Node<T>* keep() noexcept {
    return std::exchange(held, nullptr);
  }

 private:
  Stack& stack;  // NOLINT(cppcoreguidelines-avoid-const-or-ref-data-members): a
                 // scope guard, neither copied nor assigned
  Node<T>* held;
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
  LINKED_STACK_CONSTEXPR Iterator() noexcept = default;

  // Effects: a const_iterator to the element other points at.
  template <bool C = Const, typename = std::enable_if_t<C>>
  LINKED_STACK_CONSTEXPR Iterator(const Iterator<false>& other) noexcept
      : node(other.node) {}

  // Returns: the element pointed at; undefined on a past-the-end iterator.
  LINKED_STACK_CONSTEXPR reference operator*() const noexcept {
    return node->data;
  }
  LINKED_STACK_CONSTEXPR pointer operator->() const noexcept {
    return std::addressof(node->data);  // even where T overloads unary &
  }

  // Effects: moves to the element below.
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
//   from the top. There are no ordering operators (README: "How it differs
//   from std::stack").
// Throws: whatever comparing two elements throws.
// Complexity: constant if the sizes differ, else linear.
template <typename T, typename Allocator>
LINKED_STACK_CONSTEXPR bool operator==(const Stack<T, Allocator>& a,
                                       const Stack<T, Allocator>& b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
    if (!(*i == *j)) {
      return false;
    }
  }
  return true;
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

// The global names are opt-in. LINKED_STACK_NO_GLOBAL_NAMES, which 1.x took
// to leave them out, asks for what is now the default and changes nothing.
#ifdef LINKED_STACK_GLOBAL_NAMES
using linked_stack::Node;
using linked_stack::Stack;
#endif

#define LINKED_STACK_CONFIG_END
#include "linked_stack_config.hpp"

#endif  // C++17 or later
#endif  // LINKED_STACK_HPP
