#!/usr/bin/env python3
"""The training run of the profile-guided release build: an instrumented vnsift filters
a small corpus of the kinds the benchmark times (the system's headers, a file dense with
#if and #elif, long lines; each with its names, and with none), so that the compiler
learns which way the reading's branches go.

    train_profile.py VNSIFT WORKDIR

Writes the corpus into WORKDIR; the profile goes where the instrumented build says. The
training files are a small sample (3 MB of headers), not the benchmark's own files."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_corpus  # noqa: E402
import run  # noqa: E402

SIZE = 3_000_000


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    vnsift, work = sys.argv[1], sys.argv[2]
    os.makedirs(work, exist_ok=True)
    subprocess.run([sys.executable, make_corpus.__file__, work, str(SIZE)], check=True)
    # Each file with the benchmark's names for it; the headers also with none.
    runs = [names + [name] for name, names in run.FILE_NAMES.items()] + [["headers.h"]]
    for args in runs:
        with open(os.path.join(work, "out"), "wb") as out:
            # A status of 1 (a result that differs from its input) or an error of the
            # text is no failure of the training.
            done = subprocess.run([vnsift] + args, cwd=work, stdout=out, stderr=subprocess.DEVNULL)
        if done.returncode < 0 or done.returncode > 2:
            sys.exit(f"train_profile.py: {' '.join(args)}: status {done.returncode}")


if __name__ == "__main__":
    main()
