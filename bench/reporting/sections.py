# SPDX-License-Identifier: BSL-1.0
"""The sections of docs/benchmarks.md, each a list of lines, in the order
the report writes them. Each reads the measurements; none measures."""
import os
import platform

from . import readme
from . import targets as tg
from .markdown import (build_header, fmt_n, fmt_ns, fmt_ratio, fmt_spread,
                       table, title)
from .measurements import spread

EARLIER = os.path.join(os.path.dirname(__file__), "earlier.md")


def intro_section(res, _targets):
    rows = [(f"`{r['name']}`", r["about"], r["role"],
             "yes" if r["timed"] else "counted only")
            for r in res.roster.values()]
    runs = ", ".join(f"`{r.id}` (commit `{r.manifest['commit']}`)"
                     for r in res.runs)
    return [
        "# Benchmarks", "",
        f"Made by `bench/run` from {len(res.runs)} of its runs on one tree: "
        f"{runs}. Instructions, code size and compile times are the newest "
        "run's (instruction counts repeat exactly); times, latencies and "
        "peak memory put every round of both runs together.", "",
        "**Method.** Every timed case runs in a process of its own, so that "
        "no case inherits the heap another left behind (glibc's fastbins, a "
        "vector's buffer handed back to the system). A round runs every "
        "case once, in a fresh random order, pinned to one CPU; a ratio of "
        "two containers is taken within each round and then summarised, so "
        "that a slow spell of this shared machine moves both sides of it. "
        "Each figure is the median and, in brackets, the least and the "
        "greatest over the rounds. A target is met only if its whole spread "
        "meets it (or its median, where it says \"by median\"), over at "
        f"least {tg.RUNS_NEEDED} runs.", "",
        "**Warm or cold, by value or by reference.** Inside its process a "
        "case runs a fixed number of iterations: enough fills of N for "
        "2·10⁶ elements (2,000 at N = 10³), or 2·10⁶ steady pairs. Push "
        "then pop runs two untimed rounds of itself first, so that even at "
        "N = 10⁶ and 10⁷ (two and one timed iterations) what is timed is "
        "the repeated pattern: each round takes the memory the one before "
        "gave back (glibc's freed chunks, the pool's cached blocks, the "
        "pages already faulted in, warm caches), as a loop does that "
        "builds and drops stacks again and again in a long-running "
        "program. Two, because glibc raises its mmap threshold only when "
        "it first unmaps a block, so the second round is the first to "
        "reuse its heap. In the other patterns only the first iteration "
        "meets cold memory. The "
        "first fill of a process, with nothing cached, is its own pattern "
        "(one iteration per process), as a short program's one big stack "
        "is. And the container is a local of the benchmark's function, so "
        "the compiler may keep its fields (the pool's free-list and bump "
        "pointers too) in registers across the loop; the rows ending in `&` "
        "hold it in a heap object reached through a pointer the compiler "
        "cannot see through, so that every field is stored and reloaded "
        "around each push, as in a loop over a stack that is a member of "
        "another object or a reference parameter of a function not "
        "inlined. A harness that differs in these two ways finds the pool "
        "further from the vector: \"Two harnesses\" under Earlier "
        "measurements has the figures. "
        "A user's loop over a stack it owns locally resembles the rows "
        "held by value; one over a stack kept in an object, the rows "
        "held by reference; a program that fills one stack once, the "
        "first fill.", "",
        "The containers, as the benchmark binary lists them "
        "(`stack_bench --roster`; the templates are in bench/peers.hpp):",
        "",
    ] + table(["container", "what", "role", "timed"], rows,
              ["---"] * 4) + [
        "Roles: `subject` is held to the instruction target against the "
        "`floor` of the same element type, held the same way; `no_temp` is "
        "the floor without `temp`; the `alloc_` rows are the same three "
        "over the free-list allocator, for the path every other allocator "
        "takes; `pool` is held to the time targets against `vector`, and "
        "at N = 10³ against `chain_floor`, the least a chain can cost "
        "(no allocation, no page fault); `array_floor` is the least any "
        "stack can cost. A name "
        "ending in `&` is held by reference: in a heap object reached "
        "through a pointer the compiler cannot see through, so that its "
        "fields live in memory.", "",
        "![ns per element against N, medians with min-max bars]"
        "(scaling.svg)", "",
        "![ns per batch of 8 pushes at each quantile, at two depths; "
        "described under Tail latency](latency.svg)", "",
    ]


def targets_section(res, targets):
    rows = [(t.name, t.rule, t.verdict()) for t in targets]
    lines = ["## Targets", ""] + table(["target", "rule", "verdict"], rows,
                                       ["---", "---", "---"])
    for t in targets:
        if t.name == "default path":
            continue  # its table is the instruction section's
        lines += [f"### {t.name}", "", t.rule + ":", ""]
        if t.not_applicable:
            lines += [f"Not judged: {t.not_applicable}. The figures, for the "
                      "record:", ""]
        lines += table(
            ["", "median (least–greatest)", "limit", ""],
            [check_row(t, c) for c in t.checks]
            + [check_row(t, c, judged=False) for c in t.beside])
        if t.not_applicable:
            continue
        missed = [c for c in t.checks if not c.met]
        explained = set()
        for c in missed:
            why = " ".join(t.why(c))
            if why and why not in explained:
                explained.add(why)
                lines += [f"Where it goes, {c.label}: {why}", ""]
    return lines


def check_row(target, check, judged=True):
    """A check's row: its spread, its limit and how it fares; a check
    beside the verdict (another compiler's) says so."""
    if not check.values:
        return (check.label, "not measured", "", "")
    fares = "met" if check.met else f"missed: {check.miss()}"
    if judged:
        fares = fares if check.met else f"**{fares}**"
    else:
        fares = f"beside, not judged: {fares}"
    return (check.label, fmt_spread(check.spread()) + target.unit,
            ("≥ " if check.at_least else "≤ ") + f"{check.limit:g}"
            + target.unit, fares)


def relinking_section(res, _targets):
    """Both relinking paths: through temp with std::allocator, through
    locals on every other allocator's."""
    paths = [("default path (std::allocator)", "subject", "floor",
              "no_temp"),
             ("allocator path (free-list allocator)", "alloc_subject",
              "alloc_floor", "alloc_no_temp")]
    rows = []
    for label, s, f, t in paths:
        for subject in res.with_role(s, "int"):
            if subject["held"] != "value":
                continue
            floor, no_temp = res.partner(subject, f), res.partner(subject, t)
            for p in counted_patterns(res, subject):
                row = [f"{label}, {p}"]
                for b in res.builds:
                    c = res.counts[b]
                    row.append(" / ".join(f"{c[(p, x['name'])].total:.1f}"
                                          for x in (subject, floor, no_temp)))
                n = res.sizes(p)[0]
                row.append(fmt_ratio(spread(res.ratios(
                    (p, subject["name"], n), (p, no_temp["name"], n))))
                    if res.samples((p, subject["name"], n)) else "—")
                rows.append(row)
    return (["## Relinking: through temp on the default path, through "
             "locals on the others", "",
             "Instructions per element at "
             f"N={res.n_counted:,} of the stack / the three-field chain "
             "(relinking through `temp`) / the two-field chain (through "
             "locals), each over the same allocator; the last column, the "
             f"stack's time over the two-field chain's at N={fmt_n(1000)} "
             f"in `{res.timed}`, within each round.", ""]
            + table(["path, pattern"] + build_header(res.builds)
                    + ["time / two-field chain"], rows))


def latency_section(res, _targets):
    containers = list(dict.fromkeys(c for r in res.latency.values()
                                    for c, _ in r))
    sizes = sorted({n for r in res.latency.values() for _, n in r})
    clock = sorted(x["clock_ns"] for r in res.latency.values()
                   for x in r.values())
    lines = ["## Tail latency of push, and the cost of letting go", "",
             "`bench/stack_latency CONTAINER N`, a process per container "
             f"and N, {len(res.latency)} shuffled rounds over the runs: N "
             "`int`s pushed in batches of 8, each batch timed with "
             "`std::chrono::steady_clock` into an array written in full "
             "before the first push (so recording never faults a page in). "
             "Then the full container is destroyed, timed, and the next "
             "unrelated allocation, `malloc(4096)`, is timed too: it pays "
             "for what the release left to glibc (consolidating its "
             "fastbins). Nanoseconds per batch of 8; median (least–greatest) "
             "over the rounds. A clock reading costs "
             f"{clock[len(clock) // 2]} ns here (the median of back-to-back "
             "readings), so the p50 of the fastest containers is the "
             "clock's resolution. The last two columns are the kernel's "
             "share of the pushes (getrusage: system time and page faults "
             "while they ran): a worst batch of milliseconds on a node "
             "container is the kernel's, faulting pages in or preempted by "
             "another process on this shared machine, not the container's "
             "own work.", "",
             "The chart beside the scaling chart, at the top, draws these "
             "quantiles.", ""]
    keys = [("p50", "p50", fmt_ns), ("p99", "p99", fmt_ns),
            ("p99.9", "p999", fmt_ns),
            ("max, µs", "max", lambda x: f"{x / 1e3:,.0f}"),
            ("destroy, ms", "destroy_ns", lambda x: f"{x / 1e6:,.1f}"),
            ("next malloc(4096), µs", "next_malloc_ns",
             lambda x: f"{x / 1e3:,.1f}"),
            ("kernel time of the pushes, ms", "push_system_ns",
             lambda x: f"{x / 1e6:,.0f}"),
            ("page faults", "push_faults", lambda x: f"{x:,.0f}")]
    for n in sizes:
        rows = []
        for c in containers:
            runs = [r[(c, n)] for r in res.latency.values() if (c, n) in r]
            if runs:
                rows.append([f"`{c}`"] + [fmt_spread(
                    spread([x[k] for x in runs]), f) for _, k, f in keys])
        lines += [f"### N={fmt_n(n)}", ""]
        lines += table(["container"] + [h for h, _, _ in keys], rows)
    return lines


def instruction_ratio_section(res, _targets):
    """The default-path target's table: each subject over its floor, every
    pattern, every build, and the whole demo; then each miss by object."""
    rows = []
    for p, s, f in tg.instruction_pairs(res):
        rows.append([f"{p}, `{s['name']}` / `{f['name']}`"] + [
            ratio_cell(res.counts[b][(p, s["name"])].total,
                       res.counts[b][(p, f["name"])].total, ".2f")
            for b in res.builds])
    demo, floor_demo = tg.demo_pair(res)
    rows.append([f"the whole demo / `{floor_demo}`"] + [
        ratio_cell(res.programs[b][demo][0], res.programs[b][floor_demo][0],
                   ",") for b in res.builds])
    lines = (["## Instructions: Stack / the three-field counted chain", "",
              "Instructions per element (per push and pop pair for the "
              "steady state) of each subject over those of its floor, at "
              f"N={res.n_counted:,}, malloc and free included, and in "
              "brackets the difference per element; the last row is the "
              "whole demo process over the same run on the floor, with the "
              "difference in instructions. Target: at most "
              f"{tg.INSTRUCTION_TARGET}; a bold figure misses it.", ""]
             + table(["case"] + build_header(res.builds), rows))
    misses = instruction_misses(res)
    if misses:
        lines += ["Missed, and where the extra instructions are executed "
                  "(per element, by object: the program's own code, or the "
                  "shared library holding the allocator):", ""]
        lines += misses + [""]
    return lines


def counted_patterns(res, row):
    """The patterns of a row whose instructions were counted (a first fill
    is not)."""
    return [p for p in row["patterns"]
            if (p, row["name"]) in res.counts[res.builds[0]]]


def ratio_cell(subject, floor, difference_format):
    r = subject / floor
    text = f"{r:.3f} ({subject - floor:+{difference_format}})"
    return text if r <= tg.INSTRUCTION_TARGET else f"**{text}**"


def instruction_misses(res):
    misses = []
    for b in res.builds:
        for p, s, f in tg.instruction_pairs(res):
            a = res.counts[b][(p, s["name"])]
            z = res.counts[b][(p, f["name"])]
            if a.total / z.total > tg.INSTRUCTION_TARGET:
                parts = sorted(((a.objects.get(o, 0) - z.objects.get(o, 0),
                                 o) for o in set(a.objects) | set(z.objects)),
                               key=lambda d: -abs(d[0]))
                where = ", ".join(f"{d:+.2f} in {o}" for d, o in parts
                                  if abs(d) >= 0.005)
                misses.append(f"- `{b}`, {p}, `{s['name']}`: "
                              f"{a.total / z.total:.3f} "
                              f"({a.total - z.total:+.2f} per element): "
                              f"{where}.")
    return misses


def temp_section(res, _targets):
    """The cost of Stack's temp field: the three-field chain over the
    two-field one."""
    rows = []
    for f, t in res.pairs("floor", "no_temp"):
        for p in counted_patterns(res, f):
            rows.append([f"{p}, `{f['name']}` / `{t['name']}`"] + [
                temp_cell(res.counts[b][(p, f["name"])].total,
                          res.counts[b][(p, t["name"])].total)
                for b in res.builds])
    return (["## The cost of temp", "",
             "Instructions per element of the chain with Stack's three "
             "fields over those of the same chain without `temp`, at "
             f"N={res.n_counted:,}, and in brackets the difference. Held by "
             "value, the compiler may keep the fields in registers, and "
             "`temp` may cost nothing; held by reference, each write to it "
             "is a store.", ""]
            + table(["case"] + build_header(res.builds), rows))


def temp_cell(with_temp, without, difference_format="+.2f"):
    return (f"{with_temp / without:.3f} "
            f"({with_temp - without:{difference_format}})")


def instruction_detail_section(res, _targets):
    lines = ["## Instructions per element, every container", "",
             "Counted by `valgrind --tool=callgrind` inside each case's own "
             f"function only, at N={res.n_counted:,}, as the difference "
             "between runs of two fixed iteration counts, so that set-up, "
             "start-up and reporting cancel. Each cell: all instructions "
             "(malloc and free included) / those in the program's own code, "
             "outside the shared libraries (the allocator, the pmr "
             "resources). \"not counted\": callgrind counted less than one "
             "instruction per element inside the function, so it lost track "
             "of the function in that build (not investigated further).", ""]
    for p in [p for p in res.patterns()
              if any((p, c) in res.counts[b] for b in res.builds
                     for c in res.containers())]:
        rows = [[f"`{c}`"] + [
            f"{res.counts[b][(p, c)].total:.2f} / "
            f"{res.counts[b][(p, c)].own:.2f}" if (p, c) in res.counts[b]
            else "not counted" for b in res.builds]
            for c in res.containers() if p in res.roster[c]["patterns"]]
        lines += [f"### {title(p)}", ""]
        lines += table(["container"] + build_header(res.builds), rows)
    return lines


def demo_section(res, _targets):
    first = res.programs[res.builds[0]]
    demo = next(iter(first))
    rows = [[f"`{p}`"] + [
        f"{res.programs[b][p][0]:,} "
        f"({res.programs[b][demo][0] / res.programs[b][p][0]:.3f})"
        for b in res.builds] for p in first]
    return (["## The whole demo run", "",
             "Instructions executed by the whole process under "
             "`valgrind --tool=callgrind` (start-up and exit included; "
             "repeatable), with the demo's count over this one in "
             "brackets. `demo_*` is main.cpp itself compiled with the peer "
             "in place of `Stack` (bench/peers.hpp, "
             "`LINKED_STACK_DEMO_PEERS`).", ""]
            + table(["program"] + build_header(res.builds), rows))


def code_size_section(res, _targets):
    first = res.programs[res.builds[0]]
    demo = next(iter(first))
    rows = [[f"`{p}`"] + [
        f"{res.programs[b][p][2]:,} "
        f"({res.programs[b][demo][2] - res.programs[b][p][2]:+,})"
        for b in res.builds] for p in first]
    return (["## Code size", "",
             "Bytes of `.text` in the stripped program (`size -A`); in "
             "brackets, the demo's minus this one's. The C++ runtime is a "
             "shared library and not counted.", ""]
            + table(["program"] + build_header(res.builds), rows))


def heap_section(res, _targets):
    rows = [[f"`{p}`"] + [
        f"{res.programs[b][p][1][0]:,} / {res.programs[b][p][1][1]:,}"
        for b in res.builds] for p in res.programs[res.builds[0]]]
    return (["## Peak heap of the demo run", "",
             "Bytes at the peak under `valgrind --tool=massif`: requested / "
             "with the allocator's own overhead.", ""]
            + table(["program"] + build_header(res.builds), rows))


def peak_section(res, _targets):
    lines = ["## Peak memory", "",
             "Maximum resident set size (GNU `time`) of the benchmark "
             "process running one case alone for one iteration: bytes per "
             "element for each pattern, the rise from the smallest N to the "
             "largest over the elements added, median (least–greatest) over "
             "the runs.", ""]
    for b in res.peak_builds:
        rows = []
        for c in res.containers():
            cells = [tg.peak_per_element(res, b, p, c)
                     for p in res.patterns()]
            if any(cells):
                rows.append([f"`{c}`"] + [
                    fmt_spread(spread(v), lambda x: f"{x:.1f}") if v
                    else "—" for v in cells])
        lines += [f"### `{b}`", ""]
        lines += table(["container"] + [f"B/element, `{p}`"
                                        for p in res.patterns()], rows)
    return lines


def compile_time_section(res, _targets):
    columns = [(b, s) for b in res.compile_builds for s in res.standards]
    probes = sorted({(p, v) for b in res.compile_builds
                     for p, v, _ in res.compiles[b]},
                    key=lambda pv: res.compiles[columns[0][0]].get(
                        (pv[0], pv[1], columns[0][1]), ((0,),))[0][0])
    rows = []
    for p, v in probes:
        label = f"`{p}`" + (f" at `{res.before}`" if v == "before" else "")
        rows.append([label] + [
            "{} ms, {:,} lines".format(fmt_spread(x[0], lambda t: f"{t:.0f}"),
                                       x[1])
            if (x := res.compiles[b].get((p, v, s))) else "—"
            for b, s in columns])
    return (["## Compile time", "",
             "Milliseconds to compile one translation unit "
             "(bench/compile_probe/), median (least–greatest) of 10 runs "
             "after 2 warm-ups under hyperfine, with the build's own compile "
             "command at each standard, and the length of its preprocessed "
             "output. `nothing` includes no header; `linked_stack` includes "
             "only linked_stack.hpp and uses `Stack<int>`, once as the "
             f"header is and once as it was at `{res.before}` (before "
             "`<algorithm>` went); `linked_stack_pool` includes only the "
             "pool's header; `forward_list`, `stack` and `vector` include "
             "only that standard header and use it the same way.", ""]
            + table(["translation unit"] + [f"`{b}` C++{s}"
                                            for b, s in columns], rows))


COMPARED = [("pool", "vector"), ("pool", "deque"), ("pool", "chain_floor"),
            ("vector", "array_floor"), ("subject", "vector"),
            ("subject", "floor"), ("alloc_subject", "vector")]
# The pairs shown held by reference as well as by value.
BOTH_WAYS = {("pool", "vector")}


def times_section(res, _targets):
    lines = [f"## Times (`{res.timed}`)", "",
             "Nanoseconds per element (per push and pop pair for the steady "
             "state): median and, in brackets, the fastest and the slowest "
             f"of {len(res.rounds)} rounds, each case in a process of its "
             "own. Below each table, ratios taken within each round. A "
             "dash: a case not run (a monotonic resource releases nothing "
             "before it dies, so a steady run on one would grow without "
             "bound; the steady state and the strings stop at 10^6).", ""]
    for p in res.patterns():
        sizes = res.sizes(p)
        rows = [[f"`{c}`"] + [
            fmt_spread(spread(s)) if (s := res.samples((p, c, n))) else "—"
            for n in sizes] for c in res.timed_containers()]
        for role, against in COMPARED:
            for a, z in res.pairs(role, against):
                if p not in a["patterns"] or (
                        a["held"] != "value"
                        and (role, against) not in BOTH_WAYS):
                    continue
                rows.append([f"*{a['name']} / {z['name']}*"] + [
                    fmt_ratio(spread(r)) if (r := res.ratios(
                        (p, a["name"], n), (p, z["name"], n))) else "—"
                    for n in sizes])
        lines += [f"### {title(p)}", ""]
        lines += table(["container"] + [f"N={fmt_n(n)}" for n in sizes],
                       rows)
    return lines


def earlier_section(_res, _targets):
    """Figures measured once, on earlier versions, kept as they were."""
    with open(EARLIER) as f:
        return f.read().splitlines() + [""]


def builds_section(res, _targets):
    rows = [(f"`{b}`", c["compiler"], f"`{c['flags']}`")
            for b, c in res.contexts.items()]
    return (["## Builds", "",
             "Each a CMake Release build of this tree, made by `bench/run`; "
             "the compiler and flags are read from each benchmark binary's "
             "context (CMake writes them into the build). All add "
             "`-std=c++17 -Wall -Wextra -Wpedantic`.", ""]
            + table(["build", "compiler", "flags"], rows, ["---"] * 3))


def machine_section(res, _targets):
    context = res.context
    cpu = "unknown"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    with open("/proc/meminfo") as f:
        memory = f"{int(f.readline().split()[1]) / 2**20:.0f} GiB"
    debian = ""
    if os.path.exists("/etc/debian_version"):
        with open("/etc/debian_version") as f:
            debian = "Debian " + f.read().strip() + ", "
    caches = ", ".join(
        f"L{c['level']} {c['type'].lower()} {c['size'] // 1024} KiB"
        for c in context.get("caches", []))
    rows = [
        ("runs", ", ".join(f"{r.manifest['started']} to "
                           f"{r.manifest['finished']}" for r in res.runs)),
        ("processor", f"{cpu}, {context.get('num_cpus')} logical CPUs"
                      f" at {context.get('mhz_per_cpu')} MHz"),
        ("caches", caches),
        ("memory", memory),
        ("system", f"{debian}Linux {platform.release()}, glibc malloc"),
        ("Google Benchmark library", f"Debian's package, built as "
         f"{context.get('library_build_type', 'unknown')} (the timed loop "
         "itself is inline in the benchmark)"),
    ]
    return ["## Machine", ""] + table(["", ""], rows, ["---", "---"])


SECTIONS = [intro_section, targets_section, readme.section,
            relinking_section, latency_section, instruction_ratio_section,
            temp_section, instruction_detail_section, demo_section, code_size_section,
            heap_section, peak_section, compile_time_section, times_section,
            earlier_section, builds_section, machine_section]
