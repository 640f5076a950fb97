#!/usr/bin/env python3
"""Throughput and peak memory of vnsift, side by side with unifdef -K and with cat, on
the same inputs in one run, interleaved and repeated; prints medians and ratios, and
where the outputs of vnsift and unifdef differ.

    bench/run.py [--reps N] [--size BYTES] [--corpus DIR] [--markdown FILE]

Expects the release build (bench/run.sh builds it and installs unifdef and GNU time)."""
import argparse
import hashlib
import os
import platform
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build", "release")
# Names the system headers test; -U__cplusplus drops their C++ parts, -U__ASSEMBLER__
# their assembler parts.
NAMES = ["-D__GNUC__=12", "-D__x86_64__", "-D_GNU_SOURCE", "-U__cplusplus", "-U__STRICT_ANSI__", "-U__ASSEMBLER__"]
CORPUS_FILES = ("headers.h", "dense.c", "longlines.c")


def timed_run(argv, out_path):
    """Wall seconds of one run, its output to out_path. What earlier runs wrote is put on
    the disk first (and out_path emptied), so that no run pays for another's writeback."""
    with open(out_path, "wb") as out:
        os.sync()
        start = time.perf_counter()
        proc = subprocess.Popen(argv, stdout=out, stderr=subprocess.DEVNULL)
        proc.wait()
        return time.perf_counter() - start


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


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--reps", type=int, default=5)
    ap.add_argument("--corpus", default=os.path.join(ROOT, "build", "bench-corpus"))
    ap.add_argument("--size", type=int, default=100_000_000)
    ap.add_argument("--markdown", help="also write the tables to this file")
    args = ap.parse_args()
    if not all(os.path.exists(os.path.join(args.corpus, f)) for f in CORPUS_FILES):
        subprocess.check_call([sys.executable, os.path.join(ROOT, "bench", "make_corpus.py"), args.corpus,
                               str(args.size)] + NAMES)
    # The module reads VNSIFT.cfg from its own directory: a copy of it beside the file.
    plugin_dir = os.path.join(args.corpus, "plugin")
    os.makedirs(plugin_dir, exist_ok=True)
    module = os.path.join(plugin_dir, "VNSIFT.PPP")
    shutil.copyfile(os.path.join(BUILD, "VNSIFT.PPP"), module)
    with open(os.path.join(plugin_dir, "VNSIFT.cfg"), "w") as f:
        f.write(" ".join(NAMES) + "\n-f\n")
    unifdef = shutil.which("unifdef")
    work = os.path.join(args.corpus, "out")
    os.makedirs(work, exist_ok=True)
    report = [f"Machine: {machine()}", f"{args.reps} runs of each tool per file, interleaved; medians."]
    print("\n".join(report))
    for corpus_file in CORPUS_FILES:
        path = os.path.join(args.corpus, corpus_file)
        size = os.path.getsize(path)
        tools = {
            "vnsift (names)": [os.path.join(BUILD, "vnsift")] + NAMES + [path],
            "vnsift (none)": [os.path.join(BUILD, "vnsift"), path],
            "plug-in path": [os.path.join(BUILD, "vnsift-host"), "--module", module,
                             "--report", os.devnull, "--windows", "none", "--buffer", "4096", path],
            "cat": ["cat", path],
        }
        if unifdef:
            tools["unifdef -K"] = [unifdef, "-K"] + NAMES + [path]
        times = {k: [] for k in tools}
        outs = {k: os.path.join(work, k.replace(" ", "_").replace("(", "").replace(")", "") + ".out") for k in tools}
        for _ in range(args.reps):
            for name, argv in tools.items():
                times[name].append(timed_run(argv, outs[name]))
        peaks = {name: peak_kib(argv) for name, argv in tools.items()}
        med = {k: statistics.median(v) for k, v in times.items()}
        lines = [f"", f"{corpus_file}: {size / 1e6:.1f} MB",
                 f"| tool | median s | MB/s | throughput x unifdef -K | time x cat | peak MiB |",
                 f"|---|---:|---:|---:|---:|---:|"]
        for name in tools:
            mbps = size / 1e6 / med[name] if med[name] > 0 else float("inf")
            vs_ref = (med["unifdef -K"] / med[name]) if unifdef and med[name] > 0 else float("nan")
            vs_cat = med[name] / med["cat"] if med["cat"] > 0 else float("nan")
            lines.append(f"| {name} | {med[name]:.3f} | {mbps:.1f} | {vs_ref:.1f} | {vs_cat:.2f} | {peaks[name] / 1024:.1f} |")
        if unifdef:
            lines.append("")
            lines.append("Outputs of vnsift (names) and unifdef -K: " +
                         describe_difference(outs["unifdef -K"], outs["vnsift (names)"], "unifdef -K", "vnsift"))
        same = digest(outs["vnsift (names)"]) == digest(outs["plug-in path"])
        lines.append("Outputs of vnsift (names) and the plug-in path: " + ("identical" if same else "DIFFER"))
        print("\n".join(lines))
        report += lines
    if args.markdown:
        with open(args.markdown, "w") as f:
            f.write("\n".join(report) + "\n")


if __name__ == "__main__":
    main()
