// The program the debugger-view test runs under gdb: it stops in inspect()
// with stacks of each kind and iterators of each kind live in main's frame.
#include <iterator>

#include "linked_stack.hpp"

// Called once everything is in place; the test breaks here and looks one
// frame up. Built without optimisation, so the call stays.
void inspect() {}

int main() {
  Stack<int> ints{1, 2, 3};  // the global name: still linked_stack::Stack
  linked_stack::Stack<const char*> texts{"bob", "Alice"};
  linked_stack::Stack<int> none;
  [[maybe_unused]] Stack<int>::iterator top = ints.begin();
  [[maybe_unused]] Stack<int>::const_iterator second = std::next(ints.cbegin());
  [[maybe_unused]] auto text_top = texts.cbegin();
  [[maybe_unused]] Stack<int>::iterator past = ints.end();
  inspect();
  return 0;
}
