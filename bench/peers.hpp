// The containers Stack<T> is measured against, behind one push / pop / top /
// size face, so that each benchmark and the demo's run are written once.
#ifndef LINKED_STACK_BENCH_PEERS_HPP
#define LINKED_STACK_BENCH_PEERS_HPP

#include <deque>
#include <forward_list>
#include <iterator>
#include <stack>
#include <vector>

#include "linked_stack.hpp"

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

// The fair floor for Stack<T>: the bare chain plus the element count that a
// constant-time size() needs. Still no checks and no scratch field.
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

// std::forward_list used as a stack: the same node-per-element pattern. It
// keeps no count, as a user of it would not.
template <typename T>
class ForwardListStack {
 public:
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
  std::forward_list<T> list_;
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

#endif  // LINKED_STACK_BENCH_PEERS_HPP
