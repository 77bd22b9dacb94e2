# SPDX-License-Identifier: BSL-1.0
"""Markdown tables and the number formats every section shares."""

PATTERN_TITLES = {
    "push_destroy": "push N, then destroy",
    "push_pop": "push N, then pop N",
    "steady": "one push and one pop at depth N (per pair)",
    "first_fill": "the first N pushes of a process (destruction untimed)",
}


def table(header, rows, align=None):
    align = align or ["---"] + ["---:"] * (len(header) - 1)
    lines = ["| " + " | ".join(header) + " |", "|" + "|".join(align) + "|"]
    lines += ["| " + " | ".join(str(c) for c in row) + " |" for row in rows]
    return lines + [""]


def fmt_ns(x):
    return f"{x:.2f}" if x < 100 else f"{x:,.0f}"


def fmt_spread(s, fmt=fmt_ns):
    median, low, high = s
    return f"{fmt(median)} ({fmt(low)}–{fmt(high)})"


def fmt_ratio(s):
    return fmt_spread(s, lambda x: f"{x:.2f}")


def fmt_n(n):
    """10^k for a power of ten, else the number."""
    k = len(str(n)) - 1
    return f"10^{k}" if n == 10 ** k else f"{n:,}"


def build_header(builds):
    return [f"`{b}`" for b in builds]


def title(pattern):
    return PATTERN_TITLES.get(pattern, pattern)
