# Commands for the debugger-view test, run after the printers are sourced.
# Every print writes one "$N = ..." line, checked against printers_expected.txt.
set debuginfod enabled off
# Pointers print without their addresses, which differ between builds.
set print address off
break inspect
run
up

print ints
print texts
print none
print top
print second
print text_top
print past
# A stack with a non-default allocator shows as one with the default.
print custom
print custom_top
print points
print point_top

# Damaged stacks: the walk stops at the count, at a cycle and at a node it
# cannot read.
set var ints.impl.count = 2
print ints
set var ints.impl.count = 2147483647
set var ints.impl.head->next->next->next = ints.impl.head
print ints
set var none.impl.count = 2
set var none.impl.head = (linked_stack::Node<int> *) 8
print none
