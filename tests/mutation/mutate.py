#!/usr/bin/env python3
# SPDX-License-Identifier: BSL-1.0
"""Mutation run over the project's headers: makes every single-point mutant
(operators.py), builds each against the test suite on one or more presets
and reports it killed, survived, equivalent (by equivalents.txt) or not
compiling. Writes the results as JSON and a summary into docs/mutation.md.

Each worker owns a copy of the source with one configured build tree per
preset, built once; a mutant is written into its copy of the header in
place, so that a mutant costs an incremental rebuild and one `ctest
--stop-on-failure`. docs/mutation.md tells how to run it.
"""
import argparse
import concurrent.futures
import datetime
import json
import pathlib
import queue
import re
import shutil
import subprocess
import sys
import threading
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import operators  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parents[2]
HERE = pathlib.Path(__file__).resolve().parent
EQUIVALENTS = HERE / "equivalents.txt"
VIABILITY = HERE / "viability.cpp"
DOCS = ROOT / "docs" / "mutation.md"
BEGIN = "<!-- mutation results: written by tests/mutation/mutate.py -->"
END = "<!-- end of mutation results -->"
BUILD_TIMEOUT = 3600  # seconds: a build that hangs is a broken machine


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--presets", default="dev",
                        help="comma-separated configure presets, tried in "
                        "order until one kills (default: dev)")
    parser.add_argument("--workers", type=int, default=2,
                        help="trees built and tested at once (default: 2)")
    parser.add_argument("--jobs", type=int, default=4,
                        help="build and test jobs per worker (default: 4)")
    parser.add_argument("--time-box", type=float, metavar="MINUTES",
                        help="start no mutant after this long; those left "
                        "are reported not run")
    parser.add_argument("--limit", type=int,
                        help="run only this many mutants, spread evenly "
                        "over the list")
    parser.add_argument("--match", metavar="REGEX",
                        help="run only mutants whose key matches")
    parser.add_argument("--test-timeout", type=int, default=60,
                        help="seconds per test (ctest --timeout)")
    parser.add_argument("--mutant-timeout", type=int, default=900,
                        help="seconds for one mutant's whole test run")
    parser.add_argument("--exclude-tests", metavar="REGEX",
                        help="tests left out of every run (ctest -E)")
    parser.add_argument("--check-equivalents", action="store_true",
                        help="run the mutants listed as equivalent too")
    parser.add_argument("--work", type=pathlib.Path,
                        default=ROOT / "build" / "mutation",
                        help="the workers' trees (default: build/mutation)")
    parser.add_argument("--json", type=pathlib.Path,
                        help="results file (default: WORK/results.json)")
    parser.add_argument("--no-docs", action="store_true",
                        help="leave docs/mutation.md as it is")
    parser.add_argument("--survivors-of", type=pathlib.Path, metavar="JSON",
                        help="only the mutants that survived in this "
                        "results file")
    parser.add_argument("--report", nargs="+", type=pathlib.Path, metavar="JSON",
                        help="run nothing: merge these results files (a "
                        "later one's verdict on a mutant, such as a rerun "
                        "of survivors on further presets, wins), judge them "
                        "against equivalents.txt as it is now, and write "
                        "the summary")
    parser.add_argument("--list", action="store_true",
                        help="print the mutants' keys and stop")
    args = parser.parse_args()
    args.presets = args.presets.split(",")
    args.work = args.work.resolve()  # the workers run commands inside it
    args.json = args.json or args.work / "results.json"
    return args


# --- the mutants -----------------------------------------------------------


def root_headers():
    """The library's headers: every *.hpp at the root, where the layout keeps
    them (the CMake list names the same files)."""
    return sorted(p.name for p in ROOT.glob("*.hpp"))


def make_mutants(headers):
    """Every mutant, each keyed by its header, operator and the line's text
    (and a count where that repeats), which survive edits elsewhere."""
    result, seen = [], {}
    for header in headers:
        lines = (ROOT / header).read_text().split("\n")
        for index, operator, new_line in operators.mutants("\n".join(lines)):
            key = f"{header} | {operator} | {lines[index].strip()}"
            seen[key] = seen.get(key, 0) + 1
            if seen[key] > 1:
                key += f" | #{seen[key]}"
            result.append({"id": len(result), "key": key, "header": header,
                           "line": index + 1, "operator": operator,
                           "original": lines[index], "mutated": new_line})
    return result


def load_equivalents():
    """key -> reason, from equivalents.txt: a key at the start of a line,
    its reason on the indented lines below it, # for comments."""
    entries, key = {}, None
    for line in EQUIVALENTS.read_text().splitlines():
        if not line.strip() or line.startswith("#"):
            continue
        if line[0].isspace():
            if key is None:
                sys.exit(f"{EQUIVALENTS}: a reason before any key: {line}")
            entries[key] = (entries[key] + " " + line.strip()).strip()
        else:
            key = line.strip()
            entries[key] = ""
    missing = [k for k, reason in entries.items() if not reason]
    if missing:
        sys.exit(f"{EQUIVALENTS}: no reason given for: {missing}")
    return entries


def select(mutants, args):
    chosen = [m for m in mutants
              if not args.match or re.search(args.match, m["key"])]
    if args.survivors_of:
        rows = json.loads(args.survivors_of.read_text())["mutants"]
        left = {r["key"] for r in rows if r["status"] == "survived"}
        chosen = [m for m in chosen if m["key"] in left]
    if args.limit and args.limit < len(chosen):
        step = len(chosen) / args.limit
        chosen = [chosen[int(i * step)] for i in range(args.limit)]
    return chosen


# --- one worker's trees ----------------------------------------------------


def run(command, cwd, timeout, env=None):
    """(exit status or "timeout", output of both streams)."""
    try:
        done = subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True,
                              errors="replace", timeout=timeout, env=env)
        return done.returncode, done.stdout
    except subprocess.TimeoutExpired as expired:
        out = expired.stdout or b""
        return "timeout", out.decode(errors="replace") if isinstance(
            out, bytes) else out


def source_files():
    listed = subprocess.run(
        ["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
        cwd=ROOT, capture_output=True, check=True).stdout
    return [name for name in listed.decode().split("\0")
            if name and (ROOT / name).is_file()]


class Worker:
    """A copy of the source and its build trees, one per preset."""

    def __init__(self, number, args):
        self.args = args
        self.src = args.work / f"worker-{number}"
        self.originals = {}

    def log(self, text):
        print(f"[{self.src.name}] {text}", flush=True)

    def set_up(self):
        self.copy_source()
        for preset in self.args.presets:
            self.configure(preset)
            self.build(preset, check=True)
            status, out = self.test(preset)
            if status != 0:
                sys.exit(f"{self.src}: the unmutated suite fails on {preset}:"
                         f"\n{out[-4000:]}")
            self.log(f"{preset}: configured, built, suite passes")

    def copy_source(self):
        for name in source_files():
            target = self.src / name
            target.parent.mkdir(parents=True, exist_ok=True)
            if not target.exists() or target.read_bytes() != (
                    ROOT / name).read_bytes():
                shutil.copy2(ROOT / name, target)
        for header in root_headers():
            self.originals[header] = (ROOT / header).read_text()

    def build_dir(self, preset):
        return self.src / "build" / preset

    def configure(self, preset):
        # Warnings stay warnings, except in the targets that make them errors
        # themselves (the strict-warnings tests): a mutant that only warns is
        # judged by the tests, not discarded as not compiling.
        status, out = run(["cmake", "--preset", preset,
                           "-DLINKED_STACK_BUILD_BENCHMARKS=OFF",
                           "-DCMAKE_COMPILE_WARNING_AS_ERROR=OFF",
                           "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON"],
                          self.src, BUILD_TIMEOUT)
        if status != 0:
            sys.exit(f"{self.src}: cannot configure {preset}:\n{out}")

    def build(self, preset, check=False, target=None):
        command = ["cmake", "--build", str(self.build_dir(preset)), "-j",
                   str(self.args.jobs)]
        if target:
            command += ["--target", target]
        status, out = run(command, self.src, BUILD_TIMEOUT)
        if check and status != 0:
            sys.exit(f"{self.src}: the unmutated build fails on {preset}:\n"
                     f"{out[-4000:]}")
        return status, out

    def test(self, preset):
        command = ["ctest", "--preset", preset, "--stop-on-failure", "-j",
                   str(self.args.jobs), "--timeout",
                   str(self.args.test_timeout), "--output-on-failure"]
        if self.args.exclude_tests:
            command += ["-E", self.args.exclude_tests]
        return run(command, self.src, self.args.mutant_timeout)

    def compiles(self, preset):
        """Whether the mutated headers still compile where nothing tests
        them: the demo, and viability.cpp with the demo's flags."""
        status, out = self.build(preset, target="linked_stack_demo")
        if status != 0:
            return False, first_error(out)
        command = viability_command(self.build_dir(preset))
        status, out = run(command, self.build_dir(preset), BUILD_TIMEOUT)
        return status == 0, first_error(out)

    def apply(self, mutant):
        for header, text in self.originals.items():
            if header != mutant["header"]:
                self.write_if_changed(header, text)
        lines = self.originals[mutant["header"]].split("\n")
        lines[mutant["line"] - 1] = mutant["mutated"]
        self.write_if_changed(mutant["header"], "\n".join(lines))

    def restore(self):
        for header, text in self.originals.items():
            self.write_if_changed(header, text)

    def write_if_changed(self, header, text):
        path = self.src / header
        if path.read_text() != text:
            path.write_text(text)

    def judge(self, mutant):
        """The mutant's result: stops at the first preset that kills it."""
        self.apply(mutant)
        started = time.monotonic()
        result = {"presets": {}}
        for preset in self.args.presets:
            verdict = self.judge_on(preset)
            result["presets"][preset] = verdict
            if verdict["status"] == "killed":
                break
        result["seconds"] = round(time.monotonic() - started, 1)
        result["status"] = overall_status(result["presets"])
        return result

    def judge_on(self, preset):
        viable, error = self.compiles(preset)
        if not viable:
            return {"status": "does not compile", "by": error}
        status, out = self.build(preset)
        if status != 0:
            return {"status": "killed", "by": "build: " + first_error(out)}
        status, out = self.test(preset)
        if status == "timeout":
            return {"status": "killed", "by": "timeout of the test run"}
        if status != 0:
            return {"status": "killed", "by": first_failed_test(out)}
        return {"status": "survived"}


def viability_command(build_dir):
    """The demo's compile command, turned to viability.cpp."""
    entries = json.loads((build_dir / "compile_commands.json").read_text())
    for entry in entries:
        if entry["file"].endswith("main.cpp") and "linked_stack_demo" in (
                entry.get("output", "") + entry["command"]):
            command = entry["command"].replace(entry["file"], str(VIABILITY))
            command = re.sub(r"-o \S+", "-o viability.o", command)
            command = re.sub(r" -MD\b| -M[TF] \S+", "", command)
            return ["sh", "-c", command]
    sys.exit(f"{build_dir}: no compile command for the demo")


def first_error(output):
    for line in output.splitlines():
        if re.search(r"\berror\b", line) and not line.startswith("ninja"):
            return line.strip()[:300]
    return output.strip().splitlines()[-1][:300] if output.strip() else ""


def first_failed_test(output):
    match = re.search(r"The following tests FAILED:\s*\n\s*\d+ - (.*)", output)
    if match:
        return match.group(1).strip()
    match = re.search(r"Test\s+#\d+: (\S+) \.+\s*\*+", output)
    return match.group(1) if match else "ctest: " + output[-200:].strip()


def overall_status(per_preset):
    """Killed if any preset killed it. Else, not compiling on some preset
    wins over surviving on another: a change that one of the builds cannot
    compile cannot ship, and a preset where it survived may simply never
    compile the line (a Windows-only branch on dev, say)."""
    statuses = [v["status"] for v in per_preset.values()]
    if "killed" in statuses:
        return "killed"
    if "does not compile" in statuses:
        return "does not compile"
    return "survived"


# --- the run ---------------------------------------------------------------


def run_all(mutants, args, deadline):
    """Runs each mutant on the first free worker, until the deadline."""
    todo = queue.Queue()
    for mutant in mutants:
        todo.put(mutant)
    lock = threading.Lock()
    results = {}

    def work(number):
        worker = Worker(number, args)
        worker.set_up()
        try:
            while deadline is None or time.monotonic() < deadline:
                try:
                    mutant = todo.get_nowait()
                except queue.Empty:
                    return
                result = worker.judge(mutant)
                with lock:
                    results[mutant["id"]] = result
                    worker.log(f"{len(results)}/{len(mutants)} "
                               f"{result['status']} ({result['seconds']} s): "
                               f"{mutant['key']}")
        finally:
            worker.restore()

    with concurrent.futures.ThreadPoolExecutor(args.workers) as pool:
        for done in [pool.submit(work, n) for n in range(args.workers)]:
            done.result()
    return results


def classify(mutants, results, equivalents, args):
    rows = []
    for mutant in mutants:
        row = dict(mutant)
        result = results.get(mutant["id"])
        reason = equivalents.get(mutant["key"])
        row.update(result or {"status": "not run"})
        if reason is not None:
            row["equivalent"] = reason
            if result is None or row["status"] == "survived":
                row["status"] = "equivalent"
            elif row["status"] == "killed":
                row["status"] = "killed (listed as equivalent)"
        rows.append(row)
    return rows


def git_state():
    head = subprocess.run(["git", "rev-parse", "--short", "HEAD"], cwd=ROOT,
                          capture_output=True, text=True).stdout.strip()
    dirty = subprocess.run(["git", "status", "--porcelain",
                            "--untracked-files=no"], cwd=ROOT,
                           capture_output=True, text=True).stdout.strip()
    return head + (" with uncommitted changes" if dirty else "")


def summary(rows, all_count, stale, args, seconds, commit):
    counts = {}
    for row in rows:
        counts[row["status"]] = counts.get(row["status"], 0) + 1
    killed = counts.get("killed", 0) + counts.get(
        "killed (listed as equivalent)", 0)
    survived = counts.get("survived", 0)
    judged = killed + survived
    run_rows = [r for r in rows if "seconds" in r]
    return {
        "date": datetime.datetime.now(datetime.timezone.utc).strftime(
            "%Y-%m-%d %H:%M UTC"),
        "commit": commit, "presets": args.presets,
        "mutants": all_count, "chosen": len(rows), "counts": counts,
        "score": round(100 * killed / judged, 1) if judged else None,
        "killed_by_preset": killed_by_preset(rows, args.presets),
        "workers": args.workers, "jobs": args.jobs,
        "seconds": round(seconds),
        "seconds_per_mutant": round(sum(r["seconds"] for r in run_rows) /
                                    len(run_rows), 1) if run_rows else None,
        "stale_equivalents": stale,
    }


def killed_by_preset(rows, presets):
    tally = dict.fromkeys(presets, 0)
    for row in rows:
        for preset, verdict in row.get("presets", {}).items():
            if verdict["status"] == "killed":
                tally[preset] += 1
    return tally


def markdown(summary_, rows, equivalents):
    s = summary_
    lines = [BEGIN, "", "## Last run", ""]
    subset = ("" if s["chosen"] == s["mutants"] else
              f" (a subset of the {s['mutants']} mutants)")
    lines.append(f"{s['date']}, commit {s['commit']}, presets "
                 f"{', '.join(s['presets'])}: {s['chosen']} mutants{subset}, "
                 f"{s['workers']} workers of {s['jobs']} jobs, "
                 f"{s['seconds']} s in all, {s['seconds_per_mutant']} s per "
                 f"mutant run on one worker.")
    lines += ["", "| Result | Mutants |", "|---|---:|"]
    lines += [f"| {k} | {v} |" for k, v in sorted(s["counts"].items())]
    lines += per_header(rows)
    score = "none judged" if s["score"] is None else f"{s['score']} %"
    lines += ["", f"Killed of those that compile and are not equivalent: "
              f"{score}. Killed first on each preset: " +
              ", ".join(f"{p} {n}" for p, n in s["killed_by_preset"].items())
              + "."]
    lines += table("Survivors", [r for r in rows
                                 if r["status"] == "survived"])
    lines += table("Listed as equivalent but killed",
                   [r for r in rows
                    if r["status"] == "killed (listed as equivalent)"])
    lines += ["", "### Equivalent mutants", ""]
    if equivalents:
        lines += ["| Mutant | Why it is equivalent |", "|---|---|"]
        lines += [f"| `{cell(k)}` | {cell(v)} |"
                  for k, v in sorted(equivalents.items())]
    else:
        lines.append("None listed.")
    if s["stale_equivalents"]:
        lines += ["", "Stale entries of equivalents.txt (no such mutant):", ""]
        lines += [f"- `{cell(k)}`" for k in s["stale_equivalents"]]
    lines += ["", END]
    return "\n".join(lines) + "\n"


def per_header(rows):
    """Each header's results, and its score, as a table."""
    statuses = sorted({r["status"] for r in rows})
    out = ["", "| Header | " + " | ".join(statuses) + " | killed of those "
           "judged |", "|---|" + "---:|" * (len(statuses) + 1)]
    for header in sorted({r["header"] for r in rows}):
        mine = [r["status"] for r in rows if r["header"] == header]
        killed = sum(1 for x in mine if x.startswith("killed"))
        judged = killed + mine.count("survived")
        score = f"{100 * killed / judged:.1f} %" if judged else "—"
        out.append(f"| {header} | " + " | ".join(
            str(mine.count(x)) for x in statuses) + f" | {score} |")
    return out


def cell(text):
    return text.replace("|", "\\|").replace("`", "'")


def table(title, rows):
    if not rows:
        return []
    out = ["", f"### {title}", "", "| Header:line | Operator | Line |",
           "|---|---|---|"]
    out += [f"| {r['header']}:{r['line']} | {cell(r['operator'])} | "
            f"`{cell(r['original'].strip())}` |" for r in rows]
    return out


def write_docs(text):
    old = DOCS.read_text() if DOCS.exists() else "# Mutation testing\n"
    if BEGIN in old and END in old:
        before, rest = old.split(BEGIN, 1)
        after = rest.split(END, 1)[1]
        new = before + text.rstrip("\n") + after
    else:
        new = old.rstrip("\n") + "\n\n" + text
    DOCS.write_text(new)


def merged_results(files):
    """The rows and summaries of earlier runs, a later file's verdict on a
    mutant on a preset replacing an earlier one's, each preset's verdict
    kept, and the mutant's result judged again over all of them."""
    rows, summaries = {}, []
    for path in files:
        data = json.loads(path.read_text())
        summaries.append(data["summary"])
        for row in data["mutants"]:
            if row["status"] == "not run" and row["key"] in rows:
                continue
            earlier = rows.get(row["key"], {}).get("presets", {})
            row = dict(row, presets={**earlier, **row.get("presets", {})})
            if row["presets"]:
                row["status"] = overall_status(row["presets"])
            rows[row["key"]] = row
    return list(rows.values()), summaries


def report(args, mutants, equivalents, stale):
    """The summary of earlier runs, judged against today's equivalents."""
    rows, summaries = merged_results(args.report)
    for row in rows:
        if row["status"] in ("equivalent", "killed (listed as equivalent)"):
            row["status"] = "killed" if "killed" in row["status"] else \
                "survived"
    results = {row["id"]: row for row in rows}
    by_key = {m["key"]: m for m in mutants}
    chosen = [dict(by_key[row["key"]], id=row["id"]) for row in rows
              if row["key"] in by_key]
    presets = []
    for s in summaries:
        presets += [p for p in s["presets"] if p not in presets]
    args.presets = presets
    args.workers, args.jobs = summaries[0]["workers"], summaries[0]["jobs"]
    rows = classify(chosen, results, equivalents, args)
    commits = ", ".join(sorted({s["commit"] for s in summaries}))
    info = summary(rows, len(mutants), stale, args,
                   sum(s["seconds"] for s in summaries), commits)
    print(json.dumps(info, indent=1))
    if not args.no_docs:
        write_docs(markdown(info, rows, equivalents))


def main():
    args = parse_args()
    mutants = make_mutants(root_headers())
    equivalents = load_equivalents()
    stale = sorted(set(equivalents) - {m["key"] for m in mutants})
    if args.list:
        for mutant in mutants:
            print(mutant["key"])
        return
    if args.report:
        report(args, mutants, equivalents, stale)
        return
    chosen = select(mutants, args)
    if not args.check_equivalents:
        chosen_run = [m for m in chosen if m["key"] not in equivalents]
    else:
        chosen_run = chosen
    commit = git_state()
    started = time.monotonic()
    deadline = started + 60 * args.time_box if args.time_box else None
    results = run_all(chosen_run, args, deadline)
    rows = classify(chosen, results, equivalents, args)
    info = summary(rows, len(mutants), stale, args,
                   time.monotonic() - started, commit)
    args.json.parent.mkdir(parents=True, exist_ok=True)
    args.json.write_text(json.dumps({"summary": info, "mutants": rows},
                                    indent=1) + "\n")
    print(json.dumps(info, indent=1))
    if stale:
        print("stale entries in equivalents.txt:", *stale, sep="\n  ")
    if not args.no_docs:
        write_docs(markdown(info, rows, equivalents))


if __name__ == "__main__":
    main()
