#!/usr/bin/env python3
# SPDX-License-Identifier: BSL-1.0
"""Turns one bench/run's raw results into docs/benchmarks.md, the chart's data
and its gnuplot script.

usage: report.py RESULTS_DIR DOCS_DIR TIMED_BUILD BUILD...

The cases come from each build's own listing (cases.txt, written by
`stack_bench --benchmark_list_tests`), what each container is and what it is
compared with from the binary's roster (roster.json, `stack_bench --roster`),
the demo programs from the build's demo_programs.txt, and each build's
compiler and flags from its benchmark context.
"""
import glob
import json
import os
import platform
import re
import statistics
import subprocess
import sys

TARGET = 1.01  # subject / floor, in instructions, at most
TIME_TARGET = 3.0  # free-list Stack / std::stack over a vector, in time
TIME_TARGET_PATTERN = "push_pop"  # the pattern that target is read from
PEER = "forward_list<int>"  # the standard container of the same pattern
PATTERN_TITLES = {
    "push_destroy": "push N, then destroy",
    "push_pop": "push N, then pop N",
    "steady": "one push and one pop at depth N (per pair)",
}
UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


# --- Reading the results -----------------------------------------------------

def read_json(path):
    with open(path) as f:
        return json.load(f)


def split_case(name):
    """'push_destroy/Stack<int>/1000' -> ('push_destroy', 'Stack<int>', 1000)"""
    pattern, container, n = name.split("/")[:3]
    return pattern, container, int(n)


def family(container):
    """'Stack<const char*>' -> ('Stack', 'const char*')"""
    name, element = container.split("<", 1)
    return name, element[:-1]


def listed_cases(build_dir):
    with open(os.path.join(build_dir, "cases.txt")) as f:
        return [split_case(line.strip()) for line in f if line.strip()]


def ordered(items):
    """Distinct items in first-seen order."""
    return list(dict.fromkeys(items))


def read_roster(build_dir):
    """{name: row} in roster order; each row as `stack_bench --roster`
    prints it (name, element, held, role, about, patterns)."""
    rows = read_json(os.path.join(build_dir, "roster.json"))
    return {r["name"]: r for r in rows}


def partner(roster, row, role):
    """The row of the given role holding the same element type the same way,
    or None."""
    for r in roster.values():
        if (r["role"] == role and r["element"] == row["element"]
                and r["held"] == row["held"]):
            return r
    return None


def with_role(roster, role):
    return [r for r in roster.values() if r["role"] == role]


def demo_program(row):
    """The demo's run on a roster row's template, by the naming of
    bench/CMakeLists.txt: demo_<name before the element type>."""
    return "demo_" + row["name"].split("<", 1)[0]


def callgrind_total(path):
    with open(path) as f:
        for line in f:
            if line.startswith("totals:") or line.startswith("summary:"):
                return int(line.split()[1])
    raise ValueError(f"no totals in {path}")


OWN = "own code"  # by_object's name for the program's own code


def by_object(path, executable):
    """{object: instructions executed in it}, by callgrind_annotate: OWN for
    the program itself, else the shared library's file name (the allocator
    is in libc, operator new and the pmr resources in libstdc++)."""
    text = subprocess.run(
        ["callgrind_annotate", "--inclusive=no", "--threshold=100", path],
        capture_output=True, text=True, check=True).stdout
    objects = {}
    for line in text.splitlines():
        m = re.match(r"\s*([\d,]+) \(.*\)\s+.*\[(.*)\]$", line)
        if m:
            obj = m.group(2)
            own = os.path.realpath(obj) == os.path.realpath(executable)
            name = OWN if own else os.path.basename(obj)
            objects[name] = objects.get(name, 0) + int(
                m.group(1).replace(",", ""))
    return objects


class Count:
    """Instructions per element of one case: all, and by object."""

    def __init__(self, total, objects):
        self.total = total
        self.objects = objects

    @property
    def own(self):
        return self.objects.get(OWN, 0.0)


def counted_cases(build_dir):
    """{(pattern, container): Count per element}, each the difference
    between two fixed-iteration runs."""
    runs = {}
    for path in glob.glob(os.path.join(build_dir, "count", "*.json")):
        data = read_json(path)
        run = data["benchmarks"][0]
        pattern, container, _ = split_case(run["run_name"])
        callgrind = path[:-len(".json")] + ".callgrind"
        runs.setdefault((pattern, container), []).append(
            (run["iterations"], run["elements_per_iteration"],
             callgrind_total(callgrind),
             by_object(callgrind, data["context"]["executable"])))
    counts = {}
    for key, pair in runs.items():
        (k1, per, total1, obj1), (k2, _, total2, obj2) = sorted(
            pair, key=lambda r: r[0])
        elements = (k2 - k1) * per
        objects = {o: (obj2.get(o, 0) - obj1.get(o, 0)) / elements
                   for o in set(obj1) | set(obj2)}
        counts[key] = Count((total2 - total1) / elements, objects)
    return counts


def build_context(build_dir):
    """The benchmark context of a build's counting runs: what built it."""
    path = sorted(glob.glob(os.path.join(build_dir, "count", "*.json")))[0]
    return read_json(path)["context"]


def demo_programs(build_dir):
    with open(os.path.join(build_dir, "demo_programs.txt")) as f:
        return [os.path.basename(line.strip()) for line in f if line.strip()]


def massif_peak(path):
    """Peak of (useful heap, heap including allocator overhead), in bytes."""
    best = (0, 0)
    heap = None
    with open(path) as f:
        for line in f:
            if line.startswith("mem_heap_B="):
                heap = int(line.split("=")[1])
            elif line.startswith("mem_heap_extra_B=") and heap is not None:
                if heap > best[0]:
                    best = (heap, heap + int(line.split("=")[1]))
    return best


def text_size(path):
    """Size of .text in bytes, from `size -A` of the stripped program."""
    with open(path) as f:
        for line in f:
            fields = line.split()
            if fields and fields[0] == ".text":
                return int(fields[1])
    raise ValueError(f"no .text in {path}")


def program_figures(build_dir):
    """{program: (instructions, (peak heap, with overhead), .text bytes)},
    the demo first."""
    figures = {}
    for p in demo_programs(build_dir):
        base = os.path.join(build_dir, p)
        figures[p] = (callgrind_total(base + ".callgrind"),
                      massif_peak(base + ".massif"),
                      text_size(base + ".size"))
    return figures


def demo_of(figures):
    """The demo's own name: the first of the build's programs."""
    return next(iter(figures))


def counted_depth(build_dir):
    """The N at which the instructions were counted."""
    path = sorted(glob.glob(os.path.join(build_dir, "count", "*.json")))[0]
    return split_case(read_json(path)["benchmarks"][0]["run_name"])[2]


def compile_times(build_dir):
    """{probe: (median, min, max) in ms}"""
    result = {}
    for path in sorted(glob.glob(os.path.join(build_dir, "compile.*.json"))):
        probe = os.path.basename(path)[len("compile."):-len(".json")]
        times = [1000 * t for t in read_json(path)["results"][0]["times"]]
        result[probe] = spread(times)
    return result


def spread(values):
    """(median, min, max): on a shared machine the times are often bimodal,
    so the whole range, not the quartiles, says what is noise."""
    return statistics.median(values), min(values), max(values)


def timed_cases(path):
    """{(pattern, container, n): (median, min, max) ns per element} over the
    repetitions, the number of repetitions, and the run's context."""
    data = read_json(path)
    samples = {}
    for b in data["benchmarks"]:
        if b.get("run_type") != "iteration":
            continue
        ns = (b["real_time"] * UNIT_NS[b["time_unit"]]
              / b["elements_per_iteration"])
        samples.setdefault(split_case(b["run_name"]), []).append(ns)
    repetitions = max(len(v) for v in samples.values())
    return ({k: spread(v) for k, v in samples.items()}, repetitions,
            data["context"])


def peak_memory(build_dir):
    """{(pattern, container, n): maximum resident set size in bytes} of
    each case run alone for one iteration."""
    peaks = {}
    for path in glob.glob(os.path.join(build_dir, "peak", "*.json")):
        run = read_json(path)["benchmarks"][0]
        with open(path[:-len(".json")] + ".kib") as f:
            kib = int(f.read().split()[-1])
        peaks[split_case(run["run_name"])] = 1024 * kib
    return peaks


# --- Formatting --------------------------------------------------------------

def table(header, rows, align=None):
    align = align or ["---"] + ["---:"] * (len(header) - 1)
    lines = ["| " + " | ".join(header) + " |", "|" + "|".join(align) + "|"]
    lines += ["| " + " | ".join(str(c) for c in row) + " |" for row in rows]
    return lines + [""]


def fmt_ns(x):
    return f"{x:.2f}" if x < 100 else f"{x:.0f}"


def fmt_spread(s):
    median, low, high = s
    return f"{fmt_ns(median)} ({fmt_ns(low)}–{fmt_ns(high)})"


def timed_ratio(a, b):
    """a's median over b's, stated only where the two ranges do not
    overlap; otherwise the two are equal within their spread."""
    if a[1] > b[2] or a[2] < b[1]:
        return f"{a[0] / b[0]:.2f}"
    return "≈ (spread)"


def build_header(builds):
    return [f"`{b}`" for b in builds]


def title(pattern):
    return PATTERN_TITLES.get(pattern, pattern)


class Results:
    """Everything one bench/run measured, and the roster it measured."""

    def __init__(self, results, timed, builds):
        dirs = {b: os.path.join(results, b) for b in builds}
        self.timed, self.builds = timed, builds
        self.roster = read_roster(dirs[timed])
        self.cases = listed_cases(dirs[timed])
        self.counts = {b: counted_cases(d) for b, d in dirs.items()}
        self.n_counted = counted_depth(dirs[builds[0]])
        self.programs = {b: program_figures(d) for b, d in dirs.items()}
        self.compiles = {b: compile_times(d) for b, d in dirs.items()}
        self.contexts = {b: build_context(d) for b, d in dirs.items()}
        self.ns, self.repetitions, self.context = timed_cases(
            os.path.join(dirs[timed], "times.json"))
        self.peaks = peak_memory(dirs[timed])
        # Extra flags to bench/run may have left some cases untimed.
        self.timed_cases = [k for k in self.cases if k in self.ns]

    def patterns(self):
        return ordered(p for p, _, _ in self.cases)

    def sizes(self):
        return ordered(n for _, _, n in self.timed_cases)

    def containers(self):
        return ordered(c for _, c, _ in self.cases)

    def pairs(self, role, against):
        """(row, its partner of role `against`) for every row of `role`."""
        return [(r, partner(self.roster, r, against))
                for r in with_role(self.roster, role)
                if partner(self.roster, r, against)]


# --- Report sections ---------------------------------------------------------

def intro_section(res):
    rows = [(f"`{r['name']}`", r["about"], r["role"])
            for r in res.roster.values()]
    return [
        "# Benchmarks", "",
        "Made by `bench/run`; every figure below comes from that one run. "
        "The containers, as the benchmark binary lists them "
        "(`stack_bench --roster`; the templates are in bench/peers.hpp):", ""
    ] + table(["container", "what", "role"], rows, ["---"] * 3) + [
        "Roles: `subject` is held to the instruction target against the "
        "`floor` of the same element type, held the same way; `no_temp` is "
        "the floor without `temp`, for the cost of that field; `free_list` "
        "is held to the time target against `vector`. A container whose name "
        "ends in `&` is held by reference: in a heap object reached through "
        "a pointer the compiler cannot see through, so that its fields live "
        "in memory.", "",
        "Instruction counts are exact and repeatable: they are the figures "
        "the instruction ratios and targets are read from. Times carry this "
        "shared machine's noise; they are taken in the "
        f"`{res.timed}` build only and shown as medians with their spread.",
        "",
        "![ns per element against N, medians with min-max bars](scaling.svg)",
        "",
    ]


def ratio_cell(subject, floor, difference_format):
    r = subject / floor
    text = f"{r:.3f} ({subject - floor:+{difference_format}})"
    return text if r <= TARGET else f"**{text}**"


def instruction_pairs(res):
    """(pattern, subject row, floor row) for every case the target covers."""
    return [(p, s, f) for s, f in res.pairs("subject", "floor")
            for p in s["patterns"] if p in f["patterns"]]


def demo_pair(res):
    """The demo's program name and that of its run on the floor."""
    floor = with_role(res.roster, "floor")[0]
    return demo_of(res.programs[res.builds[0]]), demo_program(floor)


def instruction_ratio_section(res):
    """The headline: each subject over its floor, every pattern, every
    build, and the whole demo."""
    rows = []
    for p, s, f in instruction_pairs(res):
        rows.append([f"{p}, `{s['name']}` / `{f['name']}`"] + [
            ratio_cell(res.counts[b][(p, s["name"])].total,
                       res.counts[b][(p, f["name"])].total, ".2f")
            for b in res.builds])
    demo, floor_demo = demo_pair(res)
    rows.append([f"the whole demo / `{floor_demo}`"] + [
        ratio_cell(res.programs[b][demo][0], res.programs[b][floor_demo][0],
                   ",") for b in res.builds])
    return (["## Instructions: Stack / the three-field counted chain", "",
             "Instructions per element (per push and pop pair for the "
             "steady state) of each subject over those of its floor, at "
             f"N={res.n_counted:,}, malloc and free included, and in "
             "brackets the difference per element; the last row is the whole "
             "demo process over the same run on the floor, with the "
             f"difference in instructions. Target: at most {TARGET}; a bold "
             "figure misses it. Where each difference comes from, with the "
             "disassembly: [instructions.md](instructions.md).", ""]
            + table(["case"] + build_header(res.builds), rows))


def where_missed(res, b, p, s, f):
    """Where a missed case's extra instructions go: the difference per
    element in each object (own code, libc, libstdc++...)."""
    a, z = res.counts[b][(p, s)].objects, res.counts[b][(p, f)].objects
    parts = sorted(((a.get(o, 0) - z.get(o, 0), o) for o in set(a) | set(z)),
                   key=lambda d: -abs(d[0]))
    return ", ".join(f"{d:+.2f} in {o}" for d, o in parts if abs(d) >= 0.005)


def instruction_target_section(res):
    rows, misses = [], []
    demo, floor_demo = demo_pair(res)
    for b in res.builds:
        cells = [(res.counts[b][(p, s["name"])].total
                  / res.counts[b][(p, f["name"])].total, p, s["name"],
                  f["name"]) for p, s, f in instruction_pairs(res)]
        worst = max(cells)
        whole = res.programs[b][demo][0] / res.programs[b][floor_demo][0]
        met = max(worst[0], whole) <= TARGET
        rows.append([f"`{b}`", f"{worst[0]:.3f} ({worst[1]}, {worst[2]})",
                     f"{whole:.3f}", "met" if met else "**missed**"])
        for r, p, s, f in cells:
            if r > TARGET:
                extra = (res.counts[b][(p, s)].total
                         - res.counts[b][(p, f)].total)
                misses.append(
                    f"- `{b}`, {p}, `{s}`: {r:.3f}, {r - TARGET:.3f} over "
                    f"the target ({extra:+.2f} instructions per element): "
                    f"{where_missed(res, b, p, s, f)}.")
        if whole > TARGET:
            misses.append(f"- `{b}`, the whole demo: {whole:.3f}, "
                          f"{whole - TARGET:.3f} over the target.")
    lines = ([f"## Target: the default path at most {TARGET} times the "
              "three-field counted chain in instructions", "",
              "Every pattern, by value and held by reference, both element "
              "types, and the whole demo, in every build.", ""]
             + table(["build", "worst case", "whole demo", "target"], rows,
                     ["---", "---:", "---:", "---"]))
    if misses:
        lines += ["Missed, and where the extra instructions are executed "
                  "(per element, by object: the program's own code, or the "
                  "shared library holding the allocator):", ""]
        lines += misses + [""]
    return lines


def temp_section(res):
    """The cost of Stack's temp field: the three-field chain over the
    two-field one."""
    rows = []
    for f, t in res.pairs("floor", "no_temp"):
        for p in f["patterns"]:
            rows.append([f"{p}, `{f['name']}` / `{t['name']}`"] + [
                temp_cell(res.counts[b][(p, f["name"])].total,
                          res.counts[b][(p, t["name"])].total)
                for b in res.builds])
    for f, t in res.pairs("floor", "no_temp")[:1]:
        with_temp, without = demo_program(f), demo_program(t)
        rows.append([f"the whole demo, `{with_temp}` / `{without}`"] + [
            temp_cell(res.programs[b][with_temp][0],
                      res.programs[b][without][0], "+,")
            for b in res.builds])
    return (["## The cost of temp", "",
             "Instructions per element of the chain with Stack's three "
             "fields over those of the same chain without `temp`, at "
             f"N={res.n_counted:,}, and in brackets the difference; the last "
             "row, the demo's whole run on each. Held by "
             "value, the compiler may keep the fields in registers, and "
             "`temp` may cost nothing; held by reference, each write to it is a "
             "store.",
             ""]
            + table(["case"] + build_header(res.builds), rows))


def temp_cell(with_temp, without, difference_format="+.2f"):
    return (f"{with_temp / without:.3f} "
            f"({with_temp - without:{difference_format}})")


def instruction_detail_section(res):
    lines = ["## Instructions per element, every container", "",
             "Counted by `valgrind --tool=callgrind` inside each case's own "
             f"function only, at N={res.n_counted:,}, as the difference "
             "between runs of two fixed iteration counts, so that set-up, "
             "start-up and reporting cancel. Each cell: all instructions "
             "(malloc and free included) / those in the program's own code, "
             "outside the shared libraries (the allocator, the pmr "
             "resources).", ""]
    for p in res.patterns():
        rows = []
        for c in res.containers():
            if (p, c) not in res.counts[res.builds[0]]:
                continue
            rows.append([f"`{c}`"] + [
                f"{res.counts[b][(p, c)].total:.2f} / "
                f"{res.counts[b][(p, c)].own:.2f}" for b in res.builds])
        lines += [f"### {title(p)}", ""]
        lines += table(["container"] + build_header(res.builds), rows)
    return lines


def demo_section(res):
    first = res.programs[res.builds[0]]
    demo = demo_of(first)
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


def heap_section(res):
    rows = [[f"`{p}`"] + [
        f"{res.programs[b][p][1][0]:,} / {res.programs[b][p][1][1]:,}"
        for b in res.builds] for p in res.programs[res.builds[0]]]
    return (["## Peak heap of the demo run", "",
             "Bytes at the peak under `valgrind --tool=massif`: requested / "
             "with the allocator's own overhead.", ""]
            + table(["program"] + build_header(res.builds), rows))


def code_size_section(res):
    first = res.programs[res.builds[0]]
    demo = demo_of(first)
    rows = [[f"`{p}`"] + [
        f"{res.programs[b][p][2]:,} "
        f"({res.programs[b][demo][2] - res.programs[b][p][2]:+,})"
        for b in res.builds] for p in first]
    return (["## Code size", "",
             "Bytes of `.text` in the stripped program (`size -A`); in "
             "brackets, the demo's minus this one's. The C++ runtime is a "
             "shared library and not counted.", ""]
            + table(["program"] + build_header(res.builds), rows))


def compile_time_section(res):
    first = res.compiles[res.builds[0]]
    # The cheapest first: the header-less baseline leads.
    probes = sorted(first, key=lambda p: first[p])
    rows = [[f"`{p}`"] + [fmt_spread(res.compiles[b][p]) for b in res.builds]
            for p in probes]
    return (["## Compile time", "",
             "Milliseconds to compile one translation unit "
             "(bench/compile_probe/): `nothing` includes no header; "
             "`linked_stack` includes only linked_stack.hpp and uses "
             "`Stack<int>`; `forward_list` and `stack` include only that "
             "standard header and use it the same way. Each build's own "
             "compile command, run by hyperfine: median (min–max) of 20 "
             "runs after 3 warm-ups.", ""]
            + table(["translation unit"] + build_header(res.builds), rows))


def time_comparisons(res):
    """(row, reference) pairs whose time ratio the report states."""
    pairs = res.pairs("subject", "floor")
    subject_int = [r for r in with_role(res.roster, "subject")
                   if r["held"] == "value" and r["element"] == "int"]
    if PEER in res.roster:
        pairs += [(s, res.roster[PEER]) for s in subject_int]
    pairs += res.pairs("free_list", "vector")
    pairs += [(r, s) for r in with_role(res.roster, "other")
              if r["name"].startswith("pmr::Stack") for s in subject_int]
    return pairs


def times_section(res):
    ns = res.ns
    widest = max(high / low for _, low, high in ns.values())
    lines = [f"## Times (`{res.timed}`)", "",
             "Nanoseconds per element (per push and pop pair for the steady "
             "state): median and, in brackets, the fastest and the slowest "
             f"of {res.repetitions} repetitions in random interleaving, "
             "pinned to one CPU. A ratio of medians is given only where the "
             "two ranges do not overlap; otherwise the row says the two are "
             "equal within their spread. On this shared machine the slowest "
             f"repetition of a case took up to {widest:.1f} times its "
             "fastest. A dash: a case not run (a monotonic resource releases "
             "nothing before it dies, so a steady run on one would grow "
             "without bound).", ""]
    sizes = res.sizes()
    header = ["container"] + [f"N={n:,}" for n in sizes]
    for p in res.patterns():
        rows = [[f"`{c}`"] + [fmt_spread(ns[(p, c, n)]) if (p, c, n) in ns
                              else "—" for n in sizes]
                for c in res.containers()]
        for a, ref in time_comparisons(res):
            if (p, a["name"], sizes[0]) in ns and (p, ref["name"],
                                                   sizes[0]) in ns:
                rows.append([f"*{a['name']} / {ref['name']}*"] + [
                    timed_ratio(ns[(p, a["name"], n)], ns[(p, ref["name"], n)])
                    for n in sizes])
        lines += [f"### {title(p)}", ""]
        lines += table(header, rows)
    return lines


def time_target_section(res):
    lines = [f"## Target: Stack over the free-list allocator at most "
             f"{TIME_TARGET:g} times std::stack over a vector in time", "",
             f"Read from {title(TIME_TARGET_PATTERN)} (`{TIME_TARGET_PATTERN}`"
             f"), in `{res.timed}`, at every N: the ratio of the medians, and "
             "in brackets the least and the greatest ratio the two spreads "
             "allow (fastest over slowest, slowest over fastest). The other "
             "patterns are shown beside it; they are not part of the "
             "target.", ""]
    for fl, vec in res.pairs("free_list", "vector"):
        rows = []
        for n in res.sizes():
            row = [f"N={n:,}"]
            met = True
            for p in res.patterns():
                a, z = res.ns.get((p, fl["name"], n)), res.ns.get(
                    (p, vec["name"], n))
                if a is None or z is None:
                    row.append("—")
                    continue
                r = a[0] / z[0]
                cell = f"{r:.2f} ({a[1] / z[2]:.2f}–{a[2] / z[1]:.2f})"
                if p == TIME_TARGET_PATTERN:
                    met = r <= TIME_TARGET
                    cell = cell if met else f"**{cell}**"
                row.append(cell)
            over = ns_ratio(res, fl, vec, n) - TIME_TARGET
            row.append("met" if met else f"**missed** by {over:.2f}")
            rows.append(row)
        lines += [f"`{fl['name']}` / `{vec['name']}`:", ""]
        lines += table(["N"] + [f"`{p}`" for p in res.patterns()]
                       + ["target"], rows)
    return lines


def ns_ratio(res, a, z, n):
    return (res.ns[(TIME_TARGET_PATTERN, a["name"], n)][0]
            / res.ns[(TIME_TARGET_PATTERN, z["name"], n)][0])


def peak_section(res):
    sizes = sorted({n for _, _, n in res.peaks})
    low, high = sizes[0], sizes[-1]

    def per_element(p, c):
        if (p, c, high) not in res.peaks:
            return "—"
        rise = res.peaks[(p, c, high)] - res.peaks[(p, c, low)]
        return f"{rise / (high - low):.1f}"

    rows = [[f"`{c}`"] + [f"{res.peaks[('push_destroy', c, n)] / 2**20:.1f}"
                          for n in sizes]
            + [per_element(p, c) for p in res.patterns()]
            for c in res.containers()]
    return (["## Peak memory", "",
             "Maximum resident set size (GNU `time`) of the benchmark "
             f"process running one case alone for one iteration, in "
             f"`{res.timed}`: MiB at each N for push N then destroy, which "
             "includes the process's own few MiB; then bytes per element for "
             f"each pattern, the rise from N={low:,} to N={high:,} over the "
             "elements added.", ""]
            + table(["container"] + [f"N={n:,}" for n in sizes]
                    + [f"B/element, `{p}`" for p in res.patterns()], rows))


def builds_section(res):
    rows = [(f"`{b}`", c["compiler"], f"`{c['flags']}`")
            for b, c in res.contexts.items()]
    return (["## Builds", "",
             "Each a CMake Release build of this tree, made by `bench/run`; "
             "the compiler and flags are read from each benchmark binary's "
             "context (CMake writes them into the build). All add "
             "`-std=c++17 -Wall -Wextra -Wpedantic`.", ""]
            + table(["build", "compiler", "flags"], rows, ["---"] * 3))


def machine_section(res):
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
        ("timed run taken", context.get("date", "")),
        ("processor", f"{cpu}, {context.get('num_cpus')} logical CPUs"
                      f" at {context.get('mhz_per_cpu')} MHz"),
        ("caches", caches),
        ("memory", memory),
        ("system", f"{debian}Linux {platform.release()}, glibc malloc"),
        ("load average at the start", " ".join(
            f"{x:.2f}" for x in context.get("load_avg", []))),
        ("Google Benchmark library", f"Debian's package, built as "
         f"{context.get('library_build_type', 'unknown')} (the timed loop "
         "itself is inline in the benchmark)"),
    ]
    return ["## Machine", ""] + table(["", ""], rows, ["---", "---"])


# --- The chart ---------------------------------------------------------------

# One colour and one marker per series, as many as the roster has rows: more
# than gnuplot's eight default colours.
COLOURS = ["#e6194b", "#3cb44b", "#4363d8", "#f58231", "#911eb4", "#42d4f4",
           "#f032e6", "#9a6324", "#000075", "#808000", "#469990", "#800000",
           "#a9a9a9", "#000000", "#7fbf00", "#c8a000", "#7b68ee", "#c71585",
           "#2f4f4f", "#006400"]
MARKERS = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15]
SPREAD_DECADES = 0.16  # how far apart, in decades of N, the series sit


def write_chart(res, docs):
    """scaling.dat (a block per pattern: N, then median, min, max of each
    container, '?' where a case was not run) and the gnuplot script that
    draws scaling.svg from it."""
    patterns, containers = res.patterns(), res.containers()
    with open(os.path.join(docs, "scaling.dat"), "w") as f:
        for p in patterns:
            f.write(f"# {p}: N, then median, min, max of ns per element for "
                    + ", ".join(containers) + "\n")
            for n in res.sizes():
                f.write(f"{n} " + " ".join(
                    " ".join(f"{x:.4f}" for x in res.ns[(p, c, n)])
                    if (p, c, n) in res.ns else "? ? ?"
                    for c in containers) + "\n")
            f.write("\n\n")
    with open(os.path.join(docs, "scaling.gp"), "w") as f:
        f.write(chart_script(patterns, containers,
                             {(p, c) for p, c, _ in res.timed_cases}))


def chart_script(patterns, containers, timed):
    styles = [f"set linetype {j + 1} lc rgb '{COLOURS[j % len(COLOURS)]}' "
              f"pt {MARKERS[j % len(MARKERS)]} ps 0.7 lw 1.2"
              for j in range(len(containers))]
    width = 1.0 / len(patterns)
    plots = []
    for i, p in enumerate(patterns):
        series = []
        for j, c in enumerate(containers):
            if (p, c) not in timed:
                continue
            # Each series sits a little to the side of N, so that the thin
            # min-max bars do not cover one another or the medians.
            shift = 10 ** (SPREAD_DECADES * (j / max(len(containers) - 1, 1)
                                             - 0.5))
            x = f"($1*{shift:.4f})"
            series.append(f"'scaling.dat' index {i} using {x}:{3 * j + 2}:"
                          f"{3 * j + 3}:{3 * j + 4} with yerrorbars "
                          f"lt {j + 1} lw 0.5 ps 0 notitle")
            series.append(f"'' index {i} using {x}:{3 * j + 2} with "
                          f"linespoints lt {j + 1} notitle")
        plots.append("\n".join([
            f"set origin {i * width:.4f},0.22", f"set size {width:.4f},0.78",
            f"set title '{title(p)}'",
            "plot " + ", \\\n  ".join(series)]))
    key = ", \\\n  ".join(f"2 with linespoints lt {j + 1} title '{c}'"
                          for j, c in enumerate(containers))
    return "\n".join([
        "# Drawn by bench/run from scaling.dat: ns per element against N,",
        "# medians joined by lines, and thin bars from the fastest to the",
        "# slowest repetition; both axes logarithmic.",
        "set terminal svg size 1500,820 dynamic font 'sans,11' noenhanced",
        "set output 'scaling.svg'",
        *styles,
        "set datafile missing '?'",
        "set logscale xy 10",
        "set format x '10^%T'",
        "set xlabel 'N (elements)'",
        "set ylabel 'ns per element'",
        "set xrange [500:2e7]",
        "set grid",
        "unset key",
        "set multiplot",
        *plots,
        "# The key, once for all three: a panel of its own below them, of",
        "# lines drawn outside its range.",
        "set origin 0,0", "set size 1,0.22",
        "unset title", "unset xlabel", "unset ylabel", "unset border",
        "unset tics", "unset grid", "unset logscale",
        "set key center center maxrows 5 width 2 font ',11'",
        "set xrange [0:1]", "set yrange [0:1]",
        "plot " + key,
        "unset multiplot",
        "",
    ])


# --- Main --------------------------------------------------------------------

def main(results, docs, timed, builds):
    res = Results(results, timed, builds)
    lines = intro_section(res)
    for section in (instruction_target_section, time_target_section,
                    instruction_ratio_section, temp_section,
                    instruction_detail_section, demo_section,
                    code_size_section, heap_section, peak_section,
                    compile_time_section, times_section, builds_section,
                    machine_section):
        lines += section(res)
    with open(os.path.join(docs, "benchmarks.md"), "w") as f:
        f.write("\n".join(lines))
    write_chart(res, docs)


if __name__ == "__main__":
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:])
