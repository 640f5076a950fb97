#!/usr/bin/env python3
"""Checks that two builds of vnsift give the same bytes on the benchmark corpus: each
file with its names and with none, standard output onto a file. CI compares the release
build (optimized across the layers and with the profile of a training run) with the
debug build the tests ran, so that what the optimizer made is checked too.

    same_outputs.py BUILD_A BUILD_B CORPUS_DIR"""
import filecmp
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run  # noqa: E402


def output_of(build, args, path, into):
    with open(into, "wb") as out:
        done = subprocess.run([os.path.join(build, "vnsift")] + args + [path], stdout=out,
                              stderr=subprocess.DEVNULL)
    return done.returncode


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    a, b, corpus = sys.argv[1:]
    differ = 0
    with tempfile.TemporaryDirectory() as work:
        for name, names in run.FILE_NAMES.items():
            path = os.path.join(corpus, name)
            for args in (names, []):
                first, second = os.path.join(work, "a"), os.path.join(work, "b")
                status = (output_of(a, args, path, first), output_of(b, args, path, second))
                same = status[0] == status[1] and filecmp.cmp(first, second, shallow=False)
                print(f"{name} {'with its names' if args else 'with none'}: "
                      f"{'the same' if same else 'DIFFER'} (status {status[0]}, {status[1]})")
                differ += not same
    sys.exit(1 if differ else 0)


if __name__ == "__main__":
    main()
