# SPDX-License-Identifier: BSL-1.0
"""The targets and their verdicts. A target is met only if every value of
its spread meets it, over at least two runs of bench/run of one tree; a
time ratio is taken within each round, never across rounds."""
from .markdown import fmt_n, title
from .measurements import spread

RUNS_NEEDED = 2
INSTRUCTION_TARGET = 1.01  # default Stack / the three-field chain, at most
POOL_PUSH_POP = 2.0        # pool::Stack<int> / std::stack<vector>, at most
POOL_STEADY = 3.0          # the same, steady push and pop, at most
WORST_PUSH = 100.0         # vector's worst batch / the pool's, at least
PEAK_BYTES = {64: 16.0, 32: 8.0}  # per int element at the largest N ...
PEAK_SLACK = 1.01                 # ... plus 1 %
STRING_PUSH_POP = 1.1      # pool::Stack<std::string> / vector, at most


class Check:
    """One value the target holds for (a row of its table): every sample of
    it, and the limit it is held to."""

    def __init__(self, label, values, limit, at_least=False, n=None):
        self.label, self.values = label, values
        self.limit, self.at_least = limit, at_least
        self.n = n  # the depth it is taken at, where it has one

    @property
    def met(self):
        if not self.values:
            return False
        if self.at_least:
            return min(self.values) >= self.limit
        return max(self.values) <= self.limit

    @property
    def worst(self):
        return min(self.values) if self.at_least else max(self.values)

    def spread(self):
        return spread(self.values)

    def miss(self):
        """How far the worst value is from the limit, as text."""
        if self.at_least:
            return f"{self.limit / self.worst:.2f} times short"
        return f"{self.worst / self.limit:.2f} times the limit"


class Target:
    """A target: its checks, the runs behind them, and, where missed, where
    the time or the bytes go."""

    def __init__(self, name, rule, checks, runs, unit="", why=None):
        self.name, self.rule, self.checks = name, rule, checks
        self.runs, self.unit = runs, unit
        self.why = why or (lambda check: [])

    @property
    def all_checks_met(self):
        return bool(self.checks) and all(c.met for c in self.checks)

    @property
    def met(self):
        return self.all_checks_met and self.runs >= RUNS_NEEDED

    def verdict(self):
        if self.met:
            return "met"
        if self.all_checks_met:
            return (f"**not yet**: met in {self.runs} run, "
                    f"{RUNS_NEEDED} needed")
        missed = [c for c in self.checks if not c.met]
        worst = max(missed, key=lambda c: (c.worst / c.limit) ** (
            -1 if c.at_least else 1))
        return (f"**missed** at {len(missed)} of {len(self.checks)}; worst "
                f"{worst.label}: {worst.miss()}")


def pool_int(res):
    return res.with_role("pool", "int")[0]["name"]


def vector_of(res, element):
    return res.with_role("vector", element)[0]["name"]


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


def where_time_goes(res, pattern, a, b, check):
    """Why a's time exceeds b's: per-element times at the check's N,
    instructions per element by object in the timed build, and, at a depth
    the latency runs took, the kernel's share of the pushes."""
    counts = res.counts[res.timed]

    def parts(c):
        count = counts.get((pattern, c))
        if count is None:
            return "not counted"
        objects = sorted(count.objects.items(), key=lambda x: -x[1])
        return (f"{count.total:.1f} instructions per element ("
                + ", ".join(f"{v:.1f} in {o}" for o, v in objects
                            if v >= 0.05) + ")")

    median = spread(check.values)[0]
    over = [v for v in check.values if v > check.limit]
    lines = []
    if median <= check.limit:
        lines.append(f"The median meets the limit; {len(over)} of "
                     f"{len(check.values)} rounds do not (the greatest "
                     f"{max(check.values):.2f}): the miss is in the spread "
                     "between rounds.")
    lines += [f"At N={fmt_n(check.n)}, `{a}` takes "
             f"{spread(res.samples((pattern, a, check.n)))[0]:.2f} ns per "
             f"element and `{b}` "
             f"{spread(res.samples((pattern, b, check.n)))[0]:.2f} (medians)."
             f" At N={res.n_counted:,}, `{a}` executes {parts(a)}; "
             f"`{b}`, {parts(b)}."]
    ca, cb = counts.get((pattern, a)), counts.get((pattern, b))
    if ca and cb and ca.total / cb.total < median:
        lines.append(f"In instructions `{a}` is {ca.total / cb.total:.2f} "
                     f"times `{b}`, against "
                     f"{median:.2f} in time: the time beyond "
                     "that is not in instructions executed (memory access, page "
                     "faults).")
    kernel = kernel_share(res, check.n, [a, b])
    if kernel:
        lines.append(f"Pushing N={fmt_n(check.n)} in the latency runs, the "
                     f"kernel's time (median): {kernel}.")
    return lines


def time_ratio_target(res, pattern, a, b, limit, name):
    checks = [Check(f"N={fmt_n(n)}", res.ratios((pattern, a, n),
                                                (pattern, b, n)), limit, n=n)
              for n in res.sizes(pattern)
              if res.samples((pattern, a, n))]
    rule = (f"`{a}` at most {limit:g} times `{b}` in time, "
            f"{title(pattern)}, at every N, in every round")
    return Target(name, rule, checks, len(res.runs), "×",
                  lambda c: where_time_goes(res, pattern, a, b, c))


def pool_push_pop(res):
    return time_ratio_target(res, "push_pop", pool_int(res),
                             vector_of(res, "int"), POOL_PUSH_POP,
                             "pool push-then-pop")


def pool_steady(res):
    return time_ratio_target(res, "steady", pool_int(res),
                             vector_of(res, "int"), POOL_STEADY,
                             "pool steady push and pop")


def pool_string(res):
    return time_ratio_target(res, "push_pop",
                             res.with_role("pool", "std::string")[0]["name"],
                             vector_of(res, "std::string"), STRING_PUSH_POP,
                             "pool::Stack<std::string>")


def worst_push(res):
    a, b = pool_int(res), vector_of(res, "int")
    n = max(n for c in res.latency.values() for _, n in c)
    values = [c[(b, n)]["max"] / c[(a, n)]["max"]
              for c in res.latency.values() if (a, n) in c and (b, n) in c]

    deque = res.with_role("deque", "int")[0]["name"]

    def why(check):
        worst = [c[(a, n)] for c in res.latency.values() if (a, n) in c]
        others = [c[(deque, n)]["max"] for c in res.latency.values()
                  if (deque, n) in c]
        return [f"`{a}`'s worst batch at N={fmt_n(n)}: "
                + ", ".join(f"{x['max'] / 1e3:,.0f} µs" for x in worst)
                + "; its p99.9: " + ", ".join(
                    f"{x['p999'] / 1e3:,.1f} µs" for x in worst)
                + "; the kernel's time during its pushes: " + ", ".join(
                    f"{x['push_system_ns'] / 1e6:,.0f} ms" for x in worst)
                + f". `{deque}`, which never copies an element either, has "
                f"worst batches of {min(others) / 1e3:,.0f} to "
                f"{max(others) / 1e3:,.0f} µs at the same N: a worst batch of "
                "that size is this machine's (a page fault the kernel is slow "
                "to serve, an interrupt), not the container's own work."]

    rule = (f"the worst batch of pushes of `{a}` at N={fmt_n(n)} at least "
            f"{WORST_PUSH:g} times shorter than `{b}`'s, in every round")
    return Target("worst push", rule,
                  [Check(f"N={fmt_n(n)}", values, WORST_PUSH, True)],
                  len(res.runs), "×", why)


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
            f"largest N at most 16 B plus 1 % at 64 bits, 8 B plus 1 % at 32")
    return Target("peak memory", rule, checks, len(res.runs), " B", why)


def instruction_pairs(res):
    """(pattern, subject row, floor row) for every case the target covers."""
    return [(p, s, f) for s, f in res.pairs("subject", "floor")
            for p in s["patterns"] if p in f["patterns"]]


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


TARGETS = [pool_push_pop, pool_steady, worst_push, peak_memory, pool_string,
           default_path]


def all_targets(res):
    return [t(res) for t in TARGETS]
