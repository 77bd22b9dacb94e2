// SPDX-License-Identifier: BSL-1.0
// The demo's run on one of the peer containers (DEMO_CONTAINER, a template
// from peers.hpp), so that whole-program instruction counts, peak heap and
// code size can be set beside the demo's own. It is main.cpp itself, with the
// name Stack standing for the peer: the run is written once.
#include "peers.hpp"  // includes linked_stack.hpp, so main.cpp's is a no-op

#ifndef DEMO_CONTAINER
#error "define DEMO_CONTAINER as a peer template from peers.hpp"
#endif
// main.cpp's `using linked_stack::Stack;` then names the peer.
namespace linked_stack {
using ::DEMO_CONTAINER;
}
#define Stack DEMO_CONTAINER
#include "main.cpp"
