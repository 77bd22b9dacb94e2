// SPDX-License-Identifier: BSL-1.0
// Every member that allocates or exchanges, over every combination of the
// allocator's propagation traits that a container must tell apart, against a
// model of what the standard's allocator-aware containers do: which allocator
// the result holds, what it holds, how many elements were copied and moved,
// and what is left in the source. Then the assignments whose source lives in
// an element of the target, which must read the source before releasing.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "linked_stack.hpp"
#include "support/test_allocator.hpp"

namespace {

using linked_stack::Stack;
using test_allocator::Propagation;
using test_allocator::selected_id;
using test_allocator::TestAllocator;

// An element that counts its copies and moves apart, so that a move that
// copies, or copies where it should hand nodes over, shows.
struct Tally {
  static inline int copies = 0;
  static inline int moves = 0;
  int value;
  explicit Tally(int v) : value(v) {}
  Tally(const Tally& other) : value(other.value) { ++copies; }
  Tally(Tally&& other) noexcept : value(other.value) { ++moves; }
  Tally& operator=(const Tally&) = default;
};

// What an operation left: the result's allocator id and elements (top
// first), the element copies and moves it made, and the source's size.
struct Outcome {
  int id;
  int size;
  std::vector<int> values;
  int copies;
  int moves;
  int source_size;
};

bool operator==(const Outcome& a, const Outcome& b) {
  return a.id == b.id && a.size == b.size && a.values == b.values &&
         a.copies == b.copies && a.moves == b.moves &&
         a.source_size == b.source_size;
}
std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  out << "{id " << o.id << ", size " << o.size << ", values";
  for (int v : o.values) {
    out << ' ' << v;
  }
  return out << ", " << o.copies << " copies, " << o.moves << " moves, source "
             << o.source_size << "}";
}

// The traits of one allocator kind, and whether two ids' allocators compare
// equal.
struct Traits {
  bool copy_assignment, move_assignment, swap, always_equal;
  bool equal(int a, int b) const { return always_equal || a == b; }
};

const std::vector<int> kTargetValues{11, 10};   // top first
const std::vector<int> kSourceValues{3, 2, 1};  // top first
const int kSourceSize = static_cast<int>(kSourceValues.size());
const int kTargetSize = static_cast<int>(kTargetValues.size());

// One member: what it does to a target (ids t, holding kTargetValues) and a
// source (id s, holding kSourceValues), returning the result; and what the
// model says it leaves. Constructors ignore the target.
template <typename S>
struct Member {
  std::string name;
  std::function<S(S& target, S& source, int t)> act;
  std::function<Outcome(const Traits&, int t, int s)> expected;
  bool needs_equal_or_swap_propagation = false;
};

template <typename S>
std::vector<Member<S>> members() {
  using A = typename S::allocator_type;
  return {
      {"copy constructor", [](S&, S& source, int) { return S(source); },
       [](const Traits&, int, int s) {
         return Outcome{selected_id(s), kSourceSize, kSourceValues,
                        kSourceSize,    0,           kSourceSize};
       }},
      {"allocator-extended copy",
       [](S&, S& source, int t) { return S(source, A(t)); },
       [](const Traits&, int t, int) {
         return Outcome{t,           kSourceSize, kSourceValues,
                        kSourceSize, 0,           kSourceSize};
       }},
      {"move constructor",
       [](S&, S& source, int) { return S(std::move(source)); },
       [](const Traits&, int, int s) {
         return Outcome{s, kSourceSize, kSourceValues, 0, 0, 0};
       }},
      {"allocator-extended move",
       [](S&, S& source, int t) { return S(std::move(source), A(t)); },
       [](const Traits& traits, int t, int s) {
         return Outcome{
             t, kSourceSize, kSourceValues, 0, traits.equal(t, s) ? 0 : 3, 0};
       }},
      {"copy assignment",
       [](S& target, S& source, int) {
         target = source;
         return std::move(target);
       },
       [](const Traits& traits, int t, int s) {
         return Outcome{traits.copy_assignment ? s : t,
                        kSourceSize,
                        kSourceValues,
                        kSourceSize,
                        0,
                        kSourceSize};
       }},
      {"move assignment",
       [](S& target, S& source, int) {
         target = std::move(source);
         return std::move(target);
       },
       [](const Traits& traits, int t, int s) {
         const bool handed_over = traits.move_assignment || traits.equal(t, s);
         return Outcome{traits.move_assignment ? s : t,
                        kSourceSize,
                        kSourceValues,
                        0,
                        handed_over ? 0 : 3,
                        0};
       }},
      {"swap",
       [](S& target, S& source, int) {
         target.swap(source);
         return std::move(target);
       },
       [](const Traits& traits, int t, int s) {
         return Outcome{traits.swap ? s : t, kSourceSize, kSourceValues, 0, 0,
                        kTargetSize};
       },
       true},
  };
}

template <typename S>
S holding(int id, const std::vector<int>& top_first) {
  S s{typename S::allocator_type(id)};
  for (auto v = top_first.rbegin(); v != top_first.rend(); ++v) {
    s.emplace(*v);
  }
  return s;
}

template <typename S>
Outcome run(const Member<S>& member, int t, int s) {
  S target = holding<S>(t, kTargetValues);
  S source = holding<S>(s, kSourceValues);
  Tally::copies = 0;
  Tally::moves = 0;
  S result = member.act(target, source, t);
  const int copies = Tally::copies;
  const int moves = Tally::moves;
  std::vector<int> values;
  for (const Tally& e : result) {
    values.push_back(e.value);
  }
  return {result.get_allocator().id(),
          result.size(),
          values,
          copies,
          moves,
          source.size()};
}

template <typename P>
class Propagates : public ::testing::Test {
 protected:
  void SetUp() override { test_allocator::reset(); }
  // Every stack is gone: each block went back through an allocator equal to
  // the one that allocated it, and none is left.
  void TearDown() override {
    EXPECT_EQ(test_allocator::state.foreign_releases, 0);
    EXPECT_EQ(test_allocator::live_blocks(), 0);
  }
};

// The kinds a container must tell apart: each trait alone (so that a member
// consulting the wrong one fails), all of them, and always-equal.
using Kinds = ::testing::Types<Propagation<false, false, false, false>,
                               Propagation<true, false, false, false>,
                               Propagation<false, true, false, false>,
                               Propagation<false, false, true, false>,
                               Propagation<true, true, true, false>,
                               Propagation<false, false, false, true>>;

struct KindNames {
  template <typename P>
  static std::string GetName(int) {
    std::string name;
    name += P::copy_assignment ? "C" : "c";
    name += P::move_assignment ? "M" : "m";
    name += P::swap ? "S" : "s";
    name += P::always_equal ? "E" : "e";
    return name;
  }
};
TYPED_TEST_SUITE(Propagates, Kinds, KindNames);

TYPED_TEST(Propagates, EveryMemberAsTheModelSays) {
  using S = Stack<Tally, TestAllocator<Tally, TypeParam>>;
  const Traits traits{TypeParam::copy_assignment, TypeParam::move_assignment,
                      TypeParam::swap, TypeParam::always_equal};
  for (const Member<S>& member : members<S>()) {
    for (int source_id : {1, 2}) {
      const int target_id = 1;
      SCOPED_TRACE(member.name + ", target id 1, source id " +
                   std::to_string(source_id));
      if (member.needs_equal_or_swap_propagation && !traits.swap &&
          !traits.equal(target_id, source_id)) {
        continue;  // ends the program: StackAllocatorDeathTest
      }
      EXPECT_EQ(run(member, target_id, source_id),
                member.expected(traits, target_id, source_id));
    }
  }
}

// A tree whose nodes hold their children in a stack: assigning a child's
// children to its parent's children reads a stack that the assignment
// releases, unless the source is read first.
template <typename P>
struct Tree {
  using Children = Stack<Tree, TestAllocator<Tree, P>>;
  Tree(int v, int id)
      : value(v), children(typename Children::allocator_type(id)) {}
  int value;
  Children children;
};

template <typename P>
std::vector<int> values_of(const typename Tree<P>::Children& children) {
  std::vector<int> values;
  for (const Tree<P>& child : children) {
    values.push_back(child.value);
  }
  return values;
}

// A root with two children; the top child, of id child_id, has two
// grandchildren.
template <typename P>
Tree<P> family(int child_id) {
  Tree<P> root(0, 1);
  root.children.emplace(1, 1);
  Tree<P>& top = root.children.emplace(2, child_id);
  top.children.emplace(3, child_id);
  top.children.emplace(4, child_id);
  return root;
}

TYPED_TEST(Propagates, AssignmentFromInsideTheTargetReadsTheSourceFirst) {
  for (int child_id : {1, 2}) {
    SCOPED_TRACE("grandchildren's allocator id " + std::to_string(child_id));
    {
      Tree<TypeParam> root = family<TypeParam>(child_id);
      root.children = root.children.top().children;
      EXPECT_EQ(values_of<TypeParam>(root.children), (std::vector<int>{4, 3}))
          << "copy assignment";
    }
    {
      Tree<TypeParam> root = family<TypeParam>(child_id);
      root.children = std::move(root.children.top().children);
      EXPECT_EQ(values_of<TypeParam>(root.children), (std::vector<int>{4, 3}))
          << "move assignment";
    }
  }
}

// The default allocator too: no trait, no id, the same release order.
TEST(DefaultAllocator, AssignmentFromInsideTheTargetReadsTheSourceFirst) {
  struct Branch {
    int value;
    Stack<Branch> children;
  };
  Branch root{0, {}};
  root.children.push(Branch{1, {}});
  root.children.top().children.push(Branch{2, {}});
  root.children.top().children.push(Branch{3, {}});
  root.children = std::move(root.children.top().children);
  ASSERT_EQ(root.children.size(), 2);
  EXPECT_EQ(root.children.top().value, 3);
}

}  // namespace
