#!/usr/bin/env python3
"""Instructions per line of each kind: where a file of mostly directives spends its time.

    bench/line_costs.py [--build DIR] [--lines N] [--against LABEL=DIR]...

Builds small files, each one kind of line repeated (ordinary code, a decided #ifdef and
its #endif, an #if/#elif chain over configured names, a kept #if of an unknown name, a
#define), and counts with callgrind the instructions vnsift takes for each, less what it
takes for an empty file (the start-up); prints the instructions per line of each kind.
Instruction counts do not move with the load of a shared machine as times do, so two
builds (--against) compare line for line. Needs valgrind.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
NAMES = ["-DA", "-DB=3", "-UC"]

# (label, the lines repeated, directive lines among them)
KINDS = [
    ("ordinary code", "int x;\n", 0),
    ("#ifdef A / code / #endif (decided, dropped)", "#ifdef A\nint x;\n#endif\n", 2),
    ("#if A / #elif B > 2 && C / #elif D / #endif", "#if A\nint x;\n#elif B > 2 && C\nint y;\n#elif D\n#endif\n", 4),
    ("#if X / code / #endif (unknown, kept)", "#if X\nint x;\n#endif\n", 2),
    ("#define of the edited file", "#define F(a) ((a) + 1)\n", 1),
]


def instructions(vnsift, path):
    """Instructions callgrind counts for vnsift with NAMES over `path`."""
    with tempfile.NamedTemporaryFile(suffix=".cg") as out:
        run = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out.name, vnsift] + NAMES +
                             [path], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    found = re.search(r"Collected : (\d+)", run.stderr)
    if run.returncode != 0 or not found:
        sys.exit(f"{vnsift} {path}: valgrind failed:\n{run.stderr[-2000:]}")
    return int(found.group(1))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "release"))
    parser.add_argument("--lines", type=int, default=60000, help="about this many lines per file")
    parser.add_argument("--against", action="append", default=[], metavar="LABEL=DIR")
    args = parser.parse_args()
    builds = [("this build", args.build)] + [tuple(a.split("=", 1)) for a in args.against]
    with tempfile.TemporaryDirectory() as work:
        empty = os.path.join(work, "empty.c")
        open(empty, "w").close()
        start_up = {label: instructions(os.path.join(where, "vnsift"), empty) for label, where in builds}
        header = "| lines | " + " | ".join(f"{label}: per line | all over the directive lines" for label, _ in builds) + " |"
        print(f"vnsift {' '.join(NAMES)}; instructions (callgrind) less an empty file's "
              f"({', '.join(f'{start_up[label]:,}' for label, _ in builds)})")
        print(header)
        print("|---|" + "---:|---:|" * len(builds))
        for label, text, directives in KINDS:
            repeats = max(1, args.lines // text.count("\n"))
            path = os.path.join(work, "lines.c")
            with open(path, "w") as f:
                f.write(text * repeats)
            lines = repeats * text.count("\n")
            cells = []
            for build_label, where in builds:
                spent = instructions(os.path.join(where, "vnsift"), path) - start_up[build_label]
                per_directive = f"{spent / (repeats * directives):,.0f}" if directives else "-"
                cells.append(f"{spent / lines:,.0f} | {per_directive}")
            print(f"| {label} | " + " | ".join(cells) + " |")


if __name__ == "__main__":
    main()
