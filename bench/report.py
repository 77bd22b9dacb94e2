#!/usr/bin/env python3
"""Turns one bench/run's raw results into docs/benchmarks.md, the chart's data
and its gnuplot script.

usage: report.py RESULTS_DIR DOCS_DIR
"""
import glob
import json
import os
import platform
import subprocess
import sys
from datetime import datetime, timezone

PATTERNS = [
    ("push_destroy", "push N, then destroy"),
    ("push_pop", "push N, then pop N"),
    ("steady", "one push and one pop at depth N (per pair)"),
]
CONTAINERS = [
    "Stack<int>",
    "Stack<const char*>",
    "node_chain<int>",
    "forward_list<int>",
    "stack<deque<int>>",
    "stack<vector<int>>",
]
FLOOR = "node_chain<int>"
PEER = "forward_list<int>"
PROGRAMS = [
    ("linked_stack_demo", "the demo, on Stack<T>"),
    ("demo_node_chain", "the same run on a bare node chain"),
    ("demo_forward_list", "the same run on std::forward_list"),
    ("demo_std_stack", "the same run on std::stack over std::deque"),
]
UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def medians(path):
    """{(pattern, container, n): ns per element} from the median aggregates."""
    with open(path) as f:
        data = json.load(f)
    result = {}
    for b in data["benchmarks"]:
        if b.get("aggregate_name") != "median":
            continue
        pattern, container, n = b["run_name"].split("/")
        n = int(n)
        per = 1 if pattern == "steady" else n
        result[(pattern, container, n)] = (
            b["real_time"] * UNIT_NS[b["time_unit"]] / per)
    return data["context"], result


def max_cv(path, containers):
    """The largest coefficient of variation, in %, among the timed cases of
    the given containers."""
    with open(path) as f:
        data = json.load(f)
    return max((100 * b["real_time"] for b in data["benchmarks"]
                if b.get("aggregate_name") == "cv"
                and b["run_name"].split("/")[1] in containers), default=0.0)


def loop_instructions(results):
    """{container: instructions per element} of push-then-destroy, from the
    callgrind runs that counted only inside the benchmark's function."""
    counts = {}
    for path in glob.glob(os.path.join(results, "loop.*.json")):
        with open(path) as f:
            run = json.load(f)["benchmarks"][0]
        _, container, n = run["run_name"].split("/")[:3]
        total = callgrind_total(path[:-len(".json")] + ".callgrind")
        counts[container] = (total / (run["iterations"] * int(n)), int(n),
                             run["iterations"])
    return counts


def callgrind_total(path):
    with open(path) as f:
        for line in f:
            if line.startswith("summary:") or line.startswith("totals:"):
                return int(line.split()[1])
    raise ValueError(f"no totals in {path}")


def massif_peak(path):
    """Peak of (useful heap, heap including allocator overhead), in bytes."""
    best = (0, 0)
    heap = None
    with open(path) as f:
        for line in f:
            if line.startswith("mem_heap_B="):
                heap = int(line.split("=")[1])
            elif line.startswith("mem_heap_extra_B=") and heap is not None:
                total = heap + int(line.split("=")[1])
                if heap > best[0]:
                    best = (heap, total)
    return best


def command_output(args):
    try:
        return subprocess.run(args, capture_output=True, text=True,
                              check=True).stdout
    except (OSError, subprocess.CalledProcessError):
        return ""


def machine(context):
    cpu = "unknown"
    if os.path.exists("/proc/cpuinfo"):
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    memory = ""
    if os.path.exists("/proc/meminfo"):
        with open("/proc/meminfo") as f:
            kib = int(f.readline().split()[1])
            memory = f"{kib / 2**20:.0f} GiB"
    debian = ""
    if os.path.exists("/etc/debian_version"):
        with open("/etc/debian_version") as f:
            debian = "Debian " + f.read().strip()
    compiler = command_output(["g++", "--version"]).splitlines()
    caches = ", ".join(
        f"L{c['level']} {c['type'].lower()} {c['size'] // 1024} KiB"
        for c in context.get("caches", []))
    return [
        ("taken", context.get("date") or
         datetime.now(timezone.utc).strftime("%Y-%m-%d %H:%M UTC")),
        ("processor", f"{cpu}, {context.get('num_cpus')} logical CPUs"
                      f" at {context.get('mhz_per_cpu')} MHz"),
        ("caches", caches),
        ("memory", memory),
        ("system", f"{debian}, Linux {platform.release()}"),
        ("compiler", compiler[0] if compiler else "unknown"),
        ("flags", "CMake Release (-O3 -DNDEBUG), glibc malloc"),
        ("load average", " ".join(f"{x:.2f}" for x in
                                  context.get("load_avg", []))),
    ]


def fmt_ns(x):
    return f"{x:.2f}" if x < 100 else f"{x:.0f}"


def main(results, docs):
    context, ns = medians(os.path.join(results, "stack_bench.json"))
    sizes = sorted({n for (_, _, n) in ns})
    lines = ["# Benchmarks", ""]
    lines += [
        "Made by `bench/run`: Google Benchmark, 10 repetitions in random "
        "interleaving, medians. Times are nanoseconds per element (per "
        "push and pop pair for the steady state). The node chain is the "
        "floor for one allocation per push: a bare chain with a head "
        "pointer and a count, no container around it.",
        "",
        "![ns per element against N](scaling.svg)",
        "",
    ]

    targets = []
    for pattern, title in PATTERNS:
        lines += [f"## {title}", ""]
        lines.append("| container | " + " | ".join(f"N={n:,}" for n in sizes)
                     + " |")
        lines.append("|---|" + "---:|" * len(sizes))
        for c in CONTAINERS:
            cells = [fmt_ns(ns[(pattern, c, n)]) for n in sizes]
            lines.append(f"| {c} | " + " | ".join(cells) + " |")
        for c, ref in [("Stack<int>", FLOOR), ("Stack<int>", PEER),
                       ("Stack<const char*>", FLOOR)]:
            cells = [f"{ns[(pattern, c, n)] / ns[(pattern, ref, n)]:.3f}"
                     for n in sizes]
            lines.append(f"| *{c} / {ref}* | " + " | ".join(cells) + " |")
        lines.append("")

    # Instructions per element: exact where the times carry noise.
    loops = loop_instructions(results)
    if FLOOR in loops:
        n, iterations = loops[FLOOR][1], loops[FLOOR][2]
        lines += [
            "## Instructions per element, push N then destroy",
            "",
            f"Counted by `valgrind --tool=callgrind` inside the benchmark's "
            f"own function only (malloc and free included), N={n:,}, "
            f"{iterations} iterations: exact and repeatable. The times "
            f"of these node-based containers above vary between "
            f"repetitions by up to "
            f"{max_cv(os.path.join(results, 'stack_bench.json'), loops):.0f}%"
            f" (coefficient of variation) on this shared machine, so "
            f"their ratios scatter around 1 in both directions; these "
            f"counts say what the code costs.",
            "",
            "| container | instructions per element | / floor |",
            "|---|---:|---:|",
        ]
        for c in CONTAINERS:
            if c in loops:
                lines.append(f"| {c} | {loops[c][0]:.3f} | "
                             f"{loops[c][0] / loops[FLOOR][0]:.4f} |")
        lines.append("")
        for c in ["Stack<int>", "Stack<const char*>"]:
            if c in loops:
                r = loops[c][0] / loops[FLOOR][0]
                targets.append((f"{c} push-then-destroy instructions / floor",
                                f"{r:.3f}", "≤ 1.05", r <= 1.05))

    # Targets on time per element.
    for c in ["Stack<int>", "Stack<const char*>"]:
        worst = max(ns[("push_destroy", c, n)] / ns[("push_destroy", FLOOR, n)]
                    for n in sizes)
        targets.append((f"{c} push-then-destroy time / floor, worst N",
                        f"{worst:.3f}", "≤ 1.05", worst <= 1.05))
        if 10000 in sizes and 10000000 in sizes:
            flat = (ns[("push_destroy", c, 10000000)]
                    / ns[("push_destroy", c, 10000)])
            targets.append((f"{c} push-then-destroy, N=10M / N=10k",
                            f"{flat:.3f}", "≤ 1.5", flat <= 1.5))

    # Whole-program counts.
    instructions = {p: callgrind_total(os.path.join(results,
                                                    p + ".callgrind"))
                    for p, _ in PROGRAMS}
    heap = {p: massif_peak(os.path.join(results, p + ".massif"))
            for p, _ in PROGRAMS}
    demo = "linked_stack_demo"
    lines += [
        "## The whole demo run",
        "",
        "Instructions executed by the whole process under "
        "`valgrind --tool=callgrind` (start-up and exit included; the count "
        "is repeatable), and peak heap under `valgrind --tool=massif` "
        "(useful bytes requested; with the allocator's own overhead beside "
        "it).",
        "",
        "| program | instructions | demo / this | peak heap, bytes | "
        "with overhead |",
        "|---|---:|---:|---:|---:|",
    ]
    for p, title in PROGRAMS:
        lines.append(
            f"| `{p}`: {title} | {instructions[p]:,} | "
            f"{instructions[demo] / instructions[p]:.3f} | "
            f"{heap[p][0]:,} | {heap[p][1]:,} |")
    lines.append("")
    for p, limit in [("demo_node_chain", 1.01), ("demo_forward_list", 1.01)]:
        r = instructions[demo] / instructions[p]
        targets.append((f"demo instructions / {p}", f"{r:.3f}",
                        f"≤ {limit}", r <= limit))
    r = heap[demo][0] / heap["demo_forward_list"][0]
    targets.append(("demo peak heap / demo_forward_list", f"{r:.3f}",
                    "within 1%", abs(r - 1) <= 0.01))

    lines += ["## Targets", "", "| measure | value | target | met |",
              "|---|---:|---|---|"]
    for name, value, target, met in targets:
        lines.append(f"| {name} | {value} | {target} | "
                     f"{'yes' if met else '**no**'} |")
    lines += ["", "## Machine", "", "| | |", "|---|---|"]
    for k, v in machine(context):
        lines.append(f"| {k} | {v} |")
    lines.append("")

    with open(os.path.join(docs, "benchmarks.md"), "w") as f:
        f.write("\n".join(lines))

    # Chart data: one block per pattern, a column per container.
    with open(os.path.join(docs, "scaling.dat"), "w") as f:
        for pattern, _ in PATTERNS:
            f.write(f"# {pattern}: N, then ns per element for "
                    + ", ".join(CONTAINERS) + "\n")
            for n in sizes:
                f.write(f"{n} " + " ".join(
                    f"{ns[(pattern, c, n)]:.4f}" for c in CONTAINERS) + "\n")
            f.write("\n\n")
    plots = []
    for i, (pattern, title) in enumerate(PATTERNS):
        series = ", ".join(
            f"'scaling.dat' index {i} using 1:{j + 2} with linespoints "
            f"title '{c}'" for j, c in enumerate(CONTAINERS))
        plots.append(f"set title '{title}'\nplot {series}")
    script = "\n".join([
        "# Drawn by bench/run from scaling.dat: ns per element against N.",
        "set terminal svg size 1500,500 dynamic font 'sans,11' noenhanced",
        "set output 'scaling.svg'",
        "set logscale x 10",
        "set format x '10^%T'",
        "set xlabel 'N (elements)'",
        "set ylabel 'ns per element'",
        "set yrange [0:*]",
        "set key right center",
        "set xrange [500:2e7]",
        "set grid",
        "set multiplot layout 1,3",
        *plots,
        "unset multiplot",
        "",
    ])
    with open(os.path.join(docs, "scaling.gp"), "w") as f:
        f.write(script)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
