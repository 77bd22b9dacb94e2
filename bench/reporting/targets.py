# SPDX-License-Identifier: BSL-1.0
"""The targets and their verdicts. A target is met only if every value of
its spread meets it (or its median, where the target says "by median"),
over at least two runs of bench/run of one tree; a time ratio is taken
within each round, never across rounds."""
from .markdown import fmt_n, title
from .measurements import spread

RUNS_NEEDED = 2
INSTRUCTION_TARGET = 1.01  # default Stack / the three-field chain, at most
PUSH_POP_MEDIAN = 1.0      # pool::Stack<int> / std::stack<vector>, push then
PUSH_POP_WORST = 1.25      # pop at 10^4 to 10^7: median, and every round
PUSH_POP_SIZES = (10 ** 4, 10 ** 7)
SMALL_N = 10 ** 3          # push then pop there ...
SMALL_PUSH_POP = 1.3       # ... at most this times the prefaulted chain
FIRST_FILL = 1.5           # pool / vector, a process's first fill, at most
FIRST_FILL_SIZES = (10 ** 5, 10 ** 7)
POOL_STEADY = 3.0          # pool / vector, steady push and pop, at most
WORST_PUSH = 100.0         # vector's worst batch / the pool's, by median
P99_NS = 200.0             # the pool's p99 batch at the deepest N, at most,
HUGE_PAGES = ("always", "madvise")  # where the kernel offers huge pages
DESTROY_MS = 10.0          # destroying the deepest pool stack of ints
PEAK_BYTES = {64: 16.0, 32: 8.0}  # per int element at the largest N ...
PEAK_SLACK = 1.02                 # ... plus 2 %
STRING_PUSH_POP = 1.1      # pool::Stack<std::string> / vector, by median
POOL_INSTRUCTIONS = 1.5    # pool / the prefaulted chain, instructions at
                           # the counted N, push then pop, at most


class Check:
    """One value the target holds for (a row of its table): every sample of
    it, the limit, and whether every sample (by="round") or their median
    (by="median") is held to it."""

    def __init__(self, label, values, limit, at_least=False, n=None,
                 by="round"):
        self.label, self.values = label, values
        self.limit, self.at_least = limit, at_least
        self.n = n  # the depth it is taken at, where it has one
        self.by = by

    @property
    def value(self):
        """The value judged: the median, or the worst round."""
        if self.by == "median":
            return spread(self.values)[0]
        return min(self.values) if self.at_least else max(self.values)

    @property
    def met(self):
        if not self.values:
            return False
        if self.at_least:
            return self.value >= self.limit
        return self.value <= self.limit

    def spread(self):
        return spread(self.values)

    def miss(self):
        """How far the judged value is from the limit, as text."""
        if not self.values:
            return "not measured"
        if self.at_least:
            return f"{self.limit / self.value:.2f} times short"
        return f"{self.value / self.limit:.2f} times the limit"

    def shortfall(self):
        """How many times the limit the miss is, for ordering misses."""
        if not self.values:
            return float("inf")
        return (self.limit / self.value if self.at_least
                else self.value / self.limit)


class Target:
    """A target: its checks, the runs behind them, and, where missed, where
    the time or the bytes go. Checks beside are shown with it (another
    compiler's figures) but not judged; a target whose condition the
    machine does not offer says so instead of a verdict."""

    def __init__(self, name, rule, checks, runs, unit="", why=None,
                 beside=(), not_applicable=None):
        self.name, self.rule, self.checks = name, rule, checks
        self.runs, self.unit = runs, unit
        self.why = why or (lambda check: [])
        self.beside = list(beside)
        self.not_applicable = not_applicable

    @property
    def all_checks_met(self):
        return bool(self.checks) and all(c.met for c in self.checks)

    @property
    def met(self):
        return self.all_checks_met and self.runs >= RUNS_NEEDED

    def verdict(self):
        if self.not_applicable:
            return f"not applicable: {self.not_applicable}"
        if self.met:
            return "met"
        if self.all_checks_met:
            return (f"**not yet**: met in {self.runs} run, "
                    f"{RUNS_NEEDED} needed")
        missed = [c for c in self.checks if not c.met]
        worst = max(missed, key=lambda c: c.shortfall())
        return (f"**missed** at {len(missed)} of {len(self.checks)}; worst "
                f"{worst.label}: {worst.miss()}")


def by_value(res, role, element):
    """The name of the row of role and element held by value."""
    return res.with_role(role, element, "value")[0]["name"]


def pool_int(res):
    return by_value(res, "pool", "int")


def vector_of(res, element):
    return by_value(res, "vector", element)


def kernel_share(res, n, containers):
    """The kernel's time and page faults while each container pushed n
    elements in the latency runs, as text, or None if none ran at n."""
    parts = []
    for c in containers:
        runs = [r[(c, n)] for r in res.latency.values() if (c, n) in r]
        if runs:
            ms = spread([x["push_system_ns"] / 1e6 for x in runs])[0]
            faults = spread([x["push_faults"] for x in runs])[0]
            parts.append(f"`{c}` {ms:,.0f} ms and {faults:,.0f} page faults")
    return ("; ".join(parts) if parts else None)


# The pattern whose instructions stand for another's, where that one is not
# counted: a first fill is the pushes of push-then-destroy.
COUNTED_AS = {"first_fill": "push_destroy"}


def where_time_goes(res, pattern, a, b, check):
    """Why a's time exceeds b's: per-element times at the check's N,
    instructions per element by object in the timed build, and, at a depth
    the latency runs took, the kernel's share of the pushes."""
    counts = res.counts[res.timed]
    counted = COUNTED_AS.get(pattern, pattern)

    def parts(c):
        count = counts.get((counted, c))
        if count is None:
            return "not counted"
        objects = sorted(count.objects.items(), key=lambda x: -x[1])
        return (f"{count.total:.1f} instructions per element ("
                + ", ".join(f"{v:.1f} in {o}" for o, v in objects
                            if v >= 0.05) + ")")

    median = spread(check.values)[0]
    over = [v for v in check.values if v > check.limit]
    lines = []
    if check.by == "round" and median <= check.limit:
        lines.append(f"The median meets the limit; {len(over)} of "
                     f"{len(check.values)} rounds do not (the greatest "
                     f"{max(check.values):.2f}): the miss is in the spread "
                     "between rounds.")
    lines += [f"At N={fmt_n(check.n)}, `{a}` takes "
              f"{spread(res.samples((pattern, a, check.n)))[0]:.2f} ns per "
              f"element and `{b}` "
              f"{spread(res.samples((pattern, b, check.n)))[0]:.2f} (medians)."
              f" At N={res.n_counted:,}, {title(counted)}, `{a}` executes "
              f"{parts(a)}; `{b}`, {parts(b)}."]
    ca, cb = counts.get((counted, a)), counts.get((counted, b))
    if ca and cb and ca.total / cb.total < median:
        lines.append(f"In instructions `{a}` is {ca.total / cb.total:.2f} "
                     f"times `{b}`, against "
                     f"{median:.2f} in time: the time beyond that is not "
                     "in instructions executed (memory access, page "
                     "faults).")
    lines += floor_words(res, pattern, b, check)
    kernel = kernel_share(res, check.n, [a, b])
    if kernel:
        lines.append(f"Pushing N={fmt_n(check.n)} in the latency runs, the "
                     f"kernel's time (median): {kernel}.")
    return lines


def floor_words(res, pattern, b, check):
    """Where even the least a chain can cost misses the check's limit
    against b: no node-per-element stack can then meet it at that N."""
    rows = res.with_role("chain_floor", "int", "value")
    if not rows or rows[0]["name"] == b:
        return []
    floor = rows[0]["name"]
    ratios = res.ratios((pattern, floor, check.n), (pattern, b, check.n))
    if not ratios:
        return []
    median, low, high = spread(ratios)
    if median <= check.limit:
        return []
    return [f"`{floor}` itself (no allocation, no page fault, no count) is "
            f"{median:.2f} ({low:.2f}–{high:.2f}) times `{b}` at "
            f"N={fmt_n(check.n)}, over the limit of {check.limit:g}: a pop "
            "waits on the load of the node below, where the vector's is a "
            "subtraction, so no chain of nodes meets this limit here."]


def ratio_checks(res, pattern, a, b, limit, sizes=None, by="round",
                 build=None):
    """A check of a's time over b's at each N of the pattern in sizes
    (low, high), in the timed build or the one beside it."""
    low, high = sizes or (0, float("inf"))
    prefix = "" if build in (None, res.timed) else f"`{build}`, "
    return [Check(f"{prefix}N={fmt_n(n)}" + (", median" if by == "median"
                                             else ""),
                  res.ratios((pattern, a, n), (pattern, b, n), build),
                  limit, n=n, by=by)
            for n in res.sizes(pattern) if low <= n <= high
            and res.samples((pattern, a, n))]


def beside_checks(res, pattern, a, b, limit, sizes=None, by="round"):
    """The same checks in the build beside the timed one, if it ran them."""
    if not res.beside:
        return []
    return [c for c in ratio_checks(res, pattern, a, b, limit, sizes, by,
                                    res.beside) if c.values]


def ratio_target(res, name, rule, pattern, a, b, checks, beside=()):
    return Target(name, rule, checks, len(res.runs), "×",
                  lambda c: where_time_goes(res, pattern, a, b, c), beside)


def pool_push_pop(res):
    a, b = pool_int(res), vector_of(res, "int")
    sizes = PUSH_POP_SIZES
    checks, beside = [], []
    for by, limit in (("median", PUSH_POP_MEDIAN), ("round", PUSH_POP_WORST)):
        checks += ratio_checks(res, "push_pop", a, b, limit, sizes, by)
        beside += beside_checks(res, "push_pop", a, b, limit, sizes, by)
    rule = (f"`{a}` / `{b}` in time, {title('push_pop')}, at every N from "
            f"{fmt_n(sizes[0])} to {fmt_n(sizes[1])}: the median at most "
            f"{PUSH_POP_MEDIAN:g}, every round at most {PUSH_POP_WORST:g}")
    return ratio_target(res, "pool push-then-pop", rule, "push_pop", a, b,
                        checks, beside)


def pool_push_pop_small(res):
    a, b = pool_int(res), by_value(res, "chain_floor", "int")
    sizes = (SMALL_N, SMALL_N)
    rule = (f"`{a}` at most {SMALL_PUSH_POP:g} times `{b}` in time, "
            f"{title('push_pop')}, at N={fmt_n(SMALL_N)}, in every round")
    return ratio_target(
        res, "pool push-then-pop, small", rule, "push_pop", a, b,
        ratio_checks(res, "push_pop", a, b, SMALL_PUSH_POP, sizes),
        beside_checks(res, "push_pop", a, b, SMALL_PUSH_POP, sizes))


def pool_first_fill(res):
    a, b = pool_int(res), vector_of(res, "int")
    sizes = FIRST_FILL_SIZES
    rule = (f"`{a}` at most {FIRST_FILL:g} times `{b}` in time, the first "
            f"fill of a fresh process (nothing cached), at every N from "
            f"{fmt_n(sizes[0])} to {fmt_n(sizes[1])}, in every round")
    return ratio_target(res, "pool first fill", rule, "first_fill", a, b,
                        ratio_checks(res, "first_fill", a, b, FIRST_FILL,
                                     sizes))


def pool_steady(res):
    a, b = pool_int(res), vector_of(res, "int")
    rule = (f"`{a}` at most {POOL_STEADY:g} times `{b}` in time, "
            f"{title('steady')}, at every N, in every round")
    return ratio_target(res, "pool steady push and pop", rule, "steady", a, b,
                        ratio_checks(res, "steady", a, b, POOL_STEADY),
                        beside_checks(res, "steady", a, b, POOL_STEADY))


def pool_string(res):
    a = by_value(res, "pool", "std::string")
    b = vector_of(res, "std::string")
    rule = (f"`{a}` at most {STRING_PUSH_POP:g} times `{b}` in time, "
            f"{title('push_pop')}, at every N, by median")
    return ratio_target(res, "pool::Stack<std::string>", rule, "push_pop",
                        a, b, ratio_checks(res, "push_pop", a, b,
                                           STRING_PUSH_POP, by="median"))


def deepest_latency(res):
    return max(n for c in res.latency.values() for _, n in c)


def latency_values(res, container, n, key):
    return [c[(container, n)][key] for c in res.latency.values()
            if (container, n) in c]


def worst_push(res):
    a, b = pool_int(res), vector_of(res, "int")
    n = deepest_latency(res)
    values = [c[(b, n)]["max"] / c[(a, n)]["max"]
              for c in res.latency.values() if (a, n) in c and (b, n) in c]

    deque = by_value(res, "deque", "int")

    def why(check):
        worst = latency_values(res, a, n, "max")
        others = latency_values(res, deque, n, "max")
        return [f"`{a}`'s worst batch at N={fmt_n(n)}: "
                + ", ".join(f"{x / 1e3:,.0f} µs" for x in worst)
                + "; its p99.9: " + ", ".join(
                    f"{x / 1e3:,.1f} µs"
                    for x in latency_values(res, a, n, "p999"))
                + "; the kernel's time during its pushes: " + ", ".join(
                    f"{x / 1e6:,.0f} ms"
                    for x in latency_values(res, a, n, "push_system_ns"))
                + f". `{deque}`, which never copies an element either, has "
                f"worst batches of {min(others) / 1e3:,.0f} to "
                f"{max(others) / 1e3:,.0f} µs at the same N: a worst batch of "
                "that size is this machine's (a page fault the kernel is slow "
                "to serve, an interrupt), not the container's own work."]

    rule = (f"the worst batch of 8 pushes of `{a}` at N={fmt_n(n)} at least "
            f"{WORST_PUSH:g} times shorter than `{b}`'s, by median over the "
            "rounds")
    return Target("worst push", rule,
                  [Check(f"N={fmt_n(n)}, median", values, WORST_PUSH, True,
                         n=n, by="median")],
                  len(res.runs), "×", why)


def p99_push(res):
    a = pool_int(res)
    n = deepest_latency(res)
    offered = sorted(set(res.huge_pages))
    lacking = [h for h in offered if h not in HUGE_PAGES]

    def why(check):
        faults = spread(latency_values(res, a, n, "push_faults"))[0]
        share = faults / (n / 8)
        return [f"`{a}` at N={fmt_n(n)}: p50 "
                + ", ".join(f"{x:,.0f}" for x in latency_values(
                    res, a, n, "p50"))
                + " ns; the kernel's time during its pushes "
                + ", ".join(f"{x / 1e6:,.0f} ms" for x in latency_values(
                    res, a, n, "push_system_ns"))
                + f"; {faults:,.0f} page faults (median) in {n // 8:,} "
                f"batches, so that {100 * share:.1f} % of the batches "
                "may fault a page in"
                + (", more than the 1 % beyond the p99: the p99 is a "
                   "faulting batch's time." if share > 0.01 else ".")]

    rule = (f"the 99th percentile of `{a}`'s batches of 8 pushes at "
            f"N={fmt_n(n)} at most {P99_NS:g} ns in every round, where the "
            "kernel offers transparent huge pages")
    return Target("p99 push", rule,
                  [Check(f"N={fmt_n(n)}", latency_values(res, a, n, "p99"),
                         P99_NS, n=n)],
                  len(res.runs), " ns", why,
                  not_applicable=(f"transparent huge pages "
                                  f"`{', '.join(lacking)}` on this machine"
                                  if lacking else None))


def destroy_time(res):
    a = pool_int(res)
    n = deepest_latency(res)
    others = [by_value(res, "vector", "int"),
              by_value(res, "subject", "int")]

    def why(check):
        return [f"Destroying N={fmt_n(n)} (median over the rounds): "
                + "; ".join(f"`{c}` {spread(v)[0] / 1e6:,.1f} ms, the next "
                            f"`malloc(4096)` {spread(m)[0] / 1e3:,.1f} µs"
                            for c in [a] + others
                            if (v := latency_values(res, c, n, "destroy_ns"))
                            and (m := latency_values(res, c, n,
                                                     "next_malloc_ns")))
                + "."]

    rule = (f"destroying `{a}` holding N={fmt_n(n)} at most {DESTROY_MS:g} "
            "ms, in every round")
    return Target("destruction", rule,
                  [Check(f"N={fmt_n(n)}", [x / 1e6 for x in latency_values(
                      res, a, n, "destroy_ns")], DESTROY_MS, n=n)],
                  len(res.runs), " ms", why)


def peak_per_element(res, build, pattern, container):
    """Bytes per element at the largest N of each run: the rise of the
    peak resident size from the smallest N, over the elements added."""
    values = []
    for peaks in res.peaks[build]:
        sizes = sorted(n for p, c, n in peaks if (p, c) == (pattern,
                                                          container))
        if len(sizes) >= 2:
            low, high = sizes[0], sizes[-1]
            values.append((peaks[(pattern, container, high)]
                           - peaks[(pattern, container, low)])
                          / (high - low))
    return values


def peak_memory(res):
    a = pool_int(res)
    checks = []
    for build in res.peak_builds:
        bits = 32 if "m32" in build else 64
        checks.append(Check(f"{bits} bits (`{build}`)",
                            peak_per_element(res, build, "push_destroy", a),
                            PEAK_BYTES[bits] * PEAK_SLACK))

    def why(check):
        return [f"The node of an `int` is the element and a pointer, "
                f"aligned: {check.label} the bytes above that are the "
                "pool's blocks not yet handed out and the allocator's "
                "overhead per block."]

    rule = (f"peak resident memory per `int` element of `{a}` at the "
            f"largest N at most 16 B plus 2 % at 64 bits, 8 B plus 2 % at 32")
    return Target("peak memory", rule, checks, len(res.runs), " B", why)


def instruction_pairs(res):
    """(pattern, subject row, floor row) for every counted case the target
    covers."""
    counts = res.counts[res.builds[0]]
    return [(p, s, f) for s, f in res.pairs("subject", "floor")
            for p in s["patterns"] if p in f["patterns"]
            and (p, s["name"]) in counts]


def demo_pair(res):
    """The demo's program name and that of its run on the floor."""
    floor = res.with_role("floor")[0]
    return (next(iter(res.programs[res.builds[0]])),
            "demo_" + floor["name"].split("<", 1)[0])


def default_path(res):
    checks = []
    demo, floor_demo = demo_pair(res)
    for b in res.builds:
        for p, s, f in instruction_pairs(res):
            checks.append(Check(
                f"`{b}`, {p}, `{s['name']}`",
                [res.counts[b][(p, s["name"])].total
                 / res.counts[b][(p, f["name"])].total],
                INSTRUCTION_TARGET))
        checks.append(Check(
            f"`{b}`, the whole demo",
            [res.programs[b][demo][0] / res.programs[b][floor_demo][0]],
            INSTRUCTION_TARGET))

    def why(check):
        return []  # the instruction section lists each miss by object

    rule = (f"the default path at most {INSTRUCTION_TARGET} times the "
            "three-field counted chain in instructions, every pattern, both "
            "ways of holding it, and the whole demo, in every build")
    # Instruction counts repeat exactly: one run is all of their spread.
    return Target("default path", rule, checks, RUNS_NEEDED, "×", why)


# Why the pool executes more than the chain floor, said once under the
# instruction target.
WHY_POOL_INSTRUCTIONS = [
    "The pool's push stores and reloads the stack's head and "
    "count and the pool's free-list and bump pointers on every "
    "call. The first because a push may throw: g++ does not move "
    "a loop's stores onto its exception edges, where the "
    "caller's landing pad hands the stack to its destructor "
    "(with exceptions off it keeps them in registers); the "
    "second because the pool is on the heap, where the node "
    "stores may alias it. The chain floor does neither: it "
    "neither allocates nor can throw."]


def pool_instructions(res):
    a, b = pool_int(res), by_value(res, "chain_floor", "int")
    every = [Check(f"`{build}`", [res.counts[build][("push_pop", a)].total
                                  / res.counts[build][("push_pop", b)].total],
                   POOL_INSTRUCTIONS)
             for build in res.builds
             if ("push_pop", a) in res.counts[build]
             and ("push_pop", b) in res.counts[build]]
    # Judged in the g++ builds, against whose chain the limit was set;
    # clang's chain executes about half as many, so clang is shown beside.
    checks = [c for c in every if c.label.startswith("`gcc")]
    beside = [c for c in every if c not in checks]

    def why(check):
        build = check.label.strip("`")
        counted = [f"At N={res.n_counted:,}, `{a}` executes "
                   f"{res.counts[build][('push_pop', a)].total:.1f} "
                   "instructions per element "
                   f"({res.counts[build][('push_pop', a)].own:.1f} in its "
                   f"own code) and `{b}` "
                   f"{res.counts[build][('push_pop', b)].total:.1f}."]
        return counted + (WHY_POOL_INSTRUCTIONS if check is checks[0] else [])

    rule = (f"`{a}` at most {POOL_INSTRUCTIONS:g} times `{b}` in "
            f"instructions per element, {title('push_pop')}, at "
            f"N={res.n_counted:,}, in every g++ build")
    # Instruction counts repeat exactly: one run is all of their spread.
    return Target("pool instructions", rule, checks, RUNS_NEEDED, "×", why,
                  beside)


TARGETS = [pool_push_pop, pool_push_pop_small, pool_first_fill, pool_steady,
           worst_push, p99_push, destroy_time, peak_memory, pool_string,
           pool_instructions, default_path]


def all_targets(res):
    return [t(res) for t in TARGETS]
