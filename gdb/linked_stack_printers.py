# SPDX-License-Identifier: BSL-1.0
"""GDB pretty-printers for linked_stack::Stack<T> and its iterators.

A stack prints top first, as GDB prints an array:

    linked_stack::Stack<int> with 3 elements = {3, 2, 1}

and an iterator prints the element it points at. Load the printers with

    source /path/to/linked_stack_printers.py

or, from GDB's Python, for one program only:

    import sys
    sys.path.insert(0, "/path/to")
    import linked_stack_printers
    linked_stack_printers.register(gdb.current_progspace())
"""

import gdb
import gdb.printing
import gdb.types


def _element_type_name(stack_type):
    """The stack type's name with the element type spelt as GDB spells it,
    whichever compiler wrote the debug information; the type's own name if
    its argument is not recorded."""
    try:
        return "linked_stack::Stack<%s>" % stack_type.template_argument(0)
    except RuntimeError:
        return stack_type.tag


def _unreadable(node):
    return "<unreadable node %#x>" % int(node)


class StackPrinter:
    """Shows the size, then the elements from the top down the chain."""

    def __init__(self, val):
        self.val = val
        # The chain's fields sit in the stack's inner member, beside the
        # allocator.
        self.chain = val["impl"]
        self.count = int(self.chain["count"])

    def to_string(self):
        name = _element_type_name(gdb.types.get_basic_type(self.val.type))
        return "%s with %d elements" % (name, self.count)

    def display_hint(self):
        return "array"

    def children(self):
        # The walk trusts neither the count nor the links of a damaged stack:
        # it stops after count nodes, at a null link, at a node it cannot
        # read and at a node it has seen (a cycle), marking the last two.
        node = self.chain["head"]
        seen = {}  # node address -> index of its element
        for index in range(max(self.count, 0)):
            address = int(node)
            if address == 0:
                return
            if address in seen:
                yield "[%d]" % index, "<cycle back to [%d]>" % seen[address]
                return
            seen[address] = index
            try:
                data = node.dereference()["data"]
                data.fetch_lazy()
                below = node.dereference()["next"]
                below.fetch_lazy()
            except gdb.MemoryError:
                yield "[%d]" % index, _unreadable(node)
                return
            yield "[%d]" % index, data
            node = below


class IteratorPrinter:
    """Shows the element an iterator points at."""

    def __init__(self, val):
        self.node = val["node"]

    def to_string(self):
        if int(self.node) == 0:
            return "past the end"
        try:
            data = self.node.dereference()["data"]
            data.fetch_lazy()
        except gdb.MemoryError:
            return _unreadable(self.node)
        return data


def build_printer():
    printer = gdb.printing.RegexpCollectionPrettyPrinter("linked_stack")
    # The iterator's pattern is tried first: the stack's also matches the
    # name of the nested iterator type.
    printer.add_printer(
        "iterator", r"^linked_stack::Stack<.*>::Iterator<(true|false)>$",
        IteratorPrinter)
    printer.add_printer("Stack", r"^linked_stack::Stack<.*>$", StackPrinter)
    return printer


def register(objfile=None):
    """Registers the printers for objfile (an objfile or a progspace), or for
    every program if it is None. Registering again replaces them."""
    gdb.printing.register_pretty_printer(objfile, build_printer(),
                                         replace=True)


if __name__ == "__main__":
    # Sourced: for every program (there is no current objfile then), or for
    # the objfile whose auto-load script this file is.
    register(gdb.current_objfile())
