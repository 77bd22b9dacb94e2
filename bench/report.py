#!/usr/bin/env python3
"""Turns one bench/run's raw results into docs/benchmarks.md, the chart's data
and its gnuplot script.

usage: report.py RESULTS_DIR DOCS_DIR TIMED_BUILD BUILD...

The cases come from each build's own listing (cases.txt, written by
`stack_bench --benchmark_list_tests`), the demo programs from the build's
demo_programs.txt, and each build's compiler and flags from its benchmark
context.
"""
import glob
import json
import os
import platform
import re
import statistics
import subprocess
import sys

SUBJECT = "Stack"  # the container measured
FLOOR = "counted_chain"  # the fair floor: a bare chain keeping a count
PEER = "forward_list"  # the standard container of the same pattern
TARGET = 1.01  # Stack / floor, in instructions, at most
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


def callgrind_total(path):
    with open(path) as f:
        for line in f:
            if line.startswith("totals:") or line.startswith("summary:"):
                return int(line.split()[1])
    raise ValueError(f"no totals in {path}")


def own_code(path, executable):
    """Instructions executed in the program's own code (not in the shared
    libraries: the allocator, the runtime), by callgrind_annotate."""
    text = subprocess.run(
        ["callgrind_annotate", "--inclusive=no", "--threshold=100", path],
        capture_output=True, text=True, check=True).stdout
    total = 0
    for line in text.splitlines():
        m = re.match(r"\s*([\d,]+) \(.*\)\s+.*\[(.*)\]$", line)
        if m and os.path.realpath(m.group(2)) == os.path.realpath(executable):
            total += int(m.group(1).replace(",", ""))
    return total


def counted_cases(build_dir):
    """{(pattern, container): (instructions, own-code instructions) per
    element}, each the difference between two fixed-iteration runs."""
    runs = {}
    for path in glob.glob(os.path.join(build_dir, "count", "*.json")):
        data = read_json(path)
        run = data["benchmarks"][0]
        pattern, container, _ = split_case(run["run_name"])
        callgrind = path[:-len(".json")] + ".callgrind"
        runs.setdefault((pattern, container), []).append(
            (run["iterations"], run["elements_per_iteration"],
             callgrind_total(callgrind),
             own_code(callgrind, data["context"]["executable"])))
    counts = {}
    for key, pair in runs.items():
        (k1, per, total1, own1), (k2, _, total2, own2) = sorted(pair)
        elements = (k2 - k1) * per
        counts[key] = ((total2 - total1) / elements, (own2 - own1) / elements)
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


def floor_of(container):
    return f"{FLOOR}<{family(container)[1]}>"


def subjects(containers):
    return [c for c in containers if family(c)[0] == SUBJECT]


# --- Report sections ---------------------------------------------------------

def intro_section(timed):
    return [
        "# Benchmarks", "",
        "Made by `bench/run`; every figure below comes from that one run. "
        "Containers (bench/peers.hpp): `Stack<T>`, this project's; "
        f"`{FLOOR}<T>`, a bare chain of nodes with a head pointer and an "
        "element count, the fair floor for one allocation per push with a "
        "constant-time size; `bare_chain<T>`, the same without the count; "
        "`std::forward_list`; `std::stack` over `std::deque` and over "
        "`std::vector`. Each floor holds the same element type as the "
        "`Stack` it is set beside.", "",
        "Instruction counts are exact and repeatable: they are the figures "
        "the ratios and targets are read from. Times carry this shared "
        f"machine's noise; they are taken in the `{timed}` build only and "
        "shown as medians with their spread.", "",
        "![ns per element against N, medians with min-max bars](scaling.svg)",
        "",
    ]


def builds_section(contexts):
    rows = [(f"`{b}`", c["compiler"], f"`{c['flags']}`")
            for b, c in contexts.items()]
    return (["## Builds", "",
             "Each a CMake Release build of this tree, made by `bench/run`; "
             "the compiler and flags are read from each benchmark binary's "
             "context (CMake writes them into the build). All add "
             "`-std=c++17 -Wall -Wextra -Wpedantic`.", ""]
            + table(["build", "compiler", "flags"], rows, ["---"] * 3))


def instruction_ratio_section(counts, programs, builds, cases, n):
    """The headline: Stack over the counted chain, every pattern, every
    build, and the whole demo."""
    rows = []
    for c in subjects(ordered(c for _, c, _ in cases)):
        for p in ordered(p for p, _, _ in cases):
            rows.append([f"{p}, `{c}`"] + [
                ratio_cell(counts[b][(p, c)][0],
                           counts[b][(p, floor_of(c))][0], ".2f")
                for b in builds])
    floor_demo = f"demo_{FLOOR}"
    rows.append([f"the whole demo / `{floor_demo}`"] + [
        ratio_cell(programs[b][demo_of(programs[b])][0],
                   programs[b][floor_demo][0], ",") for b in builds])
    return ([f"## Instructions: Stack / {FLOOR}", "",
             "Instructions per element (per push and pop pair for the "
             "steady state) of `Stack` over those of the counted chain with "
             f"the same element type, at N={n:,}, malloc and free included, "
             "and in brackets the difference per element; the last row is "
             "the whole demo process over the same run on the counted chain, "
             "with the difference in instructions. Target: at most "
             f"{TARGET}; a bold figure misses it. Where each difference comes "
             "from, with the disassembly: [instructions.md](instructions.md).",
             ""]
            + table(["case"] + [f"`{b}`" for b in builds], rows))


def ratio_cell(subject, floor, difference_format):
    r = subject / floor
    text = f"{r:.3f} ({subject - floor:+{difference_format}})"
    return text if r <= TARGET else f"**{text}**"


def instruction_detail_section(counts, builds, cases, n):
    lines = ["## Instructions per element, every container", "",
             "Counted by `valgrind --tool=callgrind` inside each case's own "
             f"function only, at N={n:,}, as the difference between runs of "
             "two fixed iteration counts, so that set-up, start-up and "
             "reporting cancel. Each cell: all instructions (malloc and free "
             "included) / those in the program's own code, outside the "
             "shared libraries (the allocator).", ""]
    for p in ordered(p for p, _, _ in cases):
        rows = [[f"`{c}`"] + [
            f"{counts[b][(p, c)][0]:.2f} / {counts[b][(p, c)][1]:.2f}"
            for b in builds] for c in ordered(c for _, c, _ in cases)]
        lines += [f"### {PATTERN_TITLES.get(p, p)}", ""]
        lines += table(["container"] + [f"`{b}`" for b in builds], rows)
    return lines


def demo_section(programs, builds):
    demo = demo_of(programs[builds[0]])
    rows = []
    for p in programs[builds[0]]:
        rows.append([f"`{p}`"] + [
            f"{programs[b][p][0]:,} ({programs[b][demo][0] / programs[b][p][0]:.3f})"
            for b in builds])
    return (["## The whole demo run", "",
             "Instructions executed by the whole process under "
             "`valgrind --tool=callgrind` (start-up and exit included; "
             "repeatable), with the demo's count over this one in "
             "brackets. `demo_*` is main.cpp itself compiled with the peer "
             "in place of `Stack`.", ""]
            + table(["program"] + [f"`{b}`" for b in builds], rows))


def heap_section(programs, builds):
    rows = [[f"`{p}`"] + [f"{programs[b][p][1][0]:,} / {programs[b][p][1][1]:,}"
                          for b in builds] for p in programs[builds[0]]]
    return (["## Peak heap of the demo run", "",
             "Bytes at the peak under `valgrind --tool=massif`: requested / "
             "with the allocator's own overhead.", ""]
            + table(["program"] + [f"`{b}`" for b in builds], rows))


def code_size_section(programs, builds):
    demo = demo_of(programs[builds[0]])
    rows = [[f"`{p}`"] + [
        f"{programs[b][p][2]:,} ({programs[b][demo][2] - programs[b][p][2]:+,})"
        for b in builds] for p in programs[builds[0]]]
    return (["## Code size", "",
             "Bytes of `.text` in the stripped program (`size -A`); in "
             "brackets, the demo's minus this one's. The C++ runtime is a "
             "shared library and not counted.", ""]
            + table(["program"] + [f"`{b}`" for b in builds], rows))


def compile_time_section(compiles, builds):
    # The cheapest first: the header-less baseline leads.
    probes = sorted(compiles[builds[0]], key=lambda p: compiles[builds[0]][p])
    rows = [[f"`{p}`"] + [fmt_spread(compiles[b][p]) for b in builds]
            for p in probes]
    return (["## Compile time", "",
             "Milliseconds to compile one translation unit "
             "(bench/compile_probe/): `nothing` includes no header; "
             "`linked_stack` includes only linked_stack.hpp and uses "
             "`Stack<int>`; `forward_list` and `stack` include only that "
             "standard header and use it the same way. Each build's own "
             "compile command, run by hyperfine: median (min–max) of 20 "
             "runs after 3 warm-ups.", ""]
            + table(["translation unit"] + [f"`{b}`" for b in builds], rows))


def times_section(ns, repetitions, cases, timed):
    widest = max(high / low for _, low, high in ns.values())
    lines = [f"## Times (`{timed}`)", "",
             "Nanoseconds per element (per push and pop pair for the steady "
             "state): median and, in brackets, the fastest and the slowest "
             f"of {repetitions} repetitions in random interleaving, pinned to "
             "one CPU. A ratio of medians is given only where the two ranges "
             "do not overlap; otherwise the row says the two are equal within "
             "their spread. On this shared machine the slowest repetition of "
             f"a case took up to {widest:.1f} times its fastest, so the "
             "instruction counts above, not these times, are what tells the "
             "node-based containers apart.", ""]
    containers = ordered(c for _, c, _ in cases)
    sizes = ordered(n for _, _, n in cases)
    header = ["container"] + [f"N={n:,}" for n in sizes]
    for p in ordered(p for p, _, _ in cases):
        rows = [[f"`{c}`"] + [fmt_spread(ns[(p, c, n)]) for n in sizes]
                for c in containers]
        for c in subjects(containers):
            for ref in (floor_of(c), f"{PEER}<{family(c)[1]}>"):
                if ref in containers:
                    rows.append([f"*{c} / {ref}*"] + [
                        timed_ratio(ns[(p, c, n)], ns[(p, ref, n)])
                        for n in sizes])
        lines += [f"### {PATTERN_TITLES.get(p, p)}", ""]
        lines += table(header, rows)
    return lines


def targets_section(counts, programs, builds, cases):
    stacks = subjects(ordered(c for _, c, _ in cases))
    rows = []
    for b in builds:
        worst, case = max(
            (counts[b][(p, c)][0] / counts[b][(p, floor_of(c))][0],
             f"{p}, {c}") for (p, c) in counts[b] if c in stacks)
        demo = (programs[b][demo_of(programs[b])][0]
                / programs[b][f"demo_{FLOOR}"][0])
        met = "yes" if max(worst, demo) <= TARGET else "**no**"
        rows.append([f"`{b}`", f"{worst:.3f} ({case})", f"{demo:.3f}", met])
    return ([f"## Target: Stack at most {TARGET} times {FLOOR} in "
             "instructions", ""]
            + table(["build", "worst case", "whole demo", "met"], rows,
                    ["---", "---:", "---:", "---"]))


def machine_section(context):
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

def write_chart(ns, cases, docs):
    """scaling.dat (a block per pattern: N, then median, min, max of each
    container) and the gnuplot script that draws scaling.svg from it."""
    patterns = ordered(p for p, _, _ in cases)
    containers = ordered(c for _, c, _ in cases)
    sizes = ordered(n for _, _, n in cases)
    with open(os.path.join(docs, "scaling.dat"), "w") as f:
        for p in patterns:
            f.write(f"# {p}: N, then median, min, max of ns per element for "
                    + ", ".join(containers) + "\n")
            for n in sizes:
                f.write(f"{n} " + " ".join(
                    " ".join(f"{x:.4f}" for x in ns[(p, c, n)])
                    for c in containers) + "\n")
            f.write("\n\n")
    with open(os.path.join(docs, "scaling.gp"), "w") as f:
        f.write(chart_script(patterns, containers))


def chart_script(patterns, containers):
    plots = []
    for i, p in enumerate(patterns):
        series = ", ".join(
            f"'scaling.dat' index {i} using 1:{3 * j + 2}:{3 * j + 3}:"
            f"{3 * j + 4} with yerrorlines title '{c}'"
            for j, c in enumerate(containers))
        plots.append(f"set title '{PATTERN_TITLES.get(p, p)}'\nplot {series}")
    return "\n".join([
        "# Drawn by bench/run from scaling.dat: ns per element against N,",
        "# medians with bars from the fastest to the slowest repetition.",
        "set terminal svg size 1500,640 dynamic font 'sans,11' noenhanced",
        "set output 'scaling.svg'",
        "set logscale x 10",
        "set format x '10^%T'",
        "set xlabel 'N (elements)'",
        "set ylabel 'ns per element'",
        "set yrange [0:*]",
        "set key below maxcols 3 font ',9'",
        "set xrange [500:2e7]",
        "set grid",
        f"set multiplot layout 1,{len(patterns)}",
        *plots,
        "unset multiplot",
        "",
    ])


# --- Main --------------------------------------------------------------------

def main(results, docs, timed, builds):
    dirs = {b: os.path.join(results, b) for b in builds}
    cases = listed_cases(dirs[timed])
    counts = {b: counted_cases(d) for b, d in dirs.items()}
    n_counted = counted_depth(dirs[builds[0]])
    programs = {b: program_figures(d) for b, d in dirs.items()}
    compiles = {b: compile_times(d) for b, d in dirs.items()}
    contexts = {b: build_context(d) for b, d in dirs.items()}
    ns, repetitions, context = timed_cases(
        os.path.join(dirs[timed], "times.json"))
    # Extra flags to bench/run may have left some cases untimed.
    timed_cases_listed = [k for k in cases if k in ns]

    lines = intro_section(timed)
    lines += instruction_ratio_section(counts, programs, builds, cases,
                                       n_counted)
    lines += targets_section(counts, programs, builds, cases)
    lines += instruction_detail_section(counts, builds, cases, n_counted)
    lines += demo_section(programs, builds)
    lines += code_size_section(programs, builds)
    lines += heap_section(programs, builds)
    lines += compile_time_section(compiles, builds)
    lines += times_section(ns, repetitions, timed_cases_listed, timed)
    lines += builds_section(contexts)
    lines += machine_section(context)
    with open(os.path.join(docs, "benchmarks.md"), "w") as f:
        f.write("\n".join(lines))
    write_chart(ns, timed_cases_listed, docs)


if __name__ == "__main__":
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:])
