// A last-in-first-out container kept as a singly linked chain of heap nodes.
//
// Every push allocates exactly one node through the global allocation
// functions and every pop of a non-empty stack releases exactly one; nothing
// is pooled or reused. Elements are held by value: for a pointer type the
// pointer is copied, never what it points to.
//
// Thread safety, as for the standard containers: concurrent calls of const
// members on one stack are safe; any other concurrent use of one stack needs
// the caller's synchronisation. Distinct stacks are independent.
//
// Both templates live in namespace linked_stack and are also declared in the
// global namespace, unless LINKED_STACK_NO_GLOBAL_NAMES is defined before the
// header is included.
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

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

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
// whatever it included first. alignof(std::max_align_t) cannot serve: 32-bit
// mingw-w64 defines it as 8 or 16 depending on which header came first. Nor
// can the compiler's __STDCPP_DEFAULT_NEW_ALIGNMENT__ on 32-bit Windows, where
// g++ says 16 and clang 8 while the C runtime's malloc aligns to 8.
#if defined(_WIN32) && !defined(_WIN64)
inline constexpr std::size_t plain_new_alignment = 8;
#elif defined(__STDCPP_DEFAULT_NEW_ALIGNMENT__)
inline constexpr std::size_t plain_new_alignment =
    __STDCPP_DEFAULT_NEW_ALIGNMENT__;
#else
inline constexpr std::size_t plain_new_alignment = alignof(std::max_align_t);
#endif

// The throw paths, shared by every element type: one copy in a program.
[[noreturn]] LINKED_STACK_COLD inline void throw_empty() {
  throw std::out_of_range("Stack::top: stack is empty");
}
[[noreturn]] LINKED_STACK_COLD inline void throw_full() {
  throw std::length_error("Stack::push: stack holds max_size() elements");
}
}  // namespace detail

// One link of the chain. A node never owns its successor: deleting one node
// never releases the rest of a chain.
template <typename T>
struct Node {
  T data;
  Node* next;  // the node directly below this one; null in the bottom node

  // Leaves both fields uninitialised (an element of class type is
  // default-constructed); whoever links the node sets them.
  Node() {}
  // Copy-constructs (or move-constructs) the element in place, so that element
  // types need not be default-constructible. If that construction throws, the
  // new-expression that called it hands the memory back.
  Node(const T& value, Node* below) : data(value), next(below) {}
  Node(T&& value, Node* below) : data(std::move(value)), next(below) {}
  // Constructs the element from args in place: T need be neither copyable
  // nor movable.
  template <typename... Args>
  Node(std::in_place_t, Node* below, Args&&... args)
      : data(std::forward<Args>(args)...), next(below) {}
  ~Node() {}
};

template <typename T>
class Stack {
  template <bool Const>
  class Iterator;

 public:
  using value_type = T;
  using reference = T&;
  using const_reference = const T&;
  using size_type = int;  // what size() returns: the element count is an int
  using difference_type = std::ptrdiff_t;
  using iterator = Iterator<false>;
  using const_iterator = Iterator<true>;

  // Effects: an empty stack.
  // Throws: nothing. Complexity: constant.
  Stack() noexcept : head(nullptr), temp(nullptr), count(0) {}  // no allocation

  // Effects: pushes the elements of values in the order given, so the last
  //   one ends on top. Stack<T> s{} is the empty stack, not this.
  // Throws: as push(const T&); every node taken so far is then released.
  // Complexity: linear in values.size(); one allocation per element.
  Stack(std::initializer_list<T> values)
      : Stack(values.begin(), values.end()) {}

  // Effects: pushes the elements of [first, last) in order, so the last one
  //   ends on top (as std::stack's range constructor does). Reads each
  //   element once: an input iterator will do.
  // Throws: as emplace(*first); every node taken so far is then released.
  // Complexity: linear in the length of the range; one allocation per element.
  template <typename InputIt,
            typename = std::enable_if_t<std::is_convertible_v<
                typename std::iterator_traits<InputIt>::iterator_category,
                std::input_iterator_tag>>>
  Stack(InputIt first, InputIt last) : Stack() {
    // Delegating to Stack() makes *this a complete object before the body
    // runs, so if a push below throws, ~Stack releases what was pushed.
    for (; first != last; ++first) {
      emplace(*first);
    }
  }

  // Effects: a stack holding copies of other's elements in the same order.
  // Throws: std::bad_alloc, or whatever copying an element throws; every node
  //   taken so far is then released and the exception propagates.
  // Complexity: linear in other.size(); one allocation per element.
  Stack(const Stack& other) : Stack() {
    // As above: on a throw, ~Stack releases the nodes linked so far.
    Node<T>** tail = &head;
    for (const Node<T>* from = other.head; from != nullptr; from = from->next) {
      *tail = make_node(from->data, nullptr);  // chain stays null-terminated
      tail = &(*tail)->next;
      ++count;
    }
  }

  // Effects: *this takes other's elements; other is left empty.
  // Throws: nothing. Complexity: constant.
  Stack(Stack&& other) noexcept : Stack() {  // exchanges pointers only
    swap(other);
  }

  // Effects: releases every node still held.
  // Throws: nothing. Complexity: linear in size(), at constant call depth.
  LINKED_STACK_INLINE ~Stack() { clear(); }

  // Effects: replaces the contents with copies of other's, in the same order.
  //   Assigning a stack to itself changes nothing.
  // Throws: as the copy constructor; *this is then left as it was.
  // Complexity: linear in size() + other.size().
  Stack& operator=(const Stack& other) {
    if (this != &other) {
      Stack copy(other);  // all allocation happens before *this is touched
      swap(copy);
    }
    return *this;
  }

  // Effects: releases the current elements, takes other's; other is left
  //   empty. Assigning a stack to itself changes nothing.
  // Throws: nothing. Complexity: linear in the number of released elements.
  Stack& operator=(Stack&& other) noexcept {  // releasing nodes cannot throw
    if (this != &other) {
      Stack taken(std::move(other));
      swap(taken);  // the old elements die with `taken`
    }
    return *this;
  }

  // Effects: constructs an element on top from args, in place in its new
  //   node, and returns it. args may refer to an element of this stack: they
  //   are read after the node is allocated and before the chain changes.
  // Throws: std::length_error if size() == max_size(), before allocating;
  //   std::bad_alloc; or whatever constructing the element throws. The stack
  //   is then left as it was and nothing leaks.
  // Complexity: constant; exactly one allocation.
  template <typename... Args>
  LINKED_STACK_INLINE T& emplace(Args&&... args) {
    if (count == max_size()) {
      detail::throw_full();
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
  LINKED_STACK_INLINE void push(const T& value) { emplace(value); }

  // Effects: as push(const T&), but moves value into the node.
  // Throws: as emplace; the stack is then left as it was (value may be left
  //   moved-from).
  // Complexity: constant; exactly one allocation.
  LINKED_STACK_INLINE void push(T&& value) { emplace(std::move(value)); }

  // Effects: removes the top element, if there is one; the removed value is
  //   not returned. On an empty stack, does nothing.
  // Throws: nothing. Complexity: constant; one release if not empty.
  LINKED_STACK_INLINE void pop() noexcept {  // ~Node and ~T do not throw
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
  LINKED_STACK_INLINE void clear() noexcept {  // releasing nodes cannot throw
    // A loop, not a recursion: a chain of any length is released without
    // growing the call stack.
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
  [[nodiscard]] T& top() {
    return const_cast<T&>(static_cast<const Stack&>(*this).top());
  }
  [[nodiscard]] const T& top() const {
    if (head == nullptr) {
      detail::throw_empty();
    }
    return head->data;
  }

  // Returns: the number of elements held.
  // Throws: nothing. Complexity: constant.
  [[nodiscard]] size_type size() const noexcept { return count; }  // a field

  // Returns: the largest size() a stack can reach: the count is an int.
  // Throws: nothing. Complexity: constant.
  static constexpr size_type max_size() noexcept {  // a constant
    return std::numeric_limits<size_type>::max();
  }

  // Returns: whether the stack holds no element.
  // Throws: nothing. Complexity: constant.
  [[nodiscard]] bool empty() const noexcept {  // a comparison
    return head == nullptr;
  }

  // Returns: forward iterators over the elements from the top to the bottom;
  //   end() is past the bottom one. Iterators and references stay valid
  //   until their element is popped; pushes invalidate none of them.
  // Throws: nothing. Complexity: constant; traversal never allocates.
  iterator begin() noexcept { return iterator(head); }  // copies a pointer
  iterator end() noexcept { return iterator(); }        // the null past-end
  const_iterator begin() const noexcept { return const_iterator(head); }
  const_iterator end() const noexcept { return const_iterator(); }
  const_iterator cbegin() const noexcept { return begin(); }  // as begin()
  const_iterator cend() const noexcept { return end(); }      // as end()

  // Effects: exchanges the contents of *this and other; no element is copied,
  //   moved or reallocated, and references to elements stay valid.
  // Throws: nothing. Complexity: constant.
  void swap(Stack& other) noexcept {  // exchanges pointers and counts only
    std::swap(head, other.head);
    std::swap(count, other.count);
  }

  // Effects: a.swap(b). Found by argument-dependent lookup, so that
  //   `using std::swap; swap(a, b);` picks it.
  friend void swap(Stack& a, Stack& b) noexcept { a.swap(b); }  // as member

 private:
  // Nodes aligned beyond what plain operator new guarantees are allocated
  // with the aligned allocation functions, always: some runtimes' plain
  // operator new aligns less than the compiler assumes for new-expressions
  // (32-bit mingw-w64's aligns to 8 where g++ assumes 16). Other nodes take
  // the plain new-expression.
  static constexpr bool kOverAligned =
      alignof(Node<T>) > detail::plain_new_alignment;
  static constexpr std::align_val_t kNodeAlignment{alignof(Node<T>)};

  template <typename... Args>
  static Node<T>* make_node(Args&&... args) {
    if constexpr (kOverAligned) {
      void* raw = ::operator new(sizeof(Node<T>), kNodeAlignment);
      try {
        return ::new (raw) Node<T>(std::forward<Args>(args)...);
      } catch (...) {
        ::operator delete(raw, kNodeAlignment);
        throw;
      }
    } else {
      return new Node<T>(std::forward<Args>(args)...);
    }
  }

  static void release_node(Node<T>* node) noexcept {  // destructors don't throw
    if constexpr (kOverAligned) {
      node->~Node();
      ::operator delete(node, kNodeAlignment);
    } else {
      delete node;
    }
  }

  // Invariant between operations: count equals the number of nodes reachable
  // from head, and is 0 exactly when head is null.
  Node<T>* head;  // the top node; null when the stack is empty
  Node<T>* temp;  // scratch pointer while relinking; meaningless in between
  int count;      // number of elements held
};

// A forward iterator over a stack's chain, top first; Const makes it a
// const_iterator. The past-the-end iterator holds a null node, so any two
// past-the-end iterators compare equal.
template <typename T>
template <bool Const>
class Stack<T>::Iterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = T;
  using difference_type = std::ptrdiff_t;
  using pointer = std::conditional_t<Const, const T*, T*>;
  using reference = std::conditional_t<Const, const T&, T&>;

  // Effects: a past-the-end iterator. Throws: nothing.
  Iterator() noexcept = default;  // holds a null node

  // Effects: a const_iterator to the element other points at. Throws: nothing.
  template <bool C = Const, typename = std::enable_if_t<C>>
  Iterator(const Iterator<false>& other) noexcept  // copies a pointer
      : node(other.node) {}

  // Returns: the element pointed at; undefined on a past-the-end iterator.
  // Throws: nothing. Complexity: constant.
  reference operator*() const noexcept { return node->data; }  // no check
  pointer operator->() const noexcept { return &node->data; }  // no check

  // Effects: moves to the element below. Throws: nothing. Complexity: constant.
  Iterator& operator++() noexcept {  // follows one link
    node = node->next;
    return *this;
  }
  Iterator operator++(int) noexcept {  // as the prefix form
    Iterator before = *this;
    ++*this;
    return before;
  }

  // Returns: whether both point at the same element (or both past the end).
  // Throws: nothing. Complexity: constant.
  friend bool operator==(const Iterator& a, const Iterator& b) noexcept {
    return a.node == b.node;  // compares pointers
  }
  friend bool operator!=(const Iterator& a, const Iterator& b) noexcept {
    return a.node != b.node;  // compares pointers
  }

 private:
  friend class Stack;
  friend class Iterator<true>;
  explicit Iterator(Node<T>* at) noexcept : node(at) {}  // copies a pointer

  Node<T>* node = nullptr;
};

// Returns: whether a and b hold equal elements in the same order, compared
//   from the top. No ordering operators: std::stack orders from the bottom,
//   which a singly linked chain cannot walk cheaply, and a top-first order
//   would surprise its users.
// Throws: whatever comparing two elements throws.
// Complexity: constant if the sizes differ, else linear.
template <typename T>
bool operator==(const Stack<T>& a, const Stack<T>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}
template <typename T>
bool operator!=(const Stack<T>& a, const Stack<T>& b) {
  return !(a == b);
}

}  // namespace linked_stack

#ifndef LINKED_STACK_NO_GLOBAL_NAMES
using linked_stack::Node;
using linked_stack::Stack;
#endif

#undef LINKED_STACK_COLD
#undef LINKED_STACK_INLINE

#endif  // C++17 or later
#endif  // LINKED_STACK_HPP
