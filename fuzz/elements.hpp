// SPDX-License-Identifier: BSL-1.0
// The element types the stacks hold, and the values the fuzzer makes of them.
// A value index, an Id below kValues, stands for one value of each type;
// distinct indices give unequal values.
#ifndef LINKED_STACK_FUZZ_ELEMENTS_HPP
#define LINKED_STACK_FUZZ_ELEMENTS_HPP

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>

#include "support/fragile.hpp"

namespace stack_fuzz {

// An element whose copy can be made to fail, and which counts its live
// instances, so that an element leaked or destroyed twice shows. Over-aligned,
// so that its nodes take the stack's aligned allocation path; the others'
// take the plain one.
using Fragile = fragile::AlignedFragile<2 * alignof(std::max_align_t)>;

// In the order an input's records number them.
using ElementTypes = std::tuple<int, std::string, Fragile>;

// Few values, so that equal stacks arise.
constexpr int kValues = 16;
using Id = std::uint8_t;

// Empty, short texts a std::string holds in itself, and long ones it keeps in
// a heap block of its own.
constexpr const char* kTexts[kValues] = {
    "",
    "a",
    "bob",
    "Alice",
    "Mallory",
    "fifteen letters",
    "sixteen letters!",
    "a text of thirty-three characters",
    "Trent",
    "a text long enough to need its own heap block",
    "Eve",
    "another heap-allocated text, not a short one",
    "Peggy",
    "twenty-three characters",
    "Victor",
    "the longest text of all: it runs well past any short-string buffer"};

// How the fuzzer makes, recognises and emplaces the element for a value
// index, and how many heap blocks that element owns besides its node.
template <typename T>
struct Element;

template <>
struct Element<int> {
  static int make(Id id) { return 1000 - 37 * id; }
  static bool is(int v, Id id) { return v == make(id); }
  template <typename S>
  static int& emplace(S& s, Id id) {
    return s.emplace(make(id));
  }
  static long heap_blocks(Id) { return 0; }
  static constexpr bool kMoveKeepsValue = true;
};

template <>
struct Element<std::string> {
  static std::string make(Id id) { return kTexts[id]; }
  static bool is(const std::string& v, Id id) { return v == kTexts[id]; }
  // Constructs the string from the text in place, in the new node.
  template <typename S>
  static std::string& emplace(S& s, Id id) {
    return s.emplace(kTexts[id]);
  }
  // A string made or copied from a text longer than its own buffer holds one
  // block; moving it hands that block over.
  static long heap_blocks(Id id) {
    return std::strlen(kTexts[id]) > std::string().capacity() ? 1 : 0;
  }
  // A moved-from string holds some valid value, not necessarily its own.
  static constexpr bool kMoveKeepsValue = false;
};

template <>
struct Element<Fragile> {
  static Fragile make(Id id) { return Fragile(id); }
  static bool is(const Fragile& v, Id id) { return v.id == id; }
  template <typename S>
  static Fragile& emplace(S& s, Id id) {
    return s.emplace(int{id});
  }
  static long heap_blocks(Id) { return 0; }
  static constexpr bool kMoveKeepsValue = true;
};

}  // namespace stack_fuzz

#endif  // LINKED_STACK_FUZZ_ELEMENTS_HPP
