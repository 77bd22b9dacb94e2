# SPDX-License-Identifier: BSL-1.0
"""The README's performance figures: ratios with their spread and counts,
never absolute times. docs/benchmarks.md holds each figure between marks
<!-- figure NAME --> and <!-- /figure -->; the README holds the same marks,
and report.py writes the same text between them, so that the README's
copies are docs/benchmarks.md's. check() says where they differ."""
import re

from . import targets as tg
from .markdown import table
from .measurements import spread

MARK = re.compile(r"<!-- figure ([a-z-]+) -->(.*?)<!-- /figure -->", re.S)

# The README's choices, in its order: when, what to choose, and the row of
# the roster measured for it.
CHOICES = [
    ("references must stay valid, memory goes back at each pop, nothing to "
     "set up", "`Stack<T>`", "Stack<int>"),
    ("many pushes and pops; references must stay valid; memory may stay "
     "reserved until the stack goes", "`pool::Stack<T>` ([Pool](#pool))",
     "pool::Stack<int>"),
    ("build, use, then drop everything at once",
     "`pmr::Stack<T>` over `std::pmr::monotonic_buffer_resource`",
     "pmr::Stack<int> monotonic"),
    ("a standard pool shared with other containers: not recommended, "
     "measured slower than the default `Stack<T>` ({pmr_vs_stack})",
     "`pmr::Stack<T>` over `std::pmr::unsynchronized_pool_resource`",
     "pmr::Stack<int> pool"),
    ("no iterators needed, and no bound on a single push",
     "`std::stack<T, std::vector<T>>`", "stack<vector<int>>"),
    ("no iterators needed, a bounded push", "`std::stack<T>` (over "
     "`std::deque`)", "stack<deque<int>>"),
]


def num(x):
    return f"{x:.2f}" if x < 10 else f"{x:.1f}" if x < 100 else f"{x:,.0f}"


def over_sizes(res, pattern, a, b):
    """a's time over b's across N: the least to the greatest median, and in
    brackets the least and the greatest round; None if never run."""
    per_n = [r for n in res.sizes(pattern)
             if (r := res.ratios((pattern, a, n), (pattern, b, n)))]
    if not per_n:
        return None
    medians = [spread(r)[0] for r in per_n]
    low, high = min(min(r) for r in per_n), max(max(r) for r in per_n)
    middle = (num(medians[0]) if len(medians) == 1
              else f"{num(min(medians))} to {num(max(medians))}")
    return f"{middle} ({num(low)}–{num(high)})"


def latency_ratio(res, a, b, key):
    """a's latency figure over b's at the deepest N, within each round, as
    median (least–greatest)."""
    n = tg.deepest_latency(res)
    r = [c[(a, n)][key] / c[(b, n)][key] for c in res.latency.values()
         if (a, n) in c and (b, n) in c and c[(b, n)][key] > 0]
    if not r:
        return "—"
    m, low, high = spread(r)
    return f"{num(m)} ({num(low)}–{num(high)})"


def memory(res, container):
    build = res.peak_builds[0]
    v = tg.peak_per_element(res, build, "push_destroy", container)
    return f"{spread(v)[0]:.1f} B" if v else "—"


def choice_rows(res):
    vector = tg.vector_of(res, "int")
    subject = tg.by_value(res, "subject", "int")
    pmr = "pmr::Stack<int> pool"
    pmr_vs_stack = (f"{over_sizes(res, 'push_pop', pmr, subject)} times its "
                    f"time push-then-pop, "
                    f"{over_sizes(res, 'steady', pmr, subject)} steady")
    rows = []
    for when, choose, c in CHOICES:
        if c not in res.roster:
            continue
        if c == vector:
            times = "1; 1"
            worst = "1: a growth copies every element"
        else:
            times = "; ".join(over_sizes(res, p, c, vector) or "—"
                              for p in ("push_pop", "steady"))
            worst = latency_ratio(res, vector, c, "max")
        rows.append([when.format(pmr_vs_stack=pmr_vs_stack), choose,
                     times + "; " + memory(res, c), worst])
    return rows


def instruction_words(res):
    """The default path's instructions per steady pair, and how its
    instruction target fares, build by build."""
    subject = tg.by_value(res, "subject", "int")
    counts = [res.counts[b][("steady", subject)] for b in res.builds
              if ("steady", subject) in res.counts[b]]
    total = [c.total for c in counts]
    own = [c.own for c in counts]
    target = tg.default_path(res)
    missed = [b for b in res.builds if any(
        not c.met for c in target.checks if c.label.startswith(f"`{b}`,"))]
    worst = max((c.value for c in target.checks), default=1.0)
    if not missed:
        fares = "is met in every build"
    elif len(missed) == len(res.builds):
        fares = (f"is missed in every build, by up to "
                 f"{100 * (worst - 1):.1f} %")
    else:
        fares = (f"is missed in {', '.join(f'`{b}`' for b in missed)}, by "
                 f"up to {100 * (worst - 1):.1f} %, and met in the others")
    return (f"a push and a pop of an `int` take {min(total):.0f} to "
            f"{max(total):.0f} instructions, of which all but "
            f"{min(own):.0f} to {max(own):.0f} are in the runtime's malloc, "
            "free, `new` and `delete`", fares)


def temp_words(res):
    """What temp's writes cost held by reference at 64 bits."""
    d = [res.counts[b][(p, f["name"])].total - res.counts[b][(p, t["name"])]
         .total for f, t in res.pairs("floor", "no_temp")
         if f["held"] == "reference" for b in res.builds if "m32" not in b
         for p in f["patterns"] if (p, f["name"]) in res.counts[b]]
    return f"{min(d):.0f} to {max(d):.0f}" if d else "—"


def figures(res):
    """{name: text} of every figure the README shows."""
    vector, pool = tg.vector_of(res, "int"), tg.pool_int(res)
    subject = tg.by_value(res, "subject", "int")
    instructions, fares = instruction_words(res)
    speed = (f"with `std::allocator`, as a hand-written chain: "
             f"{over_sizes(res, 'steady', subject, vector)} times "
             "`std::stack` over a vector in steady push and pop, "
             f"{over_sizes(res, 'push_pop', subject, vector)} push-then-pop; "
             f"`pool::Stack<T>`: {over_sizes(res, 'steady', pool, vector)} "
             f"and {over_sizes(res, 'push_pop', pool, vector)} times")
    vector_speed = ("fastest, but a push that grows a `std::vector` copies "
                    "every element (its worst push at the deepest N is "
                    f"{latency_ratio(res, vector, pool, 'max')} times the "
                    "pool stack's)")
    performance = [
        f"With its default allocator {instructions}. Its instruction target "
        "(at most 1.01 times a hand-written chain with the same three "
        f"fields, in instructions) {fares}; each miss is listed there, by "
        "object. Where a stack is held by reference, the writes to `temp` "
        f"that the default path makes cost {temp_words(res)} instructions "
        "per element at 64 bits. Destroying the deepest `Stack<int>` takes "
        f"{latency_ratio(res, subject, vector, 'destroy_ns')} times as long "
        "as destroying a vector of as many, and the next `malloc(4096)` "
        f"stalls {latency_ratio(res, subject, vector, 'next_malloc_ns')} "
        "times as long as after the vector, while glibc consolidates its "
        "fastbins; for `pool::Stack`: "
        f"{latency_ratio(res, pool, vector, 'destroy_ns')} and "
        f"{latency_ratio(res, pool, vector, 'next_malloc_ns')} times. What "
        f"to choose when (`{res.timed}`, `int`, N = 10³ to 10⁷, "
        f"{len(res.rounds)} rounds over {len(res.runs)} runs; each time is "
        "a ratio to `std::stack` over a vector taken within a round: the "
        "least to the greatest median over N, and in brackets the least "
        "and the greatest round; memory is bytes per element at 64 bits; "
        "the worst push, the longest batch of 8 pushes at N = 10⁷, is "
        "given as how many times shorter it is than the vector's, median "
        "and spread over the rounds):",
        "",
    ] + table(["When", "Choose", "Push then pop; steady pair; memory",
               "Worst push, times shorter than the vector's"],
              choice_rows(res), ["---"] * 4)[:-1]
    return {"stack-speed": speed, "vector-speed": vector_speed,
            # A blank line before the closing mark, which would else be
            # read as one more row of the table.
            "performance": "\n" + "\n".join(performance) + "\n\n"}


def section(res, _targets):
    """docs/benchmarks.md's copy of the README's figures, each between its
    marks."""
    lines = ["## The README's figures", "",
             "Written here and into the README by `bench/report.py` from "
             "these runs; a test checks that the README's copies are these.",
             ""]
    for name, text in figures(res).items():
        lines += [f"**{name}:**", "", f"<!-- figure {name} -->{text}"
                  "<!-- /figure -->", ""]
    return lines


def line_indent(text, at):
    """The blanks before position at on its line, if only blanks are."""
    prefix = text[text.rfind("\n", 0, at) + 1:at]
    return prefix if not prefix.strip() else ""


def indented(body, indent):
    """body with every line after its first indented, blank ones but the
    last (which holds the closing mark) left bare."""
    parts = body.split("\n")
    return "\n".join([parts[0]] + [
        indent + x if x or i == len(parts) - 1 else x
        for i, x in enumerate(parts[1:], 1)])


def dedented(body, indent):
    parts = body.split("\n")
    return "\n".join([parts[0]] + [x[len(indent):] if x.startswith(indent)
                                    else x for x in parts[1:]])


def marked(text):
    """{name: text} between the marks, as written before indenting (a
    figure inside a list item is indented as its first mark is)."""
    return {m.group(1): dedented(m.group(2), line_indent(text, m.start()))
            for m in MARK.finditer(text)}


def rewrite(path, res):
    """Puts each figure between its marks in the file at path."""
    new = figures(res)
    with open(path) as f:
        text = f.read()

    def put(m):
        body = new.get(m.group(1))
        body = (m.group(2) if body is None
                else indented(body, line_indent(text, m.start())))
        return f"<!-- figure {m.group(1)} -->{body}<!-- /figure -->"

    with open(path, "w") as f:
        f.write(MARK.sub(put, text))


def check(readme, docs):
    """The figures of readme (a path) that differ from those of docs, or
    that either lacks, as lines of text; none if they agree."""
    with open(readme) as f:
        ours = marked(f.read())
    with open(docs) as f:
        theirs = marked(f.read())
    problems = [f"{readme}: no figure {n}, which {docs} holds"
                for n in theirs if n not in ours]
    problems += [f"{readme}: figure {n} is not in {docs}" for n in ours
                 if n not in theirs]
    problems += [f"{readme}: figure {n} differs from {docs}'s" for n in ours
                 if n in theirs and ours[n] != theirs[n]]
    return problems
