#!/usr/bin/env python3
# SPDX-License-Identifier: BSL-1.0
"""Turns the newest runs of bench/run on one tree into docs/benchmarks.md,
the charts' data and their gnuplot scripts, and the README's figures.

usage: report.py RESULTS_DIR DOCS_DIR [README]
       report.py --check README BENCHMARKS_MD

The second form only compares: it fails if a figure of the README differs
from the copy in BENCHMARKS_MD (docs/benchmarks.md).

RESULTS_DIR holds one directory per run (bench/run's build/bench-results);
the newest finished run and the one before it of the same tree are read.
What was measured and how is in each run's run.json; the cases, the roster
and the demo programs come from each build's own listings. The reading is
in reporting/measurements.py, the targets in reporting/targets.py, the
sections in reporting/sections.py, the charts in reporting/charts.py and
the README's figures in reporting/readme.py.
"""
import os
import sys

from reporting import readme
from reporting.charts import write_charts
from reporting.measurements import Results
from reporting.sections import SECTIONS
from reporting.targets import all_targets


def write_report(res, targets, docs):
    lines = []
    for section in SECTIONS:
        lines += section(res, targets)
    with open(os.path.join(docs, "benchmarks.md"), "w") as f:
        f.write("\n".join(lines))


def print_verdicts(targets):
    for t in targets:
        print(f"target {t.name}: {t.verdict()}")


def main(results, docs, readme_path=None):
    res = Results(results)
    targets = all_targets(res)
    write_report(res, targets, docs)
    write_charts(res, docs)
    if readme_path:
        readme.rewrite(readme_path, res)
    print_verdicts(targets)


def check(readme_path, benchmarks):
    problems = readme.check(readme_path, benchmarks)
    for p in problems:
        print(p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--check":
        sys.exit(check(sys.argv[2], sys.argv[3]))
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    main(*sys.argv[1:])
