# SPDX-License-Identifier: BSL-1.0
"""Writes docs/coverage.md: the headers' line and branch coverage from the
gcov data the tests left in a --coverage build, and every line no test
reaches with its reason from the reasons file. Fails if an unreached line
has no reason, or if a reason names a line that is gone or now reached.

usage: report.py --gcovr GCOVR --source DIR --build DIR --reasons FILE
                 --output FILE
"""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile

# The headers measured: every linked_stack*.hpp at the top of the tree.
HEADERS = r"linked_stack[^/]*\.hpp"


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for name in ("gcovr", "source", "build", "reasons", "output"):
        parser.add_argument("--" + name, required=True)
    return parser.parse_args()


def search_paths(build):
    """The build's own targets, without CMake's compiler probe (which has
    gcov notes but no data)."""
    probe = os.path.join(build, "CMakeFiles", "")
    return [os.path.join(build, entry) for entry in sorted(os.listdir(build))
            if os.path.isdir(os.path.join(build, entry))
            and entry != "CMakeFiles"] + [
                os.path.join(probe, entry) for entry in sorted(os.listdir(probe))
                if entry.endswith(".dir")]


def gcovr_json(args):
    """gcovr's JSON report of the headers, as a dict."""
    source = os.path.realpath(args.source)
    with tempfile.TemporaryDirectory() as scratch:
        out = os.path.join(scratch, "coverage.json")
        subprocess.run(
            [args.gcovr, "--root", source, "--object-directory", args.build,
             "--filter", re.escape(source + "/") + HEADERS + "$",
             "--exclude-throw-branches", "--exclude-unreachable-branches",
             # Compiled to be read, never run: they would count as unreached.
             "--exclude-directories", ".*/target_attribute(/.*)?$",
             "--json", out] + search_paths(args.build),
            check=True)
        with open(out, encoding="utf-8") as f:
            return json.load(f)


def measured(report, source):
    """{header: {line number: (reached, branches, branches taken)}}, where a
    line is reached if any instantiation in any program ran it."""
    headers = {}
    for entry in report["files"]:
        lines = {}
        for line in entry["lines"]:
            if line.get("gcovr/noncode"):
                continue
            branches = line.get("branches", [])
            lines[line["line_number"]] = (
                line["count"] > 0, len(branches),
                sum(1 for b in branches if b["count"] > 0))
        headers[os.path.basename(entry["file"])] = lines
    if not headers:
        sys.exit("report.py: no gcov data for the headers: did the tests run?")
    # A header of declarations alone has no line gcov counts.
    for name in sorted(os.listdir(source)):
        if re.fullmatch(HEADERS, name):
            headers.setdefault(name, {})
    return headers


def read_reasons(path):
    """{(header, code): reason}: a line "HEADER: CODE" (the line's text, its
    indentation dropped), then the reason on the indented lines below."""
    reasons = {}
    key = None
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if line.startswith("#") or not line.strip():
                continue
            if line[0].isspace():
                if key is None:
                    sys.exit(f"{path}:{number}: a reason before its line")
                reasons[key] = (reasons[key] + " " + line.strip()).strip()
                continue
            header, sep, code = line.rstrip("\n").partition(": ")
            if not sep:
                sys.exit(f"{path}:{number}: not 'HEADER: CODE'")
            key = (header, code.strip())
            if key in reasons:
                sys.exit(f"{path}:{number}: {header}: '{key[1]}' given twice")
            reasons[key] = ""
    for (header, code), reason in reasons.items():
        if not reason:
            sys.exit(f"{path}: {header}: '{code}' has no reason")
    return reasons


def unreached_lines(headers, source):
    """[(header, number, code)] for each line no test reaches."""
    found = []
    for header in sorted(headers):
        with open(os.path.join(source, header), encoding="utf-8") as f:
            text = f.read().splitlines()
        for number, (reached, _, _) in sorted(headers[header].items()):
            if not reached:
                found.append((header, number, text[number - 1].strip()))
    return found


def mismatches(unreached, reasons):
    """What the reasons file and the measurement disagree on."""
    problems = []
    keys = {(header, code) for header, _, code in unreached}
    for header, number, code in unreached:
        if (header, code) not in reasons:
            problems.append(f"{header}:{number}: '{code}' is reached by no "
                            "test and has no reason")
    for header, code in reasons:
        if (header, code) not in keys:
            problems.append(f"{header}: '{code}' has a reason, but is gone "
                            "or now reached")
    return problems


def version(gcovr):
    """gcovr's name and version, as its --version's first line gives them."""
    out = subprocess.run([gcovr, "--version"], check=True, capture_output=True,
                         text=True).stdout
    return out.splitlines()[0].strip()


def percent(part, whole):
    return f"{100.0 * part / whole:.1f} %" if whole else "—"


def summary_rows(headers):
    rows = []
    for header in sorted(headers):
        lines = headers[header].values()
        total = len(lines)
        reached = sum(1 for r, _, _ in lines if r)
        branches = sum(b for _, b, _ in lines)
        taken = sum(t for _, _, t in lines)
        if total == 0:
            rows.append(f"| `{header}` | no executable line | — |")
            continue
        rows.append(f"| `{header}` | {reached} of {total} "
                    f"({percent(reached, total)}) | {taken} of {branches} "
                    f"({percent(taken, branches)}) |")
    return rows


def markdown(headers, unreached, reasons, gcovr_version):
    out = [
        "# Coverage",
        "",
        "Line and branch coverage of the headers by every test, built as",
        "C++20 (so that the C++20 members count too) by g++ with",
        f"`--coverage` and read by gcov through {gcovr_version}. A line counts",
        "as reached when any instantiation in any test program runs it.",
        "Branches are those g++ emits for each line, merged over the",
        "instantiations, less those only an exception takes and those the",
        "compiler can prove unreachable (gcovr's `--exclude-throw-branches",
        "--exclude-unreachable-branches`). The tests that run pool stacks",
        "of one family on several threads at once are left out: which of",
        "their threads meet on the family's lock varies from run to run, and",
        "with it the branches taken.",
        "The paths compiled only without exceptions, which the",
        "`no_exceptions.*` tests build and run with a compiler of their own,",
        "are not in these figures.",
        "",
        "Written by `cmake --workflow --preset coverage`; the reasons come",
        "from [tests/coverage/unreached.txt](../tests/coverage/unreached.txt),",
        "and the run fails if a line without one goes unreached, or a",
        "reason's line is gone or reached.",
        "",
        "| Header | Lines reached | Branches taken |",
        "|---|---|---|",
    ]
    out += summary_rows(headers)
    out += ["", "## The lines no test reaches", ""]
    if not unreached:
        out.append("None.")
    else:
        out += ["| Line | Code | Why |", "|---|---|---|"]
        for header, number, code in unreached:
            shown = code.replace("|", "\\|")
            out.append(f"| `{header}`:{number} | `{shown}` | "
                       f"{reasons.get((header, code), '')} |")
    return "\n".join(out) + "\n"


def main():
    args = parse_args()
    headers = measured(gcovr_json(args), args.source)
    reasons = read_reasons(args.reasons)
    unreached = unreached_lines(headers, args.source)
    with open(args.output, "w", encoding="utf-8") as f:
        f.write(markdown(headers, unreached, reasons, version(args.gcovr)))
    print("\n".join(summary_rows(headers)))
    print(f"{len(unreached)} lines reached by no test; written: {args.output}")
    problems = mismatches(unreached, reasons)
    if problems:
        print(f"{args.reasons} and the measurement differ:", file=sys.stderr)
        print("\n".join("  " + p for p in problems), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
