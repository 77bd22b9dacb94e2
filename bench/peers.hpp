// SPDX-License-Identifier: BSL-1.0
// The containers Stack<T> is measured against, behind one push / pop / top /
// size face, so that each benchmark and the demo's run are written once.
#ifndef LINKED_STACK_BENCH_PEERS_HPP
#define LINKED_STACK_BENCH_PEERS_HPP

#include <deque>
#include <forward_list>
#include <iterator>
#include <memory_resource>
#include <stack>
#include <vector>

#include "free_list_allocator.hpp"
#include "linked_stack.hpp"
#include "linked_stack_pmr.hpp"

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
  X(free_list, FreeListStack)

// The least one allocation per push can cost: a head pointer and nodes, no
// count, no checks. size() walks the chain, as for std::forward_list.
template <typename T>
class BareChain {
 public:
  BareChain() = default;
  BareChain(const BareChain&) = delete;
  BareChain& operator=(const BareChain&) = delete;
  ~BareChain() {
    while (head_ != nullptr) {
      pop();
    }
  }
  void push(const T& v) { head_ = new Link{v, head_}; }
  void pop() {
    if (head_ != nullptr) {
      Link* below = head_->next;
      delete head_;
      head_ = below;
    }
  }
  const T& top() const { return head_->data; }
  bool empty() const { return head_ == nullptr; }
  int size() const {
    int n = 0;
    for (const Link* at = head_; at != nullptr; at = at->next) {
      ++n;
    }
    return n;
  }

 private:
  struct Link {
    T data;
    Link* next;
  };
  Link* head_ = nullptr;
};

// The bare chain plus the element count that a constant-time size() needs.
// Still no checks and no scratch field: beside CountedTempChain, it shows what
// Stack's temp field costs.
template <typename T>
class CountedChain : public BareChain<T> {
 public:
  void push(const T& v) {
    BareChain<T>::push(v);
    ++count_;
  }
  void pop() {
    if (!this->empty()) {
      BareChain<T>::pop();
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
template <typename T>
class CountedTempChain {
 public:
  CountedTempChain() = default;
  CountedTempChain(const CountedTempChain&) = delete;
  CountedTempChain& operator=(const CountedTempChain&) = delete;
  ~CountedTempChain() {
    while (head_ != nullptr) {
      temp_ = head_->next;
      delete head_;
      head_ = temp_;
    }
  }
  void push(const T& v) {
    temp_ = new Link{v, head_};
    head_ = temp_;
    ++count_;
  }
  void pop() {
    if (head_ != nullptr) {
      temp_ = head_->next;
      delete head_;
      head_ = temp_;
      --count_;
    }
  }
  const T& top() const { return head_->data; }
  int size() const { return count_; }

 private:
  struct Link {
    T data;
    Link* next;
  };
  Link* head_ = nullptr;
  Link* temp_ = nullptr;
  int count_ = 0;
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

// Stack<T> over the example free-list allocator.
template <typename T>
using FreeListStack = linked_stack::Stack<T, FreeListAllocator<T>>;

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
