#!/usr/bin/env python3
"""Builds the benchmark corpus in a directory: the system's C headers joined into one
file of about 100 MB (each header followed by a line end), a file dense with directives,
and a file of long lines. Deterministic for a given machine."""
import os
import random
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

def joined_headers(path, target):
    files = headers()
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
    os.makedirs(outdir, exist_ok=True)
    joined_headers(os.path.join(outdir, "headers.h"), size)
    dense_directives(os.path.join(outdir, "dense.c"), size // 10)
    long_lines(os.path.join(outdir, "longlines.c"), size // 10)

if __name__ == "__main__":
    main()
