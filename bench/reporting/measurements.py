# SPDX-License-Identifier: BSL-1.0
"""Reading what bench/run measured: one run's directory, and the runs of one
tree put together. Nothing here formats or judges; it only reads."""
import glob
import json
import os
import re
import statistics
import subprocess

UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
OWN = "own code"  # by_object's name for the program's own code


def read_json(path):
    with open(path) as f:
        return json.load(f)


def split_case(name):
    """'push_destroy/Stack<int>/1000' -> ('push_destroy', 'Stack<int>', 1000)"""
    pattern, container, n = name.split("/")[:3]
    return pattern, container, int(n)


def ordered(items):
    """Distinct items in first-seen order."""
    return list(dict.fromkeys(items))


def spread(values):
    """(median, min, max): on a shared machine the times are often bimodal,
    so the whole range, not the quartiles, says what is noise."""
    return statistics.median(values), min(values), max(values)


# --- Instructions (callgrind) ------------------------------------------------

def callgrind_total(path):
    with open(path) as f:
        for line in f:
            if line.startswith("totals:") or line.startswith("summary:"):
                return int(line.split()[1])
    raise ValueError(f"no totals in {path}")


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
        # Less than one instruction per element: callgrind lost track of
        # the function in this build, so the case is not counted rather
        # than counted as free.
        if total2 - total1 >= elements:
            counts[key] = Count((total2 - total1) / elements, objects)
    return counts


def counted_depth(build_dir):
    """The N at which the instructions were counted."""
    path = sorted(glob.glob(os.path.join(build_dir, "count", "*.json")))[0]
    return split_case(read_json(path)["benchmarks"][0]["run_name"])[2]


def build_context(build_dir):
    """The benchmark context of a build's counting runs: what built it."""
    path = sorted(glob.glob(os.path.join(build_dir, "count", "*.json")))[0]
    return read_json(path)["context"]


# --- The demo's run on each peer ---------------------------------------------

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


# --- Compile times -----------------------------------------------------------

def compile_times(build_dir):
    """{(probe, variant, standard): (spread in ms, preprocessed lines)};
    variant is 'now' or 'before' (the header at the older commit)."""
    result = {}
    for path in glob.glob(os.path.join(build_dir, "compile.*.json")):
        probe, variant, std = os.path.basename(path)[  # std: "c++17"
            len("compile."):-len(".json")].split(".", 2)
        times = [1000 * t for t in read_json(path)["results"][0]["times"]]
        with open(path[:-len(".json")] + ".lines") as f:
            lines = int(f.read().split()[0])
        result[(probe, variant, std[len("c++"):])] = (spread(times), lines)
    return result


# --- Times, latency and peak memory ------------------------------------------

def case_time(path):
    """((pattern, container, n), ns per element) of one timed process."""
    b = read_json(path)["benchmarks"][0]
    ns = (b["real_time"] * UNIT_NS[b["time_unit"]]
          / b["elements_per_iteration"])
    return split_case(b["run_name"]), ns


def round_dirs(path):
    """{round number: its directory}"""
    return {int(os.path.basename(d)): d for d in glob.glob(
        os.path.join(path, "*")) if os.path.basename(d).isdigit()}


def timed_rounds(build_dir):
    """{round: {(pattern, container, n): ns per element}}"""
    rounds = {}
    for r, d in round_dirs(os.path.join(build_dir, "times")).items():
        rounds[r] = dict(case_time(p) for p in glob.glob(
            os.path.join(d, "*.json")))
    return rounds


def latency_rounds(build_dir):
    """{round: {(container, n): the stack_latency object}}"""
    rounds = {}
    for r, d in round_dirs(os.path.join(build_dir, "latency")).items():
        rounds[r] = {}
        for p in glob.glob(os.path.join(d, "*.json")):
            with open(p) as f:
                text = f.read().strip()
            if text:
                x = json.loads(text)
                rounds[r][(x["container"], x["n"])] = x
    return rounds


def peak_memory(build_dir):
    """{(pattern, container, n): maximum resident set size in bytes} of
    each case run alone for one iteration."""
    peaks = {}
    for path in glob.glob(os.path.join(build_dir, "peak", "*.json")):
        try:
            run = read_json(path)["benchmarks"][0]
        except (ValueError, IndexError, KeyError):
            continue  # a case that could not run, at 32 bits say
        with open(path[:-len(".json")] + ".kib") as f:
            kib = int(f.read().split()[-1])
        peaks[split_case(run["run_name"])] = 1024 * kib
    return peaks


# --- One run, and the runs of one tree ---------------------------------------

class Run:
    """One bench/run's results directory."""

    def __init__(self, path):
        self.path = path
        self.manifest = read_json(os.path.join(path, "run.json"))
        self.id = os.path.basename(path)

    def dir(self, build):
        return os.path.join(self.path, build)


def finished_runs(results):
    """Every finished run under results, the newest first."""
    runs = [Run(os.path.dirname(p)) for p in glob.glob(
        os.path.join(results, "*", "run.json"))]
    return sorted((r for r in runs if "finished" in r.manifest),
                  key=lambda r: r.manifest["started"], reverse=True)


def runs_of_one_tree(results, wanted=2):
    """The newest finished run and up to wanted-1 more of the same tree."""
    runs = finished_runs(results)
    if not runs:
        raise SystemExit(f"no finished run under {results}")
    tree = runs[0].manifest["tree"]
    return [r for r in runs if r.manifest["tree"] == tree][:wanted]


class Results:
    """Everything the chosen runs measured. Instruction counts, code size and
    compile times come from the newest run (counts repeat exactly); times,
    latency and peaks put every round of every run together, each round
    keyed (run, round) so that ratios are taken within one."""

    def __init__(self, results):
        self.runs = runs_of_one_tree(results)
        newest = self.runs[0]
        m = newest.manifest
        self.timed, self.builds = m["timed"], m["builds"]
        self.beside = m.get("beside")  # a second compiler's headline times
        self.peak_builds, self.compile_builds = (m["peak_builds"],
                                                 m["compile_builds"])
        self.standards, self.before = m["standards"], m["before"]
        dirs = {b: newest.dir(b) for b in self.builds}
        self.roster = {r["name"]: r for r in read_json(
            os.path.join(dirs[self.timed], "roster.json"))}
        with open(os.path.join(dirs[self.timed], "cases.txt")) as f:
            self.cases = [split_case(x.strip()) for x in f if x.strip()]
        self.counts = {b: counted_cases(d) for b, d in dirs.items()}
        self.n_counted = counted_depth(dirs[self.builds[0]])
        self.programs = {b: program_figures(d) for b, d in dirs.items()}
        self.compiles = {b: compile_times(dirs[b])
                         for b in self.compile_builds}
        self.contexts = {b: build_context(d) for b, d in dirs.items()}
        self.huge_pages = [r.manifest.get("huge_pages", "unknown")
                           for r in self.runs]
        self.rounds, self.latency = {}, {}
        self.beside_rounds = {}
        self.peaks = {b: [] for b in self.peak_builds}
        for run in self.runs:
            for r, cases in timed_rounds(run.dir(self.timed)).items():
                self.rounds[(run.id, r)] = cases
            if self.beside:
                for r, cases in timed_rounds(run.dir(self.beside)).items():
                    self.beside_rounds[(run.id, r)] = cases
            for r, cases in latency_rounds(run.dir(self.timed)).items():
                self.latency[(run.id, r)] = cases
            for b in self.peak_builds:
                self.peaks[b].append(peak_memory(run.dir(b)))
        self.context = read_json(glob.glob(os.path.join(
            dirs[self.timed], "times", "*", "*.json"))[0])["context"]
        self.timed_cases = ordered(k for c in self.rounds.values()
                                   for k in c)

    def rounds_of(self, build=None):
        """The timed rounds of the timed build, or of the build beside it."""
        return self.rounds if build in (None, self.timed) else \
            self.beside_rounds

    def samples(self, case, build=None):
        """ns per element of a case in every round that ran it."""
        return [c[case] for c in self.rounds_of(build).values() if case in c]

    def ratios(self, a, b, build=None):
        """a's time over b's within each round that ran both."""
        return [c[a] / c[b] for c in self.rounds_of(build).values()
                if a in c and b in c]

    def patterns(self):
        return ordered(p for p, _, _ in self.cases)

    def sizes(self, pattern=None):
        return sorted({n for p, _, n in self.timed_cases
                       if pattern in (None, p)})

    def containers(self):
        return ordered(c for _, c, _ in self.cases)

    def timed_containers(self):
        return [c for c in self.containers() if self.roster[c]["timed"]]

    def with_role(self, role, element=None, held=None):
        return [r for r in self.roster.values() if r["role"] == role
                and element in (None, r["element"])
                and held in (None, r["held"])]

    def partner(self, row, role):
        """The row of the given role holding the same element type the same
        way, or None."""
        for r in self.roster.values():
            if (r["role"] == role and r["element"] == row["element"]
                    and r["held"] == row["held"]):
                return r
        return None

    def pairs(self, role, against):
        """(row, its partner of role `against`) for every row of `role`."""
        return [(r, self.partner(r, against)) for r in self.with_role(role)
                if self.partner(r, against)]
