# SPDX-License-Identifier: BSL-1.0
"""The charts' data and their gnuplot scripts: scaling (ns per element
against N) and latency (ns per batch at each quantile). Every script starts
with the licence line, as every source file does."""
import os

from .markdown import fmt_n, title
from .measurements import spread

# The licence line of the gnuplot scripts written; not this file's own.
# REUSE-IgnoreStart
SPDX = "# SPDX-License-Identifier: BSL-1.0"
# REUSE-IgnoreEnd
# One colour and one marker per series, as many as the roster has rows: more
# than gnuplot's eight default colours.
COLOURS = ["#e6194b", "#3cb44b", "#4363d8", "#f58231", "#911eb4", "#42d4f4",
           "#f032e6", "#9a6324", "#000075", "#808000", "#469990", "#800000",
           "#a9a9a9", "#000000", "#7fbf00", "#c8a000", "#7b68ee", "#c71585",
           "#2f4f4f", "#006400"]
MARKERS = list(range(1, 16))
SPREAD_DECADES = 0.16  # how far apart, in decades of N, the series sit
QUANTILES = [("p50", "p50"), ("p99", "p99"), ("p99.9", "p999"),
             ("max", "max")]


def line_styles(count):
    return [f"set linetype {j + 1} lc rgb '{COLOURS[j % len(COLOURS)]}' "
            f"pt {MARKERS[j % len(MARKERS)]} ps 0.7 lw 1.2"
            for j in range(count)]


def shifted(j, count, decades):
    """x of series j of count: a little to the side, so that the thin
    min-max bars do not cover one another or the medians."""
    return 10 ** (decades * (j / max(count - 1, 1) - 0.5))


def median_series(datafile, index, j, x):
    """Series j of a block: its thin min-max bars, then its medians joined,
    in the data files' layout (x, then median, min, max per series)."""
    return [f"'{datafile}' index {index} using {x}:{3 * j + 2}:"
            f"{3 * j + 3}:{3 * j + 4} with yerrorbars "
            f"lt {j + 1} lw 0.5 ps 0 notitle",
            f"'' index {index} using {x}:{3 * j + 2} with "
            f"linespoints lt {j + 1} notitle"]


def panel(i, width, heading, series):
    """Panel i of a row of panels above the key, titled heading."""
    return "\n".join([
        f"set origin {i * width:.4f},0.22", f"set size {width:.4f},0.78",
        f"set title '{heading}'", "plot " + ", \\\n  ".join(series)])


def key_panel(names, rows):
    key = ", \\\n  ".join(f"2 with linespoints lt {j + 1} title '{c}'"
                          for j, c in enumerate(names))
    return [
        "# The key, once for every panel: a panel of its own below them, of",
        "# lines drawn outside its range.",
        "set origin 0,0", "set size 1,0.22",
        "unset title", "unset xlabel", "unset ylabel", "unset border",
        "unset tics", "unset grid", "unset logscale",
        f"set key center center maxrows {rows} width 2 font ',11'",
        "set xrange [0:1]", "set yrange [0:1]",
        "plot " + key,
        "unset multiplot", "",
    ]


def write_scaling(res, docs):
    """scaling.dat (a block per pattern: N, then median, min, max of each
    timed container, '?' where a case was not run) and scaling.gp."""
    patterns, containers = res.patterns(), res.timed_containers()
    sizes = res.sizes()
    with open(os.path.join(docs, "scaling.dat"), "w") as f:
        for p in patterns:
            f.write(f"# {p}: N, then median, min, max of ns per element for "
                    + ", ".join(containers) + "\n")
            for n in sizes:
                f.write(f"{n} " + " ".join(
                    " ".join(f"{x:.4f}" for x in spread(s))
                    if (s := res.samples((p, c, n))) else "? ? ?"
                    for c in containers) + "\n")
            f.write("\n\n")
    width = 1.0 / len(patterns)
    plots = []
    for i, p in enumerate(patterns):
        series = []
        for j, c in enumerate(containers):
            if not any(res.samples((p, c, n)) for n in sizes):
                continue
            x = f"($1*{shifted(j, len(containers), SPREAD_DECADES):.4f})"
            series += median_series("scaling.dat", i, j, x)
        plots.append(panel(i, width, title(p), series))
    with open(os.path.join(docs, "scaling.gp"), "w") as f:
        f.write("\n".join([
            SPDX,
            "# Drawn by bench/run from scaling.dat: ns per element against N,",
            "# medians joined by lines, and thin bars from the fastest to the",
            "# slowest round; both axes logarithmic.",
            "set terminal svg size 1500,820 dynamic font 'sans,11' noenhanced",
            "set output 'scaling.svg'", *line_styles(len(containers)),
            "set datafile missing '?'", "set logscale xy 10",
            "set format x '10^%T'", "set xlabel 'N (elements)'",
            "set ylabel 'ns per element'", "set xrange [500:2e7]",
            "set grid", "unset key", "set multiplot", *plots,
            *key_panel(containers, 4)]))


def write_latency(res, docs):
    """latency.dat (a block per N: the quantile's place, then median, min,
    max of each container's ns per batch) and latency.gp."""
    containers = list(dict.fromkeys(c for r in res.latency.values()
                                    for c, _ in r))
    sizes = sorted({n for r in res.latency.values() for _, n in r})
    with open(os.path.join(docs, "latency.dat"), "w") as f:
        for n in sizes:
            f.write(f"# N={n}: quantile, then median, min, max of ns per "
                    "batch for " + ", ".join(containers) + "\n")
            for q, (_, key) in enumerate(QUANTILES):
                f.write(f"{q + 1} " + " ".join(
                    " ".join(f"{x}" for x in spread(
                        [r[(c, n)][key] for r in res.latency.values()
                         if (c, n) in r]))
                    for c in containers) + "\n")
            f.write("\n\n")
    width = 1.0 / len(sizes)
    tics = ", ".join(f"'{label}' {q + 1}"
                     for q, (label, _) in enumerate(QUANTILES))
    plots = []
    for i, n in enumerate(sizes):
        series = []
        for j, c in enumerate(containers):
            x = f"($1+{0.3 * (j / max(len(containers) - 1, 1) - 0.5):.3f})"
            series += median_series("latency.dat", i, j, x)
        plots.append(panel(i, width,
                           f"push latency per batch of 8, N = {fmt_n(n)}",
                           series))
    with open(os.path.join(docs, "latency.gp"), "w") as f:
        f.write("\n".join([
            SPDX,
            "# Drawn by bench/run from latency.dat: ns per batch of 8 pushes",
            "# at each quantile, medians over the rounds joined by lines, thin",
            "# bars from the least to the greatest; y logarithmic.",
            "set terminal svg size 1200,700 dynamic font 'sans,11' noenhanced",
            "set output 'latency.svg'", *line_styles(len(containers)),
            "set logscale y 10", f"set xtics ({tics})",
            "set xrange [0.5:4.5]", "set ylabel 'ns per batch'",
            "set format y '10^%T'", "set grid", "unset key", "set multiplot",
            *plots, *key_panel(containers, 2)]))


def write_charts(res, docs):
    write_scaling(res, docs)
    write_latency(res, docs)
