// A last-in-first-out container kept as a singly linked chain of heap nodes.
//
// Every push allocates exactly one node with the global operator new and every
// pop of a non-empty stack releases exactly one with delete; nothing is pooled
// or reused. Elements are held by value: for a pointer type the pointer is
// copied, never what it points to.
#ifndef LINKED_STACK_HPP
#define LINKED_STACK_HPP

#include <stdexcept>
#include <utility>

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
  ~Node() {}
};

template <typename T>
class Stack {
 public:
  // Effects: an empty stack.
  // Throws: nothing. Complexity: constant.
  Stack() noexcept : head(nullptr), temp(nullptr), count(0) {}  // no allocation

  // Effects: a stack holding copies of other's elements in the same order.
  // Throws: std::bad_alloc, or whatever copying an element throws; every node
  //   taken so far is then released and the exception propagates.
  // Complexity: linear in other.size(); one allocation per element.
  Stack(const Stack& other) : Stack() {
    // Delegating to Stack() makes *this a complete object before the body
    // runs, so if a copy below throws, ~Stack releases what was linked so far.
    Node<T>** tail = &head;
    for (const Node<T>* from = other.head; from != nullptr; from = from->next) {
      *tail = new Node<T>(from->data, nullptr);  // chain stays null-terminated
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
  ~Stack() {
    // A loop, not a recursion: a chain of any length is released without
    // growing the call stack.
    while (head != nullptr) {
      temp = head->next;
      delete head;
      head = temp;
    }
  }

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

  // Effects: places a copy of value on top. value may refer to an element of
  //   this stack (push(top()) included): it is read after the node is
  //   allocated and before the chain changes.
  // Throws: std::bad_alloc, or whatever copying the element throws; the stack
  //   is then left as it was and nothing leaks.
  // Complexity: constant; exactly one allocation.
  void push(const T& value) {
    temp = new Node<T>(value, head);
    head = temp;
    ++count;
  }

  // Effects: as push(const T&), but moves value into the node.
  // Throws: std::bad_alloc, or whatever moving the element throws; the stack
  //   is then left as it was (value may be left moved-from).
  // Complexity: constant; exactly one allocation.
  void push(T&& value) {
    temp = new Node<T>(std::move(value), head);
    head = temp;
    ++count;
  }

  // Effects: removes the top element, if there is one; the removed value is
  //   not returned. On an empty stack, does nothing.
  // Throws: nothing. Complexity: constant; one release if not empty.
  void pop() noexcept {  // ~Node and the element's destructor do not throw
    if (head == nullptr) {
      return;
    }
    temp = head->next;
    delete head;
    head = temp;
    --count;
  }

  // Effects: none. Returns the top element, the one pushed last. The reference
  //   stays valid until that element is popped or the stack is destroyed.
  // Throws: std::out_of_range if the stack is empty.
  // Complexity: constant.
  T& top() { return const_cast<T&>(static_cast<const Stack&>(*this).top()); }
  const T& top() const {
    if (head == nullptr) {
      throw std::out_of_range("Stack::top: stack is empty");
    }
    return head->data;
  }

  // Returns: the number of elements held.
  // Throws: nothing. Complexity: constant.
  int size() const noexcept { return count; }  // reads a field

  // Returns: whether the stack holds no element.
  // Throws: nothing. Complexity: constant.
  bool empty() const noexcept { return head == nullptr; }  // reads a field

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
  // Invariant between operations: count equals the number of nodes reachable
  // from head, and is 0 exactly when head is null.
  Node<T>* head;  // the top node; null when the stack is empty
  Node<T>* temp;  // scratch pointer while relinking; meaningless in between
  int count;      // number of elements held
};

#endif  // LINKED_STACK_HPP
