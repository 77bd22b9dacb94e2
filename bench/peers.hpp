// SPDX-License-Identifier: BSL-1.0
// The containers Stack<T> is measured against, behind one push / pop / top /
// size face, so that each benchmark and the demo's run are written once.
#ifndef LINKED_STACK_BENCH_PEERS_HPP
#define LINKED_STACK_BENCH_PEERS_HPP

#include <cstddef>
#include <deque>
#include <forward_list>
#include <iterator>
#include <memory>
#include <memory_resource>
#include <stack>
#include <type_traits>
#include <vector>

#include "free_list_allocator.hpp"
#include "linked_stack.hpp"
#include "linked_stack_pmr.hpp"
#include "linked_stack_pool.hpp"

// The demo's run is also measured on each of these peers: bench/CMakeLists.txt
// reads this list, one entry a line, and builds demo_<name> with <template> in
// place of Stack.
#define LINKED_STACK_DEMO_PEERS(X)        \
  X(counted_temp_chain, CountedTempChain) \
  X(counted_chain, CountedChain)          \
  X(bare_chain, BareChain)                \
  X(forward_list, ForwardListStack)       \
  X(deque_stack, DequeStack)              \
  X(vector_stack, VectorStack)            \
  X(free_list, FreeListStack)             \
  X(pool, PoolStack)

// Nodes of Link made and released through allocator A rebound to Link: with
// std::allocator, the plain new and delete a hand-written chain would use.
template <typename Link, typename A>
class LinkAllocator {
 public:
  template <typename T>
  Link* make(const T& v, Link* next) {
    Link* p = Traits::allocate(alloc_, 1);
    try {
      ::new (static_cast<void*>(p)) Link{v, next};
    } catch (...) {
      Traits::deallocate(alloc_, p, 1);
      throw;
    }
    return p;
  }
  void release(Link* p) noexcept {
    p->~Link();
    Traits::deallocate(alloc_, p, 1);
  }

 private:
  using Alloc = typename std::allocator_traits<A>::template rebind_alloc<Link>;
  using Traits = std::allocator_traits<Alloc>;
  Alloc alloc_;
};

template <typename Link, typename T>
class LinkAllocator<Link, std::allocator<T>> {
 public:
  template <typename V>
  Link* make(const V& v, Link* next) {
    return new Link{v, next};
  }
  void release(Link* p) noexcept { delete p; }
};

template <typename T>
struct ChainLink {
  T data;
  ChainLink* next;
};

// The least one allocation per push can cost: a head pointer and nodes, no
// count, no checks. size() walks the chain, as for std::forward_list.
template <typename T, typename A = std::allocator<T>>
class BareChain : private LinkAllocator<ChainLink<T>, A> {
 public:
  BareChain() = default;
  BareChain(const BareChain&) = delete;
  BareChain& operator=(const BareChain&) = delete;
  ~BareChain() {
    while (head_ != nullptr) {
      pop();
    }
  }
  void push(const T& v) { head_ = this->make(v, head_); }
  void pop() {
    if (head_ != nullptr) {
      ChainLink<T>* below = head_->next;
      this->release(head_);
      head_ = below;
    }
  }
  const T& top() const { return head_->data; }
  bool empty() const { return head_ == nullptr; }
  int size() const {
    int n = 0;
    for (const ChainLink<T>* at = head_; at != nullptr; at = at->next) {
      ++n;
    }
    return n;
  }

 private:
  ChainLink<T>* head_ = nullptr;
};

// The bare chain plus the element count that a constant-time size() needs.
// Still no checks and no scratch field: beside CountedTempChain, it shows what
// Stack's temp field costs.
template <typename T, typename A = std::allocator<T>>
class CountedChain : public BareChain<T, A> {
 public:
  void push(const T& v) {
    BareChain<T, A>::push(v);
    ++count_;
  }
  void pop() {
    if (!this->empty()) {
      BareChain<T, A>::pop();
      --count_;
    }
  }
  int size() const { return count_; }

 private:
  int count_ = 0;
};

// The fair floor for Stack<T>: the fields Stack keeps (a head pointer, a
// scratch pointer and a count), each used as Stack uses it: the new node and
// the node below the one released pass through temp. No checks.
template <typename T, typename A = std::allocator<T>>
class CountedTempChain : private LinkAllocator<ChainLink<T>, A> {
 public:
  CountedTempChain() = default;
  CountedTempChain(const CountedTempChain&) = delete;
  CountedTempChain& operator=(const CountedTempChain&) = delete;
  ~CountedTempChain() {
    while (head_ != nullptr) {
      temp_ = head_->next;
      this->release(head_);
      head_ = temp_;
    }
  }
  void push(const T& v) {
    temp_ = this->make(v, head_);
    head_ = temp_;
    ++count_;
  }
  void pop() {
    if (head_ != nullptr) {
      temp_ = head_->next;
      this->release(head_);
      head_ = temp_;
      --count_;
    }
  }
  const T& top() const { return head_->data; }
  int size() const { return count_; }

 private:
  ChainLink<T>* head_ = nullptr;
  ChainLink<T>* temp_ = nullptr;
  int count_ = 0;
};

// A process-wide buffer of n + 1 default-made objects of type X, every page of
// it written before any timed loop: the floors below take their memory from
// it, so that none of their pushes allocates or faults a page in.
template <typename X>
std::vector<X>& prefaulted(std::size_t n = 0) {
  static std::vector<X> buffer;
  if (n + 1 > buffer.size()) {
    buffer.assign(n + 1, X{});
  }
  return buffer;
}

// The floor of any chain: a head pointer and nodes taken in order from a
// prefaulted buffer, no count, nothing released, no check but pop's for an
// empty stack (as every peer here makes). Each pop still waits on the load of
// the node below. Only one lives at a time, as each starts at the buffer's
// beginning; prepare(n) makes room for n pushes.
template <typename T>
class PrefaultedChain {
 public:
  static_assert(std::is_trivially_copyable_v<T>, "a node is never destroyed");
  static void prepare(std::size_t n) { prefaulted<ChainLink<T>>(n); }
  PrefaultedChain() = default;
  PrefaultedChain(const PrefaultedChain&) = delete;
  PrefaultedChain& operator=(const PrefaultedChain&) = delete;
  void push(const T& v) {
    ChainLink<T>* p = next_++;
    p->data = v;
    p->next = head_;
    head_ = p;
  }
  // The top is always the newest node taken, so it is the next one given.
  void pop() {
    if (head_ != nullptr) {
      next_ = head_;
      head_ = head_->next;
    }
  }
  const T& top() const { return head_->data; }
  int size() const {
    int n = 0;
    for (const ChainLink<T>* at = head_; at != nullptr; at = at->next) {
      ++n;
    }
    return n;
  }

 private:
  ChainLink<T>* head_ = nullptr;
  ChainLink<T>* next_ = prefaulted<ChainLink<T>>().data();
};

// The floor of any stack: a count over a prefaulted array, as a stack of
// known greatest depth would be written by hand. No growth, no check but
// pop's; prepare(n) makes room for n pushes.
template <typename T>
class ArrayStack {
 public:
  static_assert(std::is_trivially_copyable_v<T>, "no element is destroyed");
  static void prepare(std::size_t n) { prefaulted<T>(n); }
  void push(const T& v) { data_[size_++] = v; }
  void pop() {
    if (size_ != 0) {
      --size_;
    }
  }
  const T& top() const { return data_[size_ - 1]; }
  int size() const { return size_; }

 private:
  T* data_ = prefaulted<T>().data();
  int size_ = 0;
};

// std::forward_list (or List, another of its instances) used as a stack: the
// same node-per-element pattern. It keeps no count, as a user of it would not.
template <typename T, typename List = std::forward_list<T>>
class ForwardListStack {
 public:
  using value_type = T;
  ForwardListStack() = default;
  explicit ForwardListStack(const typename List::allocator_type& a)
      : list_(a) {}
  void push(const T& v) { list_.push_front(v); }
  void pop() {
    if (!list_.empty()) {
      list_.pop_front();
    }
  }
  const T& top() const { return list_.front(); }
  int size() const {
    return static_cast<int>(std::distance(list_.begin(), list_.end()));
  }

 private:
  List list_;
};

// std::stack over a given sequence: what a user would pick when the number
// of allocations does not matter.
template <typename T, typename Sequence>
class StdStack {
 public:
  void push(const T& v) { stack_.push(v); }
  void pop() {
    if (!stack_.empty()) {
      stack_.pop();
    }
  }
  const T& top() const { return stack_.top(); }
  int size() const { return static_cast<int>(stack_.size()); }

 private:
  std::stack<T, Sequence> stack_;
};

template <typename T>
using DequeStack = StdStack<T, std::deque<T>>;
template <typename T>
using VectorStack = StdStack<T, std::vector<T>>;

// Stack<T> over the example free-list allocator, and the two chains over it:
// what relinking costs on a path other than the default allocator's.
template <typename T>
using FreeListStack = linked_stack::Stack<T, FreeListAllocator<T>>;
template <typename T>
using FreeListTempChain = CountedTempChain<T, FreeListAllocator<T>>;
template <typename T>
using FreeListChain = CountedChain<T, FreeListAllocator<T>>;

// The library's per-stack pool.
template <typename T>
using PoolStack = linked_stack::pool::Stack<T>;

// A container C over its own memory resource of type Resource, made with it
// and released after it.
template <typename C, typename Resource>
class OverResource {
 public:
  using value_type = typename C::value_type;
  OverResource() : c_(std::pmr::polymorphic_allocator<value_type>(&memory_)) {}
  void push(const value_type& v) { c_.push(v); }
  void pop() { c_.pop(); }
  const value_type& top() const { return c_.top(); }
  int size() const { return static_cast<int>(c_.size()); }

 private:
  Resource memory_;
  C c_;
};

template <typename T, typename Resource>
using PmrStack = OverResource<linked_stack::pmr::Stack<T>, Resource>;
template <typename T, typename Resource>
using PmrForwardListStack =
    OverResource<ForwardListStack<T, std::pmr::forward_list<T>>, Resource>;

#endif  // LINKED_STACK_BENCH_PEERS_HPP
