// SPDX-License-Identifier: BSL-1.0
// Compile-time probe: no header at all, the compiler's fixed cost per
// translation unit, beside which the others are read.
int probe(int n) { return n + 1; }
