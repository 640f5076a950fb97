#!/usr/bin/env python3
"""Builds the benchmark corpus in a directory: the system's C headers joined into one
file of about 100 MB (each header followed by a line end), a file dense with directives,
and a file of long lines. Deterministic for a given machine.

    make_corpus.py DIR [SIZE [NAME-OPTION...]]

With unifdef on the machine and the benchmark's -D and -U options given, a header that
unifdef cannot process with them (it stops at the first conditional it finds
inappropriate, leaving the rest of its output out) is left out of the corpus, so that
both tools are timed on the whole of the same text."""
import os
import random
import shutil
import subprocess
import sys

def headers():
    found = []
    for root in ("/usr/include",):
        for dirpath, dirnames, filenames in os.walk(root):
            dirnames.sort()
            for name in sorted(filenames):
                if name.endswith((".h", ".hpp", ".hh", ".hxx")):
                    found.append(os.path.join(dirpath, name))
    return found

def accepted_by_unifdef(files, names):
    unifdef = shutil.which("unifdef")
    if not unifdef or not names:
        return files
    kept = []
    for f in files:
        try:
            data = open(f, "rb").read()
        except OSError:
            continue
        status = subprocess.run([unifdef, "-K"] + names, input=data, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL).returncode
        if status in (0, 1):  # 1: its output differs from its input
            kept.append(f)
    print(f"corpus: {len(kept)} of {len(files)} headers taken (the others stop unifdef)", file=sys.stderr)
    return kept

def joined_headers(path, target, names):
    files = accepted_by_unifdef(headers(), names)
    written = 0
    with open(path, "wb") as out:
        while written < target and files:
            for f in files:
                try:
                    data = open(f, "rb").read()
                except OSError:
                    continue
                out.write(data)
                out.write(b"\n")
                written += len(data) + 1
                if written >= target:
                    break
    return written

def dense_directives(path, target):
    rnd = random.Random(7)
    names = ["FEATURE_A", "FEATURE_B", "LEGACY", "DEBUG", "UNKNOWN_%d"]
    written = 0
    with open(path, "wb") as out:
        while written < target:
            a = rnd.choice(names).replace("%d", str(rnd.randrange(50)))
            b = rnd.choice(names).replace("%d", str(rnd.randrange(50)))
            block = (
                f"#if defined({a}) && {b} > 1\n"
                f"int v{written} = {rnd.randrange(1000)};\n"
                f"#elif defined({b})\n"
                f"  #ifdef {a}\n    x();\n  #endif\n"
                f"#else\n"
                f"/* comment {written} */ y();\n"
                f"#endif\n"
            ).encode()
            out.write(block)
            written += len(block)

def long_lines(path, target):
    rnd = random.Random(11)
    written = 0
    with open(path, "wb") as out:
        while written < target:
            line = ("x = a + b * c; " * rnd.randrange(200, 4000)).encode() + b"\n"
            out.write(line)
            written += len(line)

def main():
    outdir = sys.argv[1]
    size = int(sys.argv[2]) if len(sys.argv) > 2 else 100_000_000
    names = sys.argv[3:]
    os.makedirs(outdir, exist_ok=True)
    joined_headers(os.path.join(outdir, "headers.h"), size, names)
    dense_directives(os.path.join(outdir, "dense.c"), size // 10)
    long_lines(os.path.join(outdir, "longlines.c"), size // 10)

if __name__ == "__main__":
    main()
