#!/usr/bin/env python3
# SPDX-License-Identifier: BSL-1.0
"""Counts, with callgrind, the instructions the demo and loop.cpp execute in
every build below, with the header as it is (plain `inline` members) and
with the members that g++ would leave as calls in run-once code forced
inline (always_inline): every one, one at a time, and all but one. Prints
one Markdown table of instructions per program and one of the programs'
code size. Forcing breaks callers with a narrower target attribute, so it
is measured here, not shipped.

usage: bench/inline_probe/measure.py [WORK_DIR]   (new or empty; default: a
       temporary one). Takes about two minutes with four jobs.
Needs g++, clang++, g++-multilib, valgrind and size on the PATH.
"""
import concurrent.futures
import itertools
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parents[2]
PROBE = pathlib.Path(__file__).resolve().parent
JOBS = 4  # a shared machine

# The members measured, each as the declaration's text after `inline`.
MEMBERS = {
    "emplace": "LINKED_STACK_CONSTEXPR T& emplace(",
    "push": "LINKED_STACK_CONSTEXPR void push(",  # both overloads
    "pop": "LINKED_STACK_CONSTEXPR void pop()",
    "clear": "LINKED_STACK_CONSTEXPR void clear()",
    "~Stack": "LINKED_STACK_CONSTEXPR ~Stack()",
}

BUILDS = [
    ("g++ -O2", ["g++", "-O2"]),
    ("g++ -O3", ["g++", "-O3"]),
    ("clang++ -O2", ["clang++", "-O2"]),
    ("clang++ -O3", ["clang++", "-O3"]),
    ("g++ -O2 -m32", ["g++", "-O2", "-m32"]),
    ("g++ -O3 -m32", ["g++", "-O3", "-m32"]),
    ("clang++ -O2 -m32", ["clang++", "-O2", "-m32"]),
    ("clang++ -O3 -m32", ["clang++", "-O3", "-m32"]),
    ("g++ -O0", ["g++", "-O0"]),
    ("clang++ -O0", ["clang++", "-O0"]),
]

# Program name -> (source, arguments). "loop none" is loop's start-up alone.
RUNS = {
    "demo": ("main.cpp", []),
    "loop local": ("loop.cpp", ["local"]),
    "loop escaped": ("loop.cpp", ["escaped"]),
    "loop none": ("loop.cpp", ["none"]),
}


def variants():
    """Variant name -> the members forced inline."""
    names = list(MEMBERS)
    table = {"as is": [], "all forced": names}
    table.update({f"forced {m}": [m] for m in names})
    table.update({f"only {m} plain": [n for n in names if n != m]
                  for m in names})
    return table


def write_header(folder, forced_members):
    text = (ROOT / "linked_stack.hpp").read_text()
    for member in forced_members:
        plain = "  " + MEMBERS[member]
        expected = 2 if member == "push" else 1
        if text.count(plain) != expected:
            sys.exit(f"the header no longer declares {member} as expected")
        text = text.replace(
            plain, "  __attribute__((always_inline)) " + MEMBERS[member])
    folder.mkdir(parents=True)
    (folder / "linked_stack.hpp").write_text(text)
    shutil.copy(ROOT / "linked_stack_config.hpp", folder)
    # Sources beside the header, so that "linked_stack.hpp" finds this copy.
    shutil.copy(ROOT / "main.cpp", folder)
    shutil.copy(PROBE / "loop.cpp", folder)


def compile_program(folder, build, source):
    exe = folder / f"{source[:-4]}-{build[0].replace(' ', '_')}"
    command = build[1] + ["-std=c++17", "-I", str(folder), str(folder / source),
                          "-o", str(exe)]
    subprocess.run(command, check=True)
    return exe


def count_instructions(exe, args):
    run = subprocess.run(
        ["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null",
         str(exe)] + args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
        text=True, errors="replace")  # the demo writes EUC-KR
    match = re.search(r"Collected : (\d+)", run.stderr)
    if not match:
        sys.exit(f"callgrind gave no count for {exe}:\n{run.stderr}")
    return int(match.group(1))


def text_size(exe):
    out = subprocess.run(["size", str(exe)], capture_output=True, text=True,
                         check=True).stdout
    return int(out.splitlines()[1].split()[0])


def measure_one(work, variant, forced, build):
    folder = work / re.sub(r"\W+", "_", variant) / re.sub(r"\W+", "_", build[0])
    write_header(folder, forced)
    exes = {src: compile_program(folder, build, src) for src in ("main.cpp",
                                                                 "loop.cpp")}
    counts = {run: count_instructions(exes[src], args)
              for run, (src, args) in RUNS.items()}
    sizes = {src: text_size(exe) for src, exe in exes.items()}
    return (variant, build[0]), counts, sizes


def measure_all(work):
    jobs = [(v, p, b) for (v, p), b in itertools.product(variants().items(),
                                                          BUILDS)]
    with concurrent.futures.ThreadPoolExecutor(JOBS) as pool:
        done = pool.map(lambda job: measure_one(work, *job), jobs)
        return {key: (counts, sizes) for key, counts, sizes in done}


def print_table(title, value):
    """value(variant, build) -> int; rows after the first show the change."""
    builds = [name for name, _ in BUILDS]
    print(f"\n### {title}\n")
    print("| variant | " + " | ".join(builds) + " |")
    print("|---|" + "---:|" * len(builds))
    for variant in variants():
        if variant == "as is":
            cells = [f"{value(variant, b):,}" for b in builds]
        else:
            cells = [f"{value(variant, b) - value('as is', b):+,}"
                     for b in builds]
        print(f"| {variant} | " + " | ".join(cells) + " |")


def print_report(results):
    print("Rows below 'as is' give the change from it. Changes of a few "
          "hundred instructions are the dynamic loader's work, as 'loop none' "
          "(start-up alone) shows.")
    for run in RUNS:
        print_table(f"instructions (callgrind): {run}",
                    lambda v, b, run=run: results[(v, b)][0][run])
    for src in ("main.cpp", "loop.cpp"):
        print_table(f"code size (bytes, size's text column): {src}",
                    lambda v, b, src=src: results[(v, b)][1][src])


def main():
    work = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else
                        tempfile.mkdtemp(prefix="inline_probe."))
    if work.exists() and any(work.iterdir()):
        sys.exit(f"{work} is not empty: give a new or empty folder")
    print_report(measure_all(work))


if __name__ == "__main__":
    main()
