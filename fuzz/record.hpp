// SPDX-License-Identifier: BSL-1.0
// The byte format of an input: a run of three-byte records,
// [operation][where][argument]:
//   operation  an Op, modulo their number
//   where      element type (where % 3), stack a (where / 3 % 3), stack b
//              (where / 9 % 3), the operation's target and source, and
//              stack kind (where / 27 modulo the number of kinds, 0 the
//              default allocator's)
//   argument   a value index (modulo kValues) or a failure point k
// A trailing partial record is ignored. The seed corpus is written in this
// format: a change of meaning here makes its seeds test something else.
#ifndef LINKED_STACK_FUZZ_RECORD_HPP
#define LINKED_STACK_FUZZ_RECORD_HPP

#include <cstddef>
#include <cstdint>
#include <tuple>

#include "allocators.hpp"
#include "elements.hpp"

namespace stack_fuzz {

// Numbered as the inputs number them: new operations go at the end.
enum class Op : std::uint8_t {
  kPushCopy,
  kPushMove,
  kPushTop,
  kEmplace,
  kPop,
  kTop,
  kClear,
  kCopyConstruct,
  kCopyAssign,
  kMoveConstruct,
  kMoveAssign,
  kSwapMember,
  kSwapFree,
  kTraverse,
  kCompare,
  kConstructFromList,
  kConstructFromRange,
  kConstructReversed,
  kArmAllocationFailure,
  kArmCopyFailure,
  kArmAllocatorFailure,
  kCopyWithAllocator,
  kMoveWithAllocator,
  kAssignList,
  kMaxSizePush,
  kPushRange,              // C++20 builds; elsewhere no operation
  kConstructFromSentinel,  // C++20 builds; elsewhere no operation
  kCount
};

constexpr std::size_t kRecordSize = 3;
constexpr int kStacks = 3;  // of each element type and kind
constexpr int kTypes = std::tuple_size_v<ElementTypes>;
constexpr int kKinds = StackKinds::kCount;
// Pushes onto a stack this deep are skipped: deep stacks find nothing more,
// and the checks after every operation stay cheap.
constexpr std::size_t kMaxDepth = 64;
// Failure points run from 1 to this: enough to reach into a copy of a full
// stack of long strings, two allocations per element.
constexpr int kMaxFailurePoint = 2 * kMaxDepth;

struct Record {
  Op op;
  int type;  // an index into ElementTypes
  int kind;  // an index into StackKinds
  int a;     // the stack operated on
  int b;     // the other stack, where there is one
  std::uint8_t argument;

  Id value() const { return argument % kValues; }
  int failure_point() const { return argument % kMaxFailurePoint + 1; }
};

inline Record decode(const std::uint8_t* bytes) {
  const int where = bytes[1];
  constexpr int kPlaces = kTypes * kStacks * kStacks;
  return {static_cast<Op>(bytes[0] % static_cast<int>(Op::kCount)),
          where % kTypes,
          where / kPlaces % kKinds,
          where / kTypes % kStacks,
          where / (kTypes * kStacks) % kStacks,
          bytes[2]};
}

// Calls f with each whole record of the input, in order.
template <typename F>
void for_each_record(const std::uint8_t* data, std::size_t size, F f) {
  for (std::size_t at = 0; at + kRecordSize <= size; at += kRecordSize) {
    f(decode(data + at));
  }
}

}  // namespace stack_fuzz

#endif  // LINKED_STACK_FUZZ_RECORD_HPP
