#!/usr/bin/env python3
"""Builds the benchmark corpus in a directory: the system's C headers joined into one
file of about 100 MB (each header followed by a line end), a file dense with directives
(SIZE / 5, mostly #if and #elif over a few configured names), a file of long lines, and
the configuration of many names (many-names.cfg: 100,000 names, with the dense file's
names among them; many-names-unifdef.h: 1,000 of them as #define lines for unifdef -f).
Deterministic for a given machine; the file corpus-version tells which corpus it is.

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

# Changes with what the corpus holds, so that bench/run.py builds a corpus of an earlier
# make_corpus.py again: 2 is the dense file of #if and #elif over configured names.
CORPUS_VERSION = 2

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

# The names the dense file's conditions test, as the benchmark configures them: object-like
# macros with plain constants (-DFEATURE_A=5), names given without a value, and names
# known to be undefined. CFG_FEATURE_nnnnnn are among the many names of
# many_names_config, with the same values.
DENSE_NAMES = ["-DFEATURE_A=5", "-DFEATURE_B", "-DLEVEL=3", "-DDEBUG=0", "-DVERSION=12", "-ULEGACY",
               "-UOLD_API", "-DCFG_FEATURE_000123=4", "-DCFG_FEATURE_042000=0", "-DCFG_FEATURE_099999=1"]
MANY_NAMES = 100_000


DENSE_VALUES = {option[2:].partition("=")[0]: option.partition("=")[2] or "1"
                for option in DENSE_NAMES if option.startswith("-D")}


def many_name_value(n):
    """The value of CFG_FEATURE_n in the configuration of many names: that of
    DENSE_NAMES for the names it gives, else n modulo 7."""
    return DENSE_VALUES.get(f"CFG_FEATURE_{n:06d}", str(n % 7))


def dense_condition(rnd, unknown):
    """One #if or #elif expression over the configured names: comparisons of the valued
    names, defined() of all of them, !, && and ||; with `unknown`, a name nobody
    configures as well, which leaves the condition in the output."""
    valued = ["FEATURE_A", "LEVEL", "DEBUG", "VERSION", "CFG_FEATURE_000123", "CFG_FEATURE_042000",
              "CFG_FEATURE_099999"]
    every = valued + ["FEATURE_B", "LEGACY", "OLD_API"]
    def term():
        kind = rnd.randrange(5)
        if kind == 0:
            return f"defined({rnd.choice(every)})"
        if kind == 1:
            return f"!defined {rnd.choice(every)}"
        if kind == 2:
            return rnd.choice(valued + ["FEATURE_B"])
        op = rnd.choice(["==", "!=", ">", "<", ">=", "<="])
        return f"{rnd.choice(valued)} {op} {rnd.randrange(8)}"
    terms = [term() for _ in range(rnd.randrange(1, 4))]
    if unknown:
        terms.insert(rnd.randrange(len(terms) + 1), f"UNKNOWN_{rnd.randrange(50)}")
    text = terms[0]
    for t in terms[1:]:
        text += f" {rnd.choice(['&&', '||'])} {t}"
    return text


def dense_directives(path, target):
    """Sections whose lines are mostly #if and #elif over the few names of DENSE_NAMES:
    each #if is followed by up to five #elif, two groups in three are empty, and
    one section in ten also tests a name that is not configured (in its #if only, so
    that no #elif becomes an #if)."""
    rnd = random.Random(7)
    written = 0
    with open(path, "wb") as out:
        while written < target:
            unknown = rnd.randrange(10) == 0
            lines = [f"#if {dense_condition(rnd, unknown)}"]
            for k in range(rnd.randrange(1, 6)):
                if rnd.randrange(3) == 0:
                    lines.append(f"int v{written}_{k} = {rnd.randrange(1000)};")
                lines.append(f"#elif {dense_condition(rnd, False)}")
            if rnd.randrange(4) == 0:
                lines.append("#else")
            if rnd.randrange(2):
                lines.append(f"f({written});")
            lines.append("#endif")
            block = ("\n".join(lines) + "\n").encode()
            out.write(block)
            written += len(block)


def many_names_config(path, count=MANY_NAMES):
    """A configuration file (VNSIFT.cfg style) defining CFG_FEATURE_000000 and on,
    `count` names, with DENSE_NAMES after them."""
    with open(path, "w") as out:
        for n in range(count):
            out.write(f"-DCFG_FEATURE_{n:06d}={many_name_value(n)}\n")
        out.write(" ".join(DENSE_NAMES) + "\n")


# unifdef stops with "too many symbols" beyond 16,384 names, and each of its lookups walks
# them all: with 16,000 it takes 5 s for 2 MB of the dense file, so it gets 1,000.
UNIFDEF_NAMES = 1_000


def many_names_defines(path, count=UNIFDEF_NAMES):
    """The first `count` of those names as #define lines, for unifdef -f; the ones among
    DENSE_NAMES are left to the command line."""
    with open(path, "w") as out:
        for n in range(count):
            if f"CFG_FEATURE_{n:06d}" not in DENSE_VALUES:
                out.write(f"#define CFG_FEATURE_{n:06d} {many_name_value(n)}\n")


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
    dense_directives(os.path.join(outdir, "dense.c"), size // 5)
    long_lines(os.path.join(outdir, "longlines.c"), size // 10)
    many_names_config(os.path.join(outdir, "many-names.cfg"))
    many_names_defines(os.path.join(outdir, "many-names-unifdef.h"))
    with open(os.path.join(outdir, "corpus-version"), "w") as f:
        f.write(f"{CORPUS_VERSION}\n")

if __name__ == "__main__":
    main()
