#!/usr/bin/env python3
"""Throughput and peak memory of vnsift, side by side with unifdef -K and with cat, on
the same inputs in one run, interleaved and repeated; prints medians and ratios, and
where the outputs of vnsift and unifdef differ. Then the tree benchmark: vnsift -r
--output-dir over a tree of the machine's headers at -j 1 and with a thread per
processor, beside cp -r of the same tree; the speed-up, and whether both wrote the same.
Then vnsift -r --in-place over trees of 2,000 and 20,000 headers (--in-place-files) and
over one directory of as many generated headers, all of which change, each run on a fresh
copy, beside unifdef -m driven by xargs -P with as many processes as vnsift has threads,
and beside the files that change replaced alone (written beside themselves and renamed
over, by as many processes: what the file system takes whatever the filter; the file
replaced held over the rename as vnsift holds it, and let go before); files/s and
peak memory. Then the peak memory of vnsift -r over those trees with --in-place,
--output-dir and --list-changed at both sizes: what a file more costs; and over trees of
50,000 and 200,000 tiny headers (--many-files), more than the tool takes up at once, to
standard output, with --list-changed and in place. Last, vnsift -r to
standard output over a tree of 2,000 headers whose first file is 64 MB, plain, with
--symbols and with --diff, at -j 1 and with a thread per processor: time, peak memory,
and whether both wrote the same.

    bench/run.py [--reps N] [--size BYTES] [--corpus DIR] [--markdown FILE] [--build DIR]
                 [--tree DIR] [--tree-files N] [--in-place-files N] [--many-files N]
                 [--no-tree | --tree-only]
    bench/run.py --readings [--reps N] [--size BYTES] [--corpus DIR] [--markdown FILE] [--build DIR]
    bench/run.py --dense [--reps N] [--size BYTES] [--corpus DIR] [--markdown FILE] [--build DIR]

Each file is filtered with its names: the headers and the long lines with NAMES, the
dense file (#if and #elif over a few configured names) with make_corpus.DENSE_NAMES.
After the files, the configuration of many names: dense.c with its 10 names alone and
among 100,000 (many-names.cfg), each also over an empty file to time the loading, and
unifdef -K with 10 and with 1,000 names beside them. --dense runs only dense.c and that.
    bench/run.py --plugin [--reps N] [--size BYTES] [--corpus DIR] [--markdown FILE] [--build DIR]
                 [--win32 DIR] [--against LABEL=DIR]...

Expects the release build (bench/run.sh builds it and installs unifdef and GNU time).
Exits with 1 when the trees (or the outputs to standard output) written at -j 1 and with
all processors differ, when the outputs with 10 and with 100,000 names differ, or with
--readings when a run of vnsift does not end with status 0.

--readings measures, instead of all that, the reading setting: `vnsift -e auto` (the
default) against `-e bytes` and `-e cp932`, with the benchmark's names, interleaved, on a
CP932 corpus (make_cp932_corpus.py: the headers with Japanese comments in code page 932,
about 5 MB, and one of SIZE bytes), on the larger one without the characters that end in
0x5C (the control) and on headers.h; wall and processor time.

--plugin measures, instead, the plug-in path (vnsift-host loading VNSIFT.PPP, 4,096-byte
buffers) against vnsift with the same names on the corpus, wall and processor time, and
beside them the host receiving the file's own bytes without a filter (--pass-through, what
the editor's side of a load costs), each as the editor loads a file (the text held whole and
written to a file) and with the output discarded (the host with --stream, holding no
document: the plug-in path's own cost); then the same under wine with the Windows build
(vnsift.exe, vnsift-host.exe and VNSIFT.PPP of --win32), the wine server's processor time
counted with each run. --against LABEL=DIR adds the plug-in path of another build (an
earlier one, say) to the same runs; in the corpus benchmark (--dense and the default), it
adds that build's vnsift with the file's names, and in the in-place benchmark its vnsift
with a thread per processor. Exits with 1 when an output is not the
tool's."""
import argparse
import hashlib
import multiprocessing
import os
import platform
import resource
import shutil
import statistics
import subprocess
import sys
import time

import make_corpus
import make_tree

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build", "release")
# Names the system headers test; -U__cplusplus drops their C++ parts, -U__ASSEMBLER__
# their assembler parts.
NAMES = ["-D__GNUC__=12", "-D__x86_64__", "-D_GNU_SOURCE", "-U__cplusplus", "-U__STRICT_ANSI__", "-U__ASSEMBLER__"]
CORPUS_FILES = ("headers.h", "dense.c", "longlines.c")
# The names each file is filtered with: the dense file's conditions test names of their own.
FILE_NAMES = {"headers.h": NAMES, "dense.c": make_corpus.DENSE_NAMES, "longlines.c": NAMES}
MANY_NAMES_CONFIG = "many-names.cfg"
UNIFDEF_NAMES_FILE = "many-names-unifdef.h"


def timed_run(argv, out_path):
    """Wall seconds of one run, its output to out_path. What earlier runs wrote is put on
    the disk first (and out_path emptied), so that no run pays for another's writeback."""
    with open(out_path, "wb") as out:
        os.sync()
        start = time.perf_counter()
        proc = subprocess.Popen(argv, stdout=out, stderr=subprocess.DEVNULL)
        proc.wait()
        return time.perf_counter() - start


def timed_run_cpu(argv, out_path):
    """As timed_run, and the processor seconds (user and system) the run took and its exit
    status."""
    with open(out_path, "wb") as out:
        os.sync()
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.perf_counter()
        proc = subprocess.Popen(argv, stdout=out, stderr=subprocess.DEVNULL)
        status = proc.wait()
        wall = time.perf_counter() - start
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        return wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime), status


def peak_kib_in(argv, cwd=None):
    """As peak_kib, run in `cwd`; for a pipeline of processes (xargs), the largest one's."""
    gnu_time = "/usr/bin/time"
    if not os.path.exists(gnu_time):
        return float("nan")
    res = subprocess.run([gnu_time, "-f", "%M"] + argv, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        return int(res.stderr.decode().strip().splitlines()[-1])
    except (ValueError, IndexError):
        return float("nan")


def peak_kib(argv):
    """Peak resident memory (KiB) of one run, measured by GNU time outside this process
    (a child of this interpreter would count the interpreter's pages as its own)."""
    gnu_time = "/usr/bin/time"
    if not os.path.exists(gnu_time):
        return float("nan")
    res = subprocess.run([gnu_time, "-f", "%M"] + argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        return int(res.stderr.decode().strip().splitlines()[-1])
    except (ValueError, IndexError):
        return float("nan")


def digest(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for piece in iter(lambda: f.read(1 << 20), b""):
            h.update(piece)
    return h.hexdigest()


def describe_difference(a, b, label_a, label_b):
    """How two outputs differ: the number of differing stretches and the first of them."""
    res = subprocess.run(["diff", "-U0", "--label", label_a, "--label", label_b, a, b],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    lines = res.stdout.decode("latin-1").splitlines()
    hunks = [i for i, line in enumerate(lines) if line.startswith("@@")]
    if not hunks:
        return "identical"
    first = lines[hunks[0]:hunks[1] if len(hunks) > 1 else None][:8]
    return f"differ in {len(hunks)} stretches; the first:\n      " + "\n      ".join(first)


def machine():
    cpu = "unknown processor"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return f"{cpu}, {os.cpu_count()} logical CPUs, {platform.system()} {platform.release()}"


def processors():
    """The processors this process may run on, as a thread per processor counts them."""
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:
        return os.cpu_count() or 1


def ensure_corpus(args):
    """Builds the corpus unless it is there, made by this make_corpus.py."""
    version = os.path.join(args.corpus, "corpus-version")
    made = open(version).read().strip() if os.path.exists(version) else ""
    wanted = list(CORPUS_FILES) + [MANY_NAMES_CONFIG, UNIFDEF_NAMES_FILE]
    if made != str(make_corpus.CORPUS_VERSION) or not all(os.path.exists(os.path.join(args.corpus, f))
                                                         for f in wanted):
        subprocess.check_call([sys.executable, os.path.join(ROOT, "bench", "make_corpus.py"), args.corpus,
                               str(args.size)] + NAMES)


def plugin_module(args, corpus_file):
    """A copy of the module in a directory of its own with the file's names in its
    VNSIFT.cfg (the module reads VNSIFT.cfg from its own directory)."""
    plugin_dir = os.path.join(args.corpus, "plugin-" + corpus_file.replace(".", "-"))
    os.makedirs(plugin_dir, exist_ok=True)
    module = os.path.join(plugin_dir, "VNSIFT.PPP")
    shutil.copyfile(os.path.join(BUILD, "VNSIFT.PPP"), module)
    with open(os.path.join(plugin_dir, "VNSIFT.cfg"), "w") as f:
        f.write(" ".join(FILE_NAMES[corpus_file]) + "\n-f\n")
    return module


def against_builds(args):
    """The builds of --against, as (label, absolute directory)."""
    builds = []
    for item in args.against or []:
        label, _, where = item.partition("=")
        builds.append((label, os.path.abspath(where)))
    return builds


def corpus_files(args, report, files=CORPUS_FILES):
    """The corpus benchmark: each tool over each file of the corpus, with the file's names;
    with --against, the vnsift of each other build beside them in the same rounds."""
    ensure_corpus(args)
    unifdef = shutil.which("unifdef")
    work = os.path.join(args.corpus, "out")
    os.makedirs(work, exist_ok=True)
    report.append(f"{args.reps} runs of each tool per file, interleaved; medians.")
    print("\n".join(report))
    for corpus_file in files:
        path = os.path.join(args.corpus, corpus_file)
        size = os.path.getsize(path)
        names = FILE_NAMES[corpus_file]
        module = plugin_module(args, corpus_file)
        tools = {
            "vnsift (names)": [os.path.join(BUILD, "vnsift")] + names + [path],
            "vnsift (none)": [os.path.join(BUILD, "vnsift"), path],
            "plug-in path": [os.path.join(BUILD, "vnsift-host"), "--module", module,
                             "--report", os.devnull, "--windows", "none", "--buffer", "4096", path],
            "cat": ["cat", path],
        }
        for label, where in against_builds(args):
            tools[f"vnsift (names), {label}"] = [os.path.join(where, "vnsift")] + names + [path]
        if unifdef:
            tools["unifdef -K"] = [unifdef, "-K"] + names + [path]
        times = {k: [] for k in tools}
        outs = {k: os.path.join(work, k.replace(" ", "_").replace("(", "").replace(")", "") + ".out") for k in tools}
        rows = list(tools.items())
        for rep in range(args.reps):
            # The order turns by one each round, so that no tool always follows the same one
            # (vnsift came right after unifdef's long runs in every round).
            for name, argv in rows[rep % len(rows):] + rows[:rep % len(rows)]:
                times[name].append(timed_run(argv, outs[name]))
        peaks = {name: peak_kib(argv) for name, argv in tools.items()}
        med = {k: statistics.median(v) for k, v in times.items()}
        lines = [f"", f"{corpus_file}: {size / 1e6:.1f} MB, names {' '.join(names)}",
                 f"| tool | median s | MB/s | throughput x unifdef -K | time x cat | peak MiB |",
                 f"|---|---:|---:|---:|---:|---:|"]
        for name in tools:
            mbps = size / 1e6 / med[name] if med[name] > 0 else float("inf")
            vs_ref = (med["unifdef -K"] / med[name]) if unifdef and med[name] > 0 else float("nan")
            vs_cat = med[name] / med["cat"] if med["cat"] > 0 else float("nan")
            lines.append(f"| {name} | {med[name]:.3f} | {mbps:.1f} | {vs_ref:.1f} | {vs_cat:.2f} | {peaks[name] / 1024:.1f} |")
        if unifdef:
            lines.append("")
            if corpus_file == "dense.c":
                ratio = med["unifdef -K"] / med["vnsift (names)"] if med["vnsift (names)"] > 0 else float("nan")
                verdict = "met" if ratio >= DENSE_TARGET else "MISSED"
                lines.append(f"Throughput of vnsift (names) on the dense conditions: {ratio:.1f} times unifdef -K "
                             f"(at least {DENSE_TARGET:g} wanted: {verdict})")
            lines.append("Outputs of vnsift (names) and unifdef -K: " +
                         describe_difference(outs["unifdef -K"], outs["vnsift (names)"], "unifdef -K", "vnsift"))
        same = digest(outs["vnsift (names)"]) == digest(outs["plug-in path"])
        lines.append("Outputs of vnsift (names) and the plug-in path: " + ("identical" if same else "DIFFER"))
        for label, _ in against_builds(args):
            same = digest(outs["vnsift (names)"]) == digest(outs[f"vnsift (names), {label}"])
            lines.append(f"Outputs of vnsift (names) and of {label}: " + ("identical" if same else "DIFFER"))
        print("\n".join(lines))
        report += lines


DENSE_TARGET = 20.0        # dense.c: vnsift at least this many times the throughput of unifdef -K
MANY_NAMES_COST = 1.5      # a directive with 100,000 names at most this many times its cost with 10
MANY_NAMES_LOAD = 0.5      # seconds to load 100,000 names, at most


def many_names_benchmark(args, report):
    """The configuration of many names: vnsift over dense.c with its 10 names and with
    100,000 (many-names.cfg, which holds the 10 with the same values), and each over an
    empty file, which times the loading alone; unifdef -K beside it with the 10 names and
    with 1,000 (its lookups walk its names). The directives' time is the difference of
    the two. Interleaved, medians."""
    ensure_corpus(args)
    vnsift = os.path.join(BUILD, "vnsift")
    unifdef = shutil.which("unifdef")
    dense = os.path.join(args.corpus, "dense.c")
    empty = os.path.join(args.corpus, "empty.c")
    open(empty, "wb").close()
    many = os.path.join(args.corpus, MANY_NAMES_CONFIG)
    many_count = len({word[2:].partition("=")[0] for word in open(many).read().split() if word[:2] in ("-D", "-U")})
    unifdef_file = os.path.join(args.corpus, UNIFDEF_NAMES_FILE)
    unifdef_count = sum(1 for line in open(unifdef_file) if line.startswith("#define"))
    names = make_corpus.DENSE_NAMES
    configs = {
        f"vnsift, {len(names)} names": [vnsift] + names,
        f"vnsift, {many_count:,} names (--config)": [vnsift, "--config", many],
    }
    if unifdef:
        configs[f"unifdef -K, {len(names)} names"] = [unifdef, "-K"] + names
        configs[f"unifdef -K, {unifdef_count + len(names):,} names (-f)"] = [unifdef, "-K", "-f", unifdef_file] + names
    work = os.path.join(args.corpus, "out")
    os.makedirs(work, exist_ok=True)
    outs = {k: os.path.join(work, f"many_names_{i}.out") for i, k in enumerate(configs)}
    times = {k: [] for k in configs}
    loads = {k: [] for k in configs}
    for _ in range(args.reps):
        for name, argv in configs.items():
            times[name].append(timed_run(argv + [dense], outs[name]))
            loads[name].append(timed_run(argv + [empty], outs[name] + ".empty"))
    med = {k: statistics.median(v) for k, v in times.items()}
    load = {k: statistics.median(v) for k, v in loads.items()}
    cost = {k: med[k] - load[k] for k in configs}
    few, lots = list(configs)[:2]
    size = os.path.getsize(dense)
    lines = ["", f"Many names: dense.c ({size / 1e6:.1f} MB) with the names it tests alone and among many; "
             f"{args.reps} runs of each, interleaved; medians",
             "| configuration | dense.c s | empty file s (loading) | directives s (the difference) | "
             "directives x vnsift with 10 names | throughput x unifdef -K (10 names) |",
             "|---|---:|---:|---:|---:|---:|"]
    reference = list(configs)[2] if unifdef else None
    for name in configs:
        vs_few = cost[name] / cost[few] if cost[few] > 0 else float("nan")
        vs_ref = med[reference] / med[name] if reference and med[name] > 0 else float("nan")
        lines.append(f"| {name} | {med[name]:.3f} | {load[name]:.4f} | {cost[name]:.3f} | {vs_few:.2f} | "
                     f"{vs_ref:.1f} |")
    lines.append("")
    ratio = cost[lots] / cost[few] if cost[few] > 0 else float("nan")
    lines.append(f"Directives with {many_count:,} names: {ratio:.2f} times their time with "
                 f"{len(names)} (at most {MANY_NAMES_COST:g} wanted: {'met' if ratio <= MANY_NAMES_COST else 'MISSED'})")
    lines.append(f"Loading them (vnsift over an empty file): {load[lots]:.3f} s (at most {MANY_NAMES_LOAD:g} s "
                 f"wanted: {'met' if load[lots] <= MANY_NAMES_LOAD else 'MISSED'})")
    same = digest(outs[few]) == digest(outs[lots])
    lines.append(f"Outputs of vnsift with {len(names)} names and with many: " + ("identical" if same else "DIFFER"))
    if unifdef:
        lines.append(f"Outputs of vnsift and unifdef -K with {len(names)} names: " +
                     describe_difference(outs[reference], outs[few], "unifdef -K", "vnsift"))
    print("\n".join(lines))
    report += lines
    return same


def tree_digest(top):
    """Each path under `top` with its permissions, and each file's digest."""
    entries = {}
    for dirpath, dirnames, filenames in os.walk(top):
        for name in dirnames + filenames:
            path = os.path.join(dirpath, name)
            st = os.lstat(path)
            entries[os.path.relpath(path, top)] = (oct(st.st_mode), digest(path) if name in filenames else "")
    return entries


def timed_tree_run(argv, out_dir):
    """Wall seconds and exit status of one run writing `out_dir`, which is removed first;
    what earlier runs wrote, and the removal, are put on the disk before the clock starts."""
    shutil.rmtree(out_dir, ignore_errors=True)
    os.sync()
    start = time.perf_counter()
    status = subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
    return time.perf_counter() - start, status


def tree_benchmark(args):
    """vnsift -r --output-dir over the tree at -j 1 and -j (all processors), and cp -r;
    returns the report's lines and whether both vnsift runs wrote the same tree."""
    src = os.path.join(args.tree, "src")
    marker = os.path.join(args.tree, "made")
    made = open(marker).read().split() if os.path.exists(marker) else []
    if not os.path.isdir(src) or len(made) != 2 or made[0] != str(args.tree_files):
        files, size = make_tree.build(args.tree, args.tree_files)
        with open(marker, "w") as f:
            f.write(f"{files} {size}\n")
    else:
        files, size = int(made[0]), int(made[1])
    cores = processors()
    vnsift = os.path.join(BUILD, "vnsift")
    many = f"vnsift -j {cores}" if cores > 1 else "vnsift -j 1 (all processors)"
    tools = {
        "vnsift -j 1": lambda out: [vnsift, "--quiet", "-j", "1", "-r", "--output-dir", out] + NAMES + [src],
        many: lambda out: [vnsift, "--quiet", "-j", str(cores), "-r", "--output-dir", out] + NAMES + [src],
        "cp -r": lambda out: ["cp", "-r", src, out],
    }
    outs = {name: os.path.join(args.tree, out) for name, out in zip(tools, ("out-j1", "out-all", "out-cp"))}
    times = {name: [] for name in tools}
    statuses = {name: set() for name in tools}
    for _ in range(args.reps):
        for name, argv in tools.items():
            seconds, status = timed_tree_run(argv(outs[name]), outs[name])
            times[name].append(seconds)
            statuses[name].add(status)
    same = tree_digest(outs["vnsift -j 1"]) == tree_digest(outs[many])
    peaks = {}
    for name, argv in tools.items():
        shutil.rmtree(outs[name] + "-peak", ignore_errors=True)
        peaks[name] = peak_kib(argv(outs[name] + "-peak"))
        shutil.rmtree(outs[name] + "-peak", ignore_errors=True)
    med = {k: statistics.median(v) for k, v in times.items()}
    speedup = med["vnsift -j 1"] / med[many] if med[many] > 0 else float("nan")
    # The targets: 4 times with all the processors of a machine of many, 1.5 times on 2 or 3.
    target = 4.0 if cores >= 8 else 1.5 if 2 <= cores <= 3 else None
    lines = ["", f"tree: {files} headers, {size / 1e6:.1f} MB, {args.reps} runs of each, interleaved; medians",
             f"(vnsift --quiet -r --output-dir with the names; {cores} processors)",
             "| run | median s | files/s | MB/s | speed-up x -j 1 | time x cp -r | peak MiB |",
             "|---|---:|---:|---:|---:|---:|---:|"]
    for name in tools:
        rate = files / med[name] if med[name] > 0 else float("inf")
        mbps = size / 1e6 / med[name] if med[name] > 0 else float("inf")
        vs_one = med["vnsift -j 1"] / med[name] if med[name] > 0 else float("nan")
        vs_cp = med[name] / med["cp -r"] if med["cp -r"] > 0 else float("nan")
        lines.append(f"| {name} | {med[name]:.3f} | {rate:.0f} | {mbps:.1f} | {vs_one:.2f} | {vs_cp:.2f} | "
                     f"{peaks[name] / 1024:.1f} |")
    lines.append("")
    if target:
        verdict = "met" if speedup >= target else "MISSED"
        lines.append(f"Speed-up of -j {cores} over -j 1: {speedup:.2f} (target at least {target:g}: {verdict})")
    else:
        lines.append(f"Speed-up of -j {cores} over -j 1: {speedup:.2f} (no target for {cores} processors)")
    lines.append("Exit status of vnsift: " + ", ".join(f"{name} {sorted(statuses[name])}" for name in tools
                                                      if name != "cp -r"))
    lines.append(f"Output trees of -j 1 and -j {cores}: " + ("identical" if same else "DIFFER"))
    return lines, same and statuses["vnsift -j 1"] == statuses[many]


# unifdef -m takes the files of the in-place benchmark in batches of this many per process.
UNIFDEF_BATCH = 64


def fresh_copy(src, work):
    """A copy of the tree `src` at `work`, made and put on the disk before a run."""
    shutil.rmtree(work, ignore_errors=True)
    subprocess.run(["cp", "-r", src, work], check=True)
    os.sync()


def replace_run(run):
    """Replaces the files of one run of replace_alone, in its own process."""
    directory, paths, hold = run
    for path in paths:
        # Held open over the rename, as vnsift holds it, the file replaced is freed as it
        # is closed, not while the rename holds the directory.
        replaced = open(path, "rb")
        data = replaced.read()
        if not hold:
            replaced.close()
        temporary = os.path.join(directory, ".replace-" + os.path.basename(path))
        with open(temporary, "wb") as f:
            f.write(data)
        os.chmod(temporary, 0o644)
        os.rename(temporary, path)
        replaced.close()
    return len(paths)


def replace_alone(paths, workers, hold=True):
    """Rewrites each file of `paths` with its own bytes the way vnsift --in-place puts a
    result in place (a temporary file beside it, written, then renamed over it, the file
    replaced held open until then unless not `hold`), by `workers` processes (threads of this interpreter
    would wait for each other) that take the files in runs of one directory, as vnsift's
    threads take them: what the file system alone takes to replace those files, without
    any filtering. Returns the seconds, the processes' start left out."""
    runs = []
    most = max(1, len(paths) // (2 * workers))
    for path in paths:
        directory = os.path.dirname(path)
        if runs and runs[-1][0] == directory and len(runs[-1][1]) < most:
            runs[-1][1].append(path)
        else:
            runs.append((directory, [path]))
    runs.sort(key=lambda run: -len(run[1]))
    with multiprocessing.get_context("fork").Pool(workers) as pool:
        pool.map(abs, range(workers))  # every process started
        start = time.perf_counter()
        pool.map(replace_run, [(directory, files, hold) for directory, files in runs], chunksize=1)
        return time.perf_counter() - start


def in_place_trees(args):
    """The trees of the in-place benchmark: (what it is, its directory, its files, how it is
    built)."""
    trees = [(f"{count} headers", f"{args.tree}-in-place-{count}", count,
              lambda tree, count=count: make_tree.build(tree, count)) for count in sorted({2000, args.in_place_files})]
    trees.append(("generated headers in one directory", f"{args.tree}-in-place-flat", args.in_place_files,
                  lambda tree: make_tree.build_flat(tree, args.in_place_files)))
    return trees


def in_place_benchmark(args):
    """vnsift -r --in-place over trees of 2,000 and of --in-place-files headers, and over a
    directory of as many generated headers that every one is rewritten, at -j 1 and -j (all
    processors), beside unifdef -m driven by xargs -P with as many processes, the vnsift of
    each --against build at -j (all processors), and the files that vnsift rewrites replaced
    alone by as many processes (the file system's share), holding each file replaced over
    its rename as vnsift does and letting it go before; each run on a fresh copy of the
    tree. Returns the report's lines and whether the trees vnsift rewrote at -j 1 and with
    all processors are the same."""
    cores = processors()
    vnsift = os.path.join(BUILD, "vnsift")
    unifdef = shutil.which("unifdef")
    healthy = True
    lines = []
    for what, tree, count, build in in_place_trees(args):
        src = os.path.join(tree, "src")
        marker = os.path.join(tree, "made")
        made = open(marker).read().split() if os.path.exists(marker) else []
        if not os.path.isdir(src) or len(made) != 2 or made[0] != str(count):
            files, size = build(tree)
            with open(marker, "w") as f:
                f.write(f"{files} {size}\n")
        else:
            files, size = int(made[0]), int(made[1])
        # unifdef is given the list of files, made once, as vnsift's walk finds them.
        listing = os.path.join(tree, "files")
        if not os.path.exists(listing) or os.path.getmtime(listing) < os.path.getmtime(marker):
            found = []
            for dirpath, _, filenames in os.walk(src):
                found += [os.path.relpath(os.path.join(dirpath, n), src) for n in filenames]
            with open(listing, "wb") as f:
                f.write(b"".join(n.encode() + b"\0" for n in sorted(found)))
        work = os.path.join(tree, "work")
        # The files vnsift rewrites, for the file system's share.
        fresh_copy(src, work)
        listed = subprocess.run([vnsift, "--quiet", "-r", "--list-changed"] + NAMES + [work], stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL)
        changed = [line for line in listed.stdout.decode("utf-8", "surrogateescape").splitlines() if line]
        many = f"vnsift -j {cores}"
        tools = {
            "vnsift -j 1": ([vnsift, "--quiet", "-j", "1", "-r", "--in-place"] + NAMES + [work], None),
            many: ([vnsift, "--quiet", "-j", str(cores), "-r", "--in-place"] + NAMES + [work], None),
        }
        for label, where in against_builds(args):
            tools[f"{label}: vnsift -j {cores}"] = ([os.path.join(where, "vnsift"), "--quiet", "-j", str(cores), "-r",
                                                     "--in-place"] + NAMES + [work], None)
        reference = f"unifdef -m, xargs -P {cores} -n {UNIFDEF_BATCH}"
        if unifdef:
            tools[reference] = (["xargs", "-0", "-a", listing, "-P", str(cores), "-n", str(UNIFDEF_BATCH), unifdef,
                                 "-m"] + NAMES, work)
        alone = f"the {len(changed)} files rewritten, replaced alone by {cores} processes"
        let_go = "the same, each file replaced let go before its rename"
        times = {name: [] for name in list(tools) + [alone, let_go]}
        statuses = {name: set() for name in tools}
        digests = {}
        for _ in range(args.reps):
            for name, (argv, cwd) in tools.items():
                fresh_copy(src, work)
                start = time.perf_counter()
                status = subprocess.run(argv, cwd=cwd, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL).returncode
                times[name].append(time.perf_counter() - start)
                statuses[name].add(status)
                if name != reference and name not in digests:
                    digests[name] = tree_digest(work)
            fresh_copy(src, work)
            times[alone].append(replace_alone(changed, cores))
            fresh_copy(src, work)
            times[let_go].append(replace_alone(changed, cores, hold=False))
        peaks = {}
        for name, (argv, cwd) in tools.items():
            fresh_copy(src, work)
            peaks[name] = peak_kib_in(argv, cwd)
        peaks[alone] = peaks[let_go] = float("nan")
        shutil.rmtree(work, ignore_errors=True)
        med = {k: statistics.median(v) for k, v in times.items()}
        same = all(digest == digests["vnsift -j 1"] for digest in digests.values())
        healthy = healthy and same and statuses["vnsift -j 1"] == statuses[many]
        lines += ["", f"in place: {what}, {files} files, {size / 1e6:.1f} MB, each run on a fresh copy; {args.reps} "
                  f"runs of each, interleaved; medians",
                  f"(vnsift --quiet -r --in-place with the names; unifdef -m with the same names, the files in "
                  f"batches of {UNIFDEF_BATCH}; {cores} processors; {len(changed)} of the files change)",
                  "| run | median s | files/s | MB/s | time x vnsift -j 1 | speed x unifdef | peak MiB |",
                  "|---|---:|---:|---:|---:|---:|---:|"]
        for name in times:
            rate = files / med[name] if med[name] > 0 else float("inf")
            mbps = size / 1e6 / med[name] if med[name] > 0 else float("inf")
            vs_one = med[name] / med["vnsift -j 1"] if med["vnsift -j 1"] > 0 else float("nan")
            vs_ref = med[reference] / med[name] if unifdef and med[name] > 0 else float("nan")
            lines.append(f"| {name} | {med[name]:.3f} | {rate:.0f} | {mbps:.1f} | {vs_one:.2f} | {vs_ref:.2f} | "
                         f"{peaks[name] / 1024:.1f} |")
        lines.append("")
        lines.append("Exit status: " + ", ".join(f"{name} {sorted(statuses[name])}" for name in tools))
        lines.append("Trees rewritten by every vnsift run: " + ("identical" if same else "DIFFER"))
    return lines, healthy


def tree_memory_benchmark(args):
    """Peak memory of vnsift -r over the trees of 2,000 and of --in-place-files headers (those
    of the in-place benchmark, built there) with --in-place (each run on a fresh copy),
    --output-dir (into a fresh directory) and --list-changed, at -j 1 and -j (all
    processors), for this build and each --against build: what a file more costs. Returns
    the report's lines."""
    cores = processors()
    counts = sorted({2000, args.in_place_files})
    builds = [("", BUILD)] + [(label + ": ", where) for label, where in against_builds(args)]
    modes = (("--in-place", []), ("--output-dir", ["--output-dir"]), ("--list-changed", ["--list-changed"]))
    lines = ["", f"Peak memory of vnsift -r over {' and '.join(f'{c:,}' for c in counts)} headers (the in-place "
             f"benchmark's trees), KiB, and what a file more adds between them",
             f"| run | " + " | ".join(f"{c:,} files" for c in counts) + " | KiB a file more |",
             "|---|" + "---:|" * (len(counts) + 1)]
    for prefix, where in builds:
        vnsift = os.path.join(where, "vnsift")
        for mode, extra in modes:
            for jobs in (1, cores):
                peaks = []
                for count in counts:
                    tree = f"{args.tree}-in-place-{count}"
                    src, work = os.path.join(tree, "src"), os.path.join(tree, "work")
                    if mode == "--in-place":
                        fresh_copy(src, work)
                        argv = [vnsift, "--quiet", "-j", str(jobs), "-r", "--in-place"] + NAMES + [work]
                    else:
                        shutil.rmtree(work, ignore_errors=True)
                        argv = [vnsift, "--quiet", "-j", str(jobs), "-r"] + extra + ([work] if mode == "--output-dir"
                                                                                       else []) + NAMES + [src]
                    peaks.append(peak_kib(argv))
                    shutil.rmtree(work, ignore_errors=True)
                growth = (f"{(peaks[-1] - peaks[0]) / (counts[-1] - counts[0]):.3f}" if len(counts) > 1
                          else "(one size)")
                lines.append(f"| {prefix}vnsift {mode} -j {jobs} | " + " | ".join(f"{p:,}" for p in peaks) +
                             f" | {growth} |")
    return lines


def many_files_benchmark(args):
    """Peak memory of vnsift -r over trees of a quarter of --many-files and of --many-files
    tiny headers (make_tree.build_many), both more than the tool takes up at once when the
    default is kept: to standard output and with --list-changed at -j 1 and -j (all
    processors), in place at -j (each run on a fresh copy), for this build and each
    --against build; what a file more costs, which a tree taken a part at a time keeps
    flat. Returns the report's lines."""
    cores = processors()
    counts = (args.many_files // 4, args.many_files)
    trees = []
    for count in counts:
        tree = f"{args.tree}-many-{count}"
        marker = os.path.join(tree, "made")
        if not os.path.exists(marker):
            make_tree.build_many(tree, count)
            with open(marker, "w") as f:
                f.write(f"{count}\n")
        trees.append(tree)
    builds = [("", BUILD)] + [(label + ": ", where) for label, where in against_builds(args)]
    runs = [("to standard output", [], 1), ("to standard output", [], cores), ("--list-changed", ["--list-changed"], 1),
            ("--list-changed", ["--list-changed"], cores), ("--in-place", ["--in-place"], cores)]
    lines = ["", f"Peak memory of vnsift -r over {counts[0]:,} and {counts[1]:,} tiny headers, 200 to a directory, "
             f"KiB, and what a file more adds between them",
             f"| run | {counts[0]:,} files | {counts[1]:,} files | KiB a file more |", "|---|---:|---:|---:|"]
    for prefix, where in builds:
        vnsift = os.path.join(where, "vnsift")
        for label, extra, jobs in runs:
            peaks = []
            for tree in trees:
                src, work = os.path.join(tree, "src"), os.path.join(tree, "work")
                target = src
                if extra == ["--in-place"]:
                    fresh_copy(src, work)
                    target = work
                peaks.append(peak_kib([vnsift, "--quiet", "-j", str(jobs), "-r"] + extra + NAMES + [target]))
                shutil.rmtree(work, ignore_errors=True)
            growth = (peaks[1] - peaks[0]) / (counts[1] - counts[0]) if counts[1] > counts[0] else float("nan")
            lines.append(f"| {prefix}vnsift {label} -j {jobs} | {peaks[0]:,} | {peaks[1]:,} | {growth:.3f} |")
    return lines


STDOUT_TREE_LARGE = 64 << 20


def stdout_tree_benchmark(args):
    """vnsift -r to standard output (a file) at -j 1 and -j (all processors) over a tree of
    2,000 headers whose first file is 64 MiB: with several threads the results of the files
    after it are kept while it is written, within their budget, so that the peak stays
    near one thread's; --symbols, whose names the threads count themselves; and --diff,
    with the vnsift of each --against build beside them at -j N. Returns the report's lines
    and whether every run of a kind wrote the same."""
    cores = processors()
    vnsift = os.path.join(BUILD, "vnsift")
    tree = f"{args.tree}-stdout"
    src = os.path.join(tree, "src")
    marker = os.path.join(tree, "made")
    if not os.path.exists(marker):
        files, size = make_tree.build(tree, 2000)
        # The first file of the walk's order: the tree's headers over again up to its size.
        pieces, total = [], 0
        for dirpath, _, filenames in sorted(os.walk(src)):
            for name in sorted(filenames):
                with open(os.path.join(dirpath, name), "rb") as f:
                    pieces.append(f.read())
                total += len(pieces[-1])
            if total >= STDOUT_TREE_LARGE:
                break
        large = b"".join(pieces)
        while len(large) < STDOUT_TREE_LARGE:
            large += large
        with open(os.path.join(src, "0-large.h"), "wb") as f:
            f.write(large[:STDOUT_TREE_LARGE] + b"\n")
        with open(marker, "w") as f:
            f.write(f"{files + 1} {size + STDOUT_TREE_LARGE + 1}\n")
    files, size = (int(x) for x in open(marker).read().split())
    out = os.path.join(tree, "out")
    extras = ("", " --symbols", " --diff")
    runs = {f"vnsift{extra} -j {n}": [vnsift, "--quiet"] + ([extra.strip()] if extra else []) + ["-j", str(n), "-r"] +
            NAMES + [src] for extra in extras for n in (1, cores)}
    for label, where in against_builds(args):
        for extra in extras:
            runs[f"{label}: vnsift{extra} -j {cores}"] = ([os.path.join(where, "vnsift"), "--quiet"] +
                                                         ([extra.strip()] if extra else []) +
                                                         ["-j", str(cores), "-r"] + NAMES + [src])
    times = {name: [] for name in runs}
    digests = {}
    for _ in range(args.reps):
        for name, argv in runs.items():
            with open(out, "wb") as f:
                start = time.perf_counter()
                subprocess.run(argv, stdout=f, stderr=subprocess.DEVNULL)
                times[name].append(time.perf_counter() - start)
            digests.setdefault(name, digest(out))
    def kind(name):
        return name.split(": ")[-1].split(" -j ")[0]

    kinds = {kind(name) for name in runs}
    peaks = {}
    for name, argv in runs.items():
        with open(out, "wb") as f:
            res = subprocess.run(["/usr/bin/time", "-f", "%M"] + argv, stdout=f, stderr=subprocess.PIPE)
        try:
            peaks[name] = int(res.stderr.decode().strip().splitlines()[-1])
        except (ValueError, IndexError):
            peaks[name] = float("nan")
    os.remove(out)
    same = all(len({digests[name] for name in runs if kind(name) == k}) == 1 for k in kinds)
    med = {k: statistics.median(v) for k, v in times.items()}
    lines = ["", f"to standard output: {files} headers, {size / 1e6:.1f} MB, the first of them "
             f"{STDOUT_TREE_LARGE >> 20} MiB; {args.reps} runs of each, interleaved; medians",
             "(vnsift --quiet -r with the names, with --symbols and with --diff; standard output a file)",
             "| run | median s | MB/s | peak MiB |", "|---|---:|---:|---:|"]
    for name in runs:
        lines.append(f"| {name} | {med[name]:.3f} | {size / 1e6 / med[name]:.1f} | {peaks[name] / 1024:.1f} |")
    lines += ["", f"Outputs of every run of each kind (-j 1, -j {cores}, other builds): " +
              ("identical" if same else "DIFFER")]
    return lines, same


READINGS = ("auto", "bytes", "cp932")
CP932_SMALL = 5_000_000


def reading_benchmark(args, report):
    """-e auto against -e bytes and -e cp932 on the CP932 corpora and on headers.h. The
    order of the three turns by one at each round, so that none always runs first."""
    vnsift = os.path.join(BUILD, "vnsift")
    # The control: the largest of them with no character ending in 0x5C.
    files = [("cp932.h", min(CP932_SMALL, args.size), [])]
    if args.size > CP932_SMALL:
        files.append(("cp932-large.h", args.size, []))
    files.append((files[-1][0].replace(".h", "-without-5c.h"), files[-1][1], ["--without-5c"]))
    os.makedirs(args.corpus, exist_ok=True)
    for name, size, flags in files:
        if not os.path.exists(os.path.join(args.corpus, name)):
            subprocess.check_call([sys.executable, os.path.join(ROOT, "bench", "make_cp932_corpus.py")] + flags +
                                  [os.path.join(args.corpus, name), str(size)])
    if not os.path.exists(os.path.join(args.corpus, "headers.h")):
        subprocess.check_call([sys.executable, os.path.join(ROOT, "bench", "make_corpus.py"), args.corpus,
                               str(args.size)] + NAMES)
    work = os.path.join(args.corpus, "out")
    os.makedirs(work, exist_ok=True)
    healthy = True
    report.append(f"{args.reps} runs of each reading per file, interleaved; medians. "
                  f"vnsift {' '.join(NAMES)} -e READING FILE.")
    print("\n".join(report))
    for corpus_file in [name for name, _, _ in files] + ["headers.h"]:
        path = os.path.join(args.corpus, corpus_file)
        size = os.path.getsize(path)
        with open(path, "rb") as f:
            text_lines = f.read().split(b"\n")
        high = sum(1 for line in text_lines if max(line, default=0) >= 0x80)
        runs = {r: [vnsift] + NAMES + ["-e", r, path] for r in READINGS}
        outs = {r: os.path.join(work, f"reading_{r}.out") for r in READINGS}
        wall = {r: [] for r in READINGS}
        cpu = {r: [] for r in READINGS}
        statuses = {r: set() for r in READINGS}
        for rep in range(args.reps):
            for r in READINGS[rep % 3:] + READINGS[:rep % 3]:
                w, c, status = timed_run_cpu(runs[r], outs[r])
                wall[r].append(w)
                cpu[r].append(c)
                statuses[r].add(status)
        med = {r: statistics.median(wall[r]) for r in READINGS}
        med_cpu = {r: statistics.median(cpu[r]) for r in READINGS}
        warned = {}
        for r in ("auto", "bytes"):
            res = subprocess.run(runs[r][:-1] + ["-W", "all", path], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            warned[r] = res.stderr.count(b"Double-byte character ending in 0x5C")
        lines = ["", f"{corpus_file}: {size / 1e6:.1f} MB, {len(text_lines)} lines, {high} of them holding a byte "
                 f"from 0x80 up; -W all warns of a double-byte character ending in 0x5C at {warned['auto']} lines",
                 "| reading | median s | MB/s | throughput x bytes | processor s | processor time x bytes |",
                 "|---|---:|---:|---:|---:|---:|"]
        for r in READINGS:
            label = "-e auto (the default)" if r == "auto" else f"-e {r}"
            mbps = size / 1e6 / med[r] if med[r] > 0 else float("inf")
            vs_bytes = med["bytes"] / med[r] if med[r] > 0 else float("nan")
            cpu_x = med_cpu[r] / med_cpu["bytes"] if med_cpu["bytes"] > 0 else float("nan")
            lines.append(f"| {label} | {med[r]:.4f} | {mbps:.1f} | {vs_bytes:.3f} | {med_cpu[r]:.4f} | {cpu_x:.3f} |")
        lines.append("")
        verdict = "met" if med["auto"] <= med["bytes"] * 1.1 else "MISSED"
        lines.append(f"Throughput of -e auto: {med['bytes'] / med['auto']:.3f} times -e bytes "
                     f"(at least 0.9 wanted: {verdict})")
        lines.append("Exit status of vnsift: " + ", ".join(f"{r} {sorted(statuses[r])}" for r in READINGS))
        healthy = healthy and all(statuses[r] == {0} for r in READINGS)
        lines.append("Outputs of -e bytes and -e auto: " +
                     describe_difference(outs["bytes"], outs["auto"], "-e bytes", "-e auto"))
        lines.append("Outputs of -e cp932 and -e auto: " +
                     describe_difference(outs["cp932"], outs["auto"], "-e cp932", "-e auto"))
        print("\n".join(lines))
        report += lines
    return healthy


# ---- the plug-in path ------------------------------------------------------------------

def plugin_dir_for(corpus, label, module):
    """A directory holding a copy of `module` as VNSIFT.PPP and the benchmark's VNSIFT.cfg
    (the module reads it from its own directory)."""
    where = os.path.join(corpus, "plugin-" + "".join(c if c.isalnum() else "_" for c in label))
    os.makedirs(where, exist_ok=True)
    shutil.copyfile(module, os.path.join(where, "VNSIFT.PPP"))
    with open(os.path.join(where, "VNSIFT.cfg"), "w") as f:
        f.write(" ".join(NAMES) + "\n-f\n")
    return where


def wine_server_pid(prefix):
    """The wine server of `prefix`, found by the WINEPREFIX it was started with; None if none runs."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/comm") as f:
                if not f.read().startswith("wineserver"):
                    continue
            with open(f"/proc/{entry}/environ", "rb") as f:
                if b"WINEPREFIX=" + os.fsencode(prefix) + b"\0" in f.read():
                    return int(entry)
        except OSError:
            continue
    return None


def process_seconds(pid):
    """User and system seconds a process has used so far (0 when it is gone)."""
    if pid is None:
        return 0.0
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    except (OSError, IndexError, ValueError):
        return 0.0


def plugin_rows(label_tool, tool, hosts, path, env=None):
    """The runs of one table: the tool, to a file and with its output discarded, then each
    host row (label, host program, module directory, extra options, environment, whether
    its output is discarded). Each row is (label, argv, environment, argv of the untimed
    run that writes the output of a row whose output is discarded, else None)."""
    rows = [(label_tool, tool + [path], env, None), (label_tool + DISCARDED, tool + [path], env, tool + [path])]
    for label, host, module_dir, extra, row_env, discarded in hosts:
        argv = [host, "--module", module_dir + "/VNSIFT.PPP", "--report", os.devnull, "--windows", "none",
                "--buffer", "4096"] + extra + [path]
        rows.append((label, argv, row_env or env, argv if discarded else None))
    return rows


def time_rows(rows, reps, work, server=None):
    """Runs the rows interleaved `reps` times; medians of wall and processor seconds (the
    wine server's share added, and given apart), and each row's output file. A row whose
    output is discarded writes it onto the null device while it is timed, and its untimed
    run writes it into its file, which is then compared as every other."""
    wall = {r[0]: [] for r in rows}
    cpu = {r[0]: [] for r in rows}
    served = {r[0]: [] for r in rows}
    outs = {r[0]: os.path.join(work, "plugin_" + "".join(c if c.isalnum() else "_" for c in r[0]) + ".out")
            for r in rows}
    for rep in range(reps):
        # The order turns by one each round, so that no row always follows the same one.
        for label, argv, env, check in rows[rep % len(rows):] + rows[:rep % len(rows)]:
            before = process_seconds(server)
            with open(os.devnull if check else outs[label], "wb") as out:
                os.sync()
                start_usage = resource.getrusage(resource.RUSAGE_CHILDREN)
                start = time.perf_counter()
                subprocess.run(argv, stdout=out, stderr=subprocess.DEVNULL, env=env)
                w = time.perf_counter() - start
                end_usage = resource.getrusage(resource.RUSAGE_CHILDREN)
            s = process_seconds(server) - before
            c = (end_usage.ru_utime - start_usage.ru_utime) + (end_usage.ru_stime - start_usage.ru_stime)
            wall[label].append(w)
            cpu[label].append(c + s)
            served[label].append(s)
    for label, _, env, check in rows:
        if check:
            with open(outs[label], "wb") as out:
                subprocess.run(check, stdout=out, stderr=subprocess.DEVNULL, env=env)
    med = {k: (statistics.median(wall[k]), statistics.median(cpu[k]), statistics.median(served[k])) for k in wall}
    return med, outs


PASS_THROUGH = "pass-through (no filter)"
# A row whose output goes onto the null device. For the host (with --stream) the text
# received is then held nowhere but in one buffer it reuses: what the plug-in path itself
# costs, without the memory of a document and the writing of the text, which are the same
# with or without the filter (the pass-through rows show them).
DISCARDED = ", output discarded"
STREAMED = ", streamed" + DISCARDED


def plugin_table(title, rows, med, outs, with_server, input_path):
    tool = rows[0][0]
    lines = ["", title]
    if with_server:
        lines += ["| run | median s | time x " + tool + " | processor s | of it wine server s | processor / wall |",
                  "|---|---:|---:|---:|---:|---:|"]
    else:
        lines += ["| run | median s | time x " + tool + " | processor s | processor / wall |",
                  "|---|---:|---:|---:|---:|"]
    for label, _, _, _ in rows:
        w, c, s = med[label]
        ratio = w / med[tool][0] if med[tool][0] > 0 else float("nan")
        busy = c / w if w > 0 else float("nan")
        if with_server:
            lines.append(f"| {label} | {w:.3f} | {ratio:.2f} | {c:.3f} | {s:.3f} | {busy:.2f} |")
        else:
            lines.append(f"| {label} | {w:.3f} | {ratio:.2f} | {c:.3f} | {busy:.2f} |")
    lines.append("")
    reference = digest(outs[tool])
    for label, _, _, _ in rows[1:]:
        # Without a filter the host receives the file itself.
        if label.startswith(PASS_THROUGH):
            same, what = digest(outs[label]) == digest(input_path), "the file's own bytes"
        else:
            same, what = digest(outs[label]) == reference, "the same as " + tool
        lines.append(f"Output of {label}: " + (what if same else "DIFFERS"))
    return lines


def plugin_benchmark(args, report):
    """The plug-in path against the command-line tool on the corpus, wall and processor
    time, natively and, with a Windows build and wine at hand, under wine; with
    --against, the plug-in paths of other builds in the same runs. Returns whether every
    output was the tool's."""
    if not all(os.path.exists(os.path.join(args.corpus, f)) for f in CORPUS_FILES):
        subprocess.check_call([sys.executable, os.path.join(ROOT, "bench", "make_corpus.py"), args.corpus,
                               str(args.size)] + NAMES)
    work = os.path.join(args.corpus, "out")
    os.makedirs(work, exist_ok=True)
    against = against_builds(args)
    report.append(f"{args.reps} runs of each per file, interleaved (the order turning by one each round); medians. "
                  "\"processor s\" is the user and system time of the run (and its children).")
    print("\n".join(report))
    healthy = True
    native = plugin_dir_for(args.corpus, "native", os.path.join(BUILD, "VNSIFT.PPP"))
    host = os.path.join(BUILD, "vnsift-host")
    hosts = [("plug-in path", host, native, [], None, False),
             ("plug-in path" + STREAMED, host, native, ["--stream"], None, True),
             (PASS_THROUGH, host, native, ["--pass-through"], None, False),
             (PASS_THROUGH + STREAMED, host, native, ["--pass-through", "--stream"], None, True)]
    for label, where in against:
        hosts.append((f"plug-in path, {label}", os.path.join(where, "vnsift-host"),
                      plugin_dir_for(args.corpus, "native-" + label, os.path.join(where, "VNSIFT.PPP")), [],
                      dict(os.environ, LD_LIBRARY_PATH=where), False))
    for corpus_file in CORPUS_FILES:
        path = os.path.join(args.corpus, corpus_file)
        rows = plugin_rows("vnsift (names)", [os.path.join(BUILD, "vnsift")] + NAMES, hosts, path)
        med, outs = time_rows(rows, args.reps, work)
        lines = plugin_table(f"{corpus_file}: {os.path.getsize(path) / 1e6:.1f} MB, natively", rows, med, outs, False,
                             path)
        healthy = healthy and "DIFFERS" not in "".join(lines)
        print("\n".join(lines))
        report += lines
    win32 = os.path.abspath(args.win32)
    needed = [os.path.join(win32, n) for n in ("VNSIFT.PPP", "vnsift-host.exe", "vnsift.exe")]
    if not shutil.which("wine") or not all(os.path.exists(n) for n in needed):
        lines = ["", f"Under wine: not measured (needs wine and {', '.join(needed)})"]
        print("\n".join(lines))
        report += lines
        return healthy
    prefix = os.path.join(win32, "wineprefix")
    env = dict(os.environ, WINEPREFIX=prefix, WINEARCH="win32", WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
    # A wine server of its own that stays for all the runs: its start is no run's, and
    # its processor time is read before and after each run and added to the run's.
    subprocess.run(["wineserver", "-k"], env=env, stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-p"], env=env, stderr=subprocess.DEVNULL)
    subprocess.run(["wine", os.path.join(win32, "vnsift.exe"), "--version"], env=env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    server = wine_server_pid(prefix)
    winpath = lambda p: "Z:" + p.replace("/", "\\")
    wine_module = plugin_dir_for(args.corpus, "wine", os.path.join(win32, "VNSIFT.PPP"))
    wine_host = ["wine", os.path.join(win32, "vnsift-host.exe")]
    try:
        for corpus_file in CORPUS_FILES:
            path = os.path.join(args.corpus, corpus_file)
            tool = ["wine", os.path.join(win32, "vnsift.exe")] + NAMES + [winpath(path)]
            rows = [("vnsift.exe (names)", tool, env, None), ("vnsift.exe (names)" + DISCARDED, tool, env, tool)]
            plug = wine_host + ["--module", winpath(wine_module + "/VNSIFT.PPP"), "--report", "NUL",
                                "--windows", "none", "--buffer", "4096"]
            # The host's own null device: under wine, the text written to a standard output
            # on the system's /dev/null took the plug-in path twice its time.
            discard = ["--output", "NUL"]
            rows.append(("plug-in path", plug + [winpath(path)], env, None))
            rows.append(("plug-in path" + STREAMED, plug + ["--stream"] + discard + [winpath(path)], env,
                         plug + ["--stream", winpath(path)]))
            rows.append((PASS_THROUGH, plug + ["--pass-through", winpath(path)], env, None))
            rows.append((PASS_THROUGH + STREAMED, plug + ["--pass-through", "--stream"] + discard + [winpath(path)],
                         env, plug + ["--pass-through", "--stream", winpath(path)]))
            for label, where in against:
                other = where if os.path.exists(os.path.join(where, "vnsift-host.exe")) else where + "-win32"
                if not os.path.exists(os.path.join(other, "vnsift-host.exe")):
                    continue
                if os.path.exists(os.path.join(other, "vnsift.exe")):
                    rows.append((f"vnsift.exe (names), {label}",
                                 ["wine", os.path.join(other, "vnsift.exe")] + NAMES + [winpath(path)], env, None))
                module_dir = plugin_dir_for(args.corpus, "wine-" + label, os.path.join(other, "VNSIFT.PPP"))
                rows.append((f"plug-in path, {label}",
                             ["wine", os.path.join(other, "vnsift-host.exe"), "--module",
                              winpath(module_dir + "/VNSIFT.PPP"), "--report", "NUL", "--windows", "none",
                              "--buffer", "4096", winpath(path)], env, None))
            med, outs = time_rows(rows, args.reps, work, server)
            lines = plugin_table(f"{corpus_file}: {os.path.getsize(path) / 1e6:.1f} MB, under wine "
                                 f"({subprocess.run(['wine', '--version'], stdout=subprocess.PIPE, text=True).stdout.strip()})",
                                 rows, med, outs, True, path)
            healthy = healthy and "DIFFERS" not in "".join(lines)
            print("\n".join(lines))
            report += lines
    finally:
        subprocess.run(["wineserver", "-k"], env=env, stderr=subprocess.DEVNULL)
    return healthy


def main():
    global BUILD
    ap = argparse.ArgumentParser()
    ap.add_argument("--reps", type=int, default=5)
    ap.add_argument("--corpus", default=os.path.join(ROOT, "build", "bench-corpus"))
    ap.add_argument("--size", type=int, default=100_000_000)
    ap.add_argument("--markdown", help="also write the tables to this file")
    ap.add_argument("--build", default=BUILD, help="the release build to time (default build/release)")
    ap.add_argument("--tree", default=os.path.join(ROOT, "build", "bench-tree"), help="where the tree is built")
    ap.add_argument("--tree-files", type=int, default=6000, help="files in the tree (default 6000)")
    ap.add_argument("--many-files", type=int, default=200000,
                    help="tiny headers in the larger tree of the memory benchmark of many files, a quarter "
                         "of them in the smaller (default 200000; 0 leaves it out)")
    ap.add_argument("--in-place-files", type=int, default=20000,
                    help="files in the larger tree of the in-place benchmark (default 20000; the smaller has 2000)")
    skip = ap.add_mutually_exclusive_group()
    skip.add_argument("--no-tree", action="store_true", help="leave out the tree benchmark")
    skip.add_argument("--tree-only", action="store_true", help="run the tree benchmark only")
    skip.add_argument("--readings", action="store_true",
                      help="run only the benchmark of -e auto against -e bytes and -e cp932")
    skip.add_argument("--dense", action="store_true",
                      help="run only dense.c and the configuration of many names")
    skip.add_argument("--plugin", action="store_true",
                      help="run only the benchmark of the plug-in path against vnsift, natively and under wine")
    ap.add_argument("--win32", default=os.path.join(ROOT, "build", "win32"),
                    help="with --plugin: the Windows build timed under wine (default build/win32)")
    ap.add_argument("--against", action="append", metavar="LABEL=DIR",
                    help="with --plugin: also the plug-in path of the build in DIR (and under wine of DIR-win32, "
                         "or DIR when it holds vnsift-host.exe), labelled LABEL; with the corpus files: also the "
                         "vnsift of DIR with each file's names; in the in-place benchmark, its vnsift on all processors")
    args = ap.parse_args()
    BUILD = os.path.abspath(args.build)
    report = [f"Machine: {machine()}"]
    if args.readings:
        healthy = reading_benchmark(args, report)
        if args.markdown:
            with open(args.markdown, "w") as f:
                f.write("\n".join(report) + "\n")
        sys.exit(0 if healthy else 1)
    if args.dense:
        corpus_files(args, report, ("dense.c",))
        healthy = many_names_benchmark(args, report)
        if args.markdown:
            with open(args.markdown, "w") as f:
                f.write("\n".join(report) + "\n")
        sys.exit(0 if healthy else 1)
    if args.plugin:
        healthy = plugin_benchmark(args, report)
        if args.markdown:
            with open(args.markdown, "w") as f:
                f.write("\n".join(report) + "\n")
        sys.exit(0 if healthy else 1)
    healthy = True
    if args.tree_only:
        print("\n".join(report))
    else:
        corpus_files(args, report)
        healthy = many_names_benchmark(args, report)
    if not args.no_tree:
        lines, tree_healthy = tree_benchmark(args)
        healthy = healthy and tree_healthy
        print("\n".join(lines))
        report += lines
        lines, in_place_healthy = in_place_benchmark(args)
        healthy = healthy and in_place_healthy
        print("\n".join(lines))
        report += lines
        lines = tree_memory_benchmark(args)
        print("\n".join(lines))
        report += lines
        if args.many_files > 0:
            lines = many_files_benchmark(args)
            print("\n".join(lines))
            report += lines
        lines, stdout_healthy = stdout_tree_benchmark(args)
        healthy = healthy and stdout_healthy
        print("\n".join(lines))
        report += lines
    if args.markdown:
        with open(args.markdown, "w") as f:
            f.write("\n".join(report) + "\n")
    sys.exit(0 if healthy else 1)


if __name__ == "__main__":
    main()
