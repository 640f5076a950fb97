#!/usr/bin/env python3
"""Throughput and peak memory of vnsift, side by side with the reference tool and with
cat, on the same inputs in one run, interleaved and repeated; prints medians and ratios.

    bench/run.py [--reps N] [--size BYTES] [--corpus DIR]

Expects the release build (bench/run.sh builds it and installs the reference tool)."""
import argparse
import hashlib
import os
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build", "release")
NAMES = ["-D__GNUC__=12", "-D__x86_64__", "-D_GNU_SOURCE", "-U__cplusplus", "-U__STRICT_ANSI__", "-U__ASSEMBLER__"]

def run_once(argv, out_path):
    """Wall seconds and peak resident memory (KiB) of one run, output to out_path."""
    with open(out_path, "wb") as out:
        start = time.perf_counter()
        proc = subprocess.Popen(argv, stdout=out, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(proc.pid, 0)
        elapsed = time.perf_counter() - start
    return elapsed, usage.ru_maxrss, os.waitstatus_to_exitcode(status)

def digest(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for piece in iter(lambda: f.read(1 << 20), b""):
            h.update(piece)
    return h.hexdigest()

def first_difference(a, b):
    with open(a, "rb") as fa, open(b, "rb") as fb:
        da, db = fa.read(), fb.read()
    n = min(len(da), len(db))
    i = next((k for k in range(n) if da[k] != db[k]), n)
    line = da[:i].count(b"\n") + 1
    return f"first difference at byte {i} (line {line}); sizes {len(da)} and {len(db)}"

def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--reps", type=int, default=5)
    ap.add_argument("--corpus", default=os.path.join(ROOT, "build", "bench-corpus"))
    ap.add_argument("--size", type=int, default=100_000_000)
    args = ap.parse_args()
    if not os.path.exists(os.path.join(args.corpus, "headers.h")):
        subprocess.check_call([sys.executable, os.path.join(ROOT, "bench", "make_corpus.py"), args.corpus, str(args.size)])
    cfg = os.path.join(args.corpus, "VNSIFT.cfg")
    with open(cfg, "w") as f:
        f.write("\n".join(NAMES) + "\n-f\n")
    reference = shutil.which("unifdef")
    work = os.path.join(args.corpus, "out")
    os.makedirs(work, exist_ok=True)
    for corpus_file in ("headers.h", "dense.c", "longlines.c"):
        path = os.path.join(args.corpus, corpus_file)
        size = os.path.getsize(path)
        tools = {
            "vnsift (names)": [os.path.join(BUILD, "vnsift")] + NAMES + [path],
            "vnsift (none)": [os.path.join(BUILD, "vnsift"), path],
            "plug-in path": [os.path.join(BUILD, "vnsift-host"), "--module", os.path.join(BUILD, "VNSIFT.PPP"),
                             "--config", cfg, "--buffer", "4096", path],
            "cat": ["cat", path],
        }
        if reference:
            tools["reference -K"] = [reference, "-K"] + NAMES + [path]
        times = {k: [] for k in tools}
        peaks = {k: [] for k in tools}
        outs = {k: os.path.join(work, k.replace(" ", "_").replace("(", "").replace(")", "") + ".out") for k in tools}
        for _ in range(args.reps):
            for name, argv in tools.items():
                t, peak, _ = run_once(argv, outs[name])
                times[name].append(t)
                peaks[name].append(peak)
        med = {k: statistics.median(v) for k, v in times.items()}
        print(f"\n{corpus_file}: {size / 1e6:.1f} MB, {args.reps} runs each, interleaved")
        print(f"{'tool':18} {'median s':>9} {'MB/s':>9} {'x reference':>12} {'x cat (time)':>13} {'peak MiB':>9}")
        for name in tools:
            mbps = size / 1e6 / med[name] if med[name] > 0 else float("inf")
            vs_ref = (med["reference -K"] / med[name]) if reference and med[name] > 0 else float("nan")
            vs_cat = med[name] / med["cat"] if med["cat"] > 0 else float("nan")
            print(f"{name:18} {med[name]:9.3f} {mbps:9.1f} {vs_ref:12.1f} {vs_cat:13.2f} {max(peaks[name]) / 1024:9.1f}")
        if reference:
            a, b = outs["vnsift (names)"], outs["reference -K"]
            same = digest(a) == digest(b)
            print("outputs of vnsift and the reference:", "identical" if same else "differ: " + first_difference(a, b))
        a, b = outs["vnsift (names)"], outs["plug-in path"]
        print("outputs of vnsift and the plug-in path:", "identical" if digest(a) == digest(b) else "differ: " + first_difference(a, b))

if __name__ == "__main__":
    main()
