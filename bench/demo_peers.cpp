// The demo's run, the same operations and the same five lines, written on one
// of the peer containers (chosen by DEMO_PEER_*), so that whole-program
// instruction counts and peak heap can be set beside the demo's own.
#include <cstdlib>
#include <iostream>

#include "peers.hpp"

#if defined(DEMO_PEER_node_chain)
template <typename T>
using Container = NodeChain<T>;
#elif defined(DEMO_PEER_forward_list)
template <typename T>
using Container = ForwardListStack<T>;
#elif defined(DEMO_PEER_std_stack)
template <typename T>
using Container = DequeStack<T>;
#else
#error "define one DEMO_PEER_*"
#endif

int main() {
  static const char kLongText[] =
      "testtesttesttesttesttesttesttesttesttesttesttesttesttesttesttesttesttest"
      "test";
  Container<int> numbers;
  numbers.pop();
  numbers.push(7);
  std::cout << "\xBB\xE7\xC0\xCC\xC1\xEE: " << numbers.size() << std::endl;
  numbers.push(13);
  std::cout << numbers.top() << std::endl;
  numbers.pop();
  numbers.push(9);
  std::cout << numbers.top() << std::endl;
  std::cout << numbers.top() << std::endl;
  numbers.pop();
  for (int i = 0; i < 100000; ++i) {
    numbers.push(i);
  }

  Container<const char*> texts;
  texts.push("bob");
  texts.push("Alice");
  std::cout << texts.top() << std::endl;
  texts.pop();
  texts.push("Eve");
  for (int i = 0; i < 100000; ++i) {
    texts.push(kLongText);
  }
  return std::cout ? EXIT_SUCCESS : EXIT_FAILURE;
}
