# SPDX-License-Identifier: BSL-1.0
"""LLDB data formatters for linked_stack::Stack<T> and its iterators.

A stack shows its size, then its elements from the top down the chain:

    (linked_stack::Stack<int>) ints = size=3 {
      [0] = 3
      [1] = 2
      [2] = 1
    }

and an iterator shows the element it points at, or "past the end". Load the
formatters with

    command script import /path/to/linked_stack_lldb.py

(or put that line in ~/.lldbinit). They live in the type category
"linked_stack", enabled on import.
"""

import re

import lldb

CATEGORY = "linked_stack"
# Both the stack and its nested iterators, whatever the further template
# arguments (an allocator, say); the provider tells the two apart.
TYPE_REGEX = r"^linked_stack::Stack<.+>$"
_ITERATOR_SUFFIX = re.compile(r"::Iterator<(true|false)>$")

# Type classes whose members an iterator shows as its own children.
_AGGREGATES = (lldb.eTypeClassClass | lldb.eTypeClassStruct
               | lldb.eTypeClassUnion | lldb.eTypeClassArray)


def _unreadable(address):
    return "<unreadable node %#x>" % address


def _is_iterator(valobj):
    name = valobj.GetType().GetCanonicalType().GetName()
    return _ITERATOR_SUFFIX.search(name) is not None


def _max_children(valobj):
    """The most children LLDB shows of one value: the walk stops there."""
    debugger = valobj.GetTarget().GetDebugger()
    setting = lldb.SBDebugger.GetInternalVariableValue(
        "target.max-children-count", debugger.GetInstanceName())
    try:
        return int(setting.GetStringAtIndex(0))
    except (TypeError, ValueError):
        return 256


def _read_node(valobj, node_type, address):
    """The node at address as a value, or None if its memory is unreadable."""
    error = lldb.SBError()
    valobj.GetProcess().ReadMemory(address, node_type.GetByteSize(), error)
    if error.Fail():
        return None
    return valobj.CreateValueFromAddress("node", address, node_type)


class _Walk:
    """The elements of a stack, top first. It trusts neither the count nor
    the links of a damaged stack: it stops after count nodes, at a null link,
    at a node it cannot read and at a node it has seen (a cycle), noting the
    last two in `note`."""

    def __init__(self, stack, limit):
        self.elements = []
        self.note = None
        # The chain's fields sit in the stack's inner member, beside the
        # allocator.
        chain = stack.GetChildMemberWithName("impl")
        head = chain.GetChildMemberWithName("head")
        node_type = head.GetType().GetPointeeType()
        self.count = chain.GetChildMemberWithName("count").GetValueAsSigned()
        address = head.GetValueAsUnsigned()
        seen = {}  # node address -> index of its element
        for index in range(max(min(self.count, limit), 0)):
            if address == 0:
                return
            if address in seen:
                self.note = "<cycle back to [%d]>" % seen[address]
                return
            seen[address] = index
            node = _read_node(stack, node_type, address)
            if node is None:
                self.note = _unreadable(address)
                return
            self.elements.append(node.GetChildMemberWithName("data"))
            address = node.GetChildMemberWithName("next").GetValueAsUnsigned()


class _IteratorTarget:
    """What an iterator points at: an element, past the end, or a node it
    cannot read."""

    def __init__(self, iterator):
        self.element = None
        self.text = None
        address = iterator.GetChildMemberWithName("node").GetValueAsUnsigned()
        if address == 0:
            self.text = "past the end"
            return
        node_type = iterator.GetChildMemberWithName("node").GetType()
        node = _read_node(iterator, node_type.GetPointeeType(), address)
        if node is None:
            self.text = _unreadable(address)
            return
        self.element = node.GetChildMemberWithName("data")

    def summary(self):
        if self.element is None:
            return self.text
        return self.element.GetSummary() or self.element.GetValue() or ""

    def children(self):
        """The element's members, for an element of class or array type."""
        if self.element is None:
            return []
        if not self.element.GetType().GetCanonicalType().GetTypeClass() \
                & _AGGREGATES:
            return []
        return [self.element.GetChildAtIndex(i)
                for i in range(self.element.GetNumChildren())]


def summary(valobj, internal_dict):
    """`size=N` for a stack, followed by the note of a walk cut short; the
    element (or "past the end") for an iterator."""
    raw = valobj.GetNonSyntheticValue()
    if _is_iterator(raw):
        return _IteratorTarget(raw).summary()
    walk = _Walk(raw, _max_children(raw))
    text = "size=%d" % walk.count
    if walk.note is not None:
        text += " " + walk.note
    return text


class SyntheticChildren:
    """A stack's elements as children [0], [1], ... from the top; an
    iterator's element's members, for an element of class type."""

    def __init__(self, valobj, internal_dict):
        self.valobj = valobj
        self.children = []

    def update(self):
        if _is_iterator(self.valobj):
            self.children = _IteratorTarget(self.valobj).children()
        else:
            walk = _Walk(self.valobj, _max_children(self.valobj))
            self.children = [
                self.valobj.CreateValueFromAddress(
                    "[%d]" % index, element.GetLoadAddress(),
                    element.GetType())
                for index, element in enumerate(walk.elements)]
        # The children are fetched again on every stop.
        return False

    def num_children(self):
        return len(self.children)

    def get_child_at_index(self, index):
        if 0 <= index < len(self.children):
            return self.children[index]
        return None

    def get_child_index(self, name):
        for index, child in enumerate(self.children):
            if child.GetName() == name:
                return index
        return -1

    def has_children(self):
        return bool(self.children)


def register(debugger):
    """Adds the formatters to the category `linked_stack` and enables it.
    Registering again replaces them."""
    category = debugger.GetCategory(CATEGORY)
    if not category.IsValid():
        category = debugger.CreateCategory(CATEGORY)
    name = lldb.SBTypeNameSpecifier(TYPE_REGEX, True)
    # Cascading: also through typedefs such as Stack<int>::iterator.
    options = lldb.eTypeOptionCascade
    category.AddTypeSummary(name, lldb.SBTypeSummary.CreateWithFunctionName(
        __name__ + ".summary", options))
    category.AddTypeSynthetic(name, lldb.SBTypeSynthetic.CreateWithClassName(
        __name__ + ".SyntheticChildren", options))
    category.SetEnabled(True)


def __lldb_init_module(debugger, internal_dict):
    register(debugger)
