#!/usr/bin/env python3
"""Builds the tree of the tree benchmark: COUNT of the machine's headers under
/usr/include copied into DIR/src with their relative paths, each header once, picked
evenly over the sorted walk; when the machine has fewer, the headers are copied again
under copy2/, copy3/, ... until there are COUNT files. Deterministic for a given machine.

    make_tree.py DIR [COUNT]

Only suffixes that vnsift -r takes are copied, so that every file of the tree is a job."""
import os
import shutil
import sys

# vnsift's default --ext list.
SUFFIXES = (".c", ".h", ".cc", ".cpp", ".cxx", ".c++", ".hh", ".hpp", ".hxx", ".h++", ".inl", ".ipp", ".tcc")


def headers(root="/usr/include"):
    found = []
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames.sort()
        for name in sorted(filenames):
            path = os.path.join(dirpath, name)
            if name.lower().endswith(SUFFIXES) and os.path.isfile(path) and os.access(path, os.R_OK):
                found.append(os.path.relpath(path, root))
    return found


def build(tree, count, root="/usr/include"):
    """Fills tree/src (removed first) and returns (files, bytes)."""
    found = headers(root)
    if not found:
        raise SystemExit(f"make_tree: no headers under {root}")
    if len(found) >= count:
        picked = [found[i * len(found) // count] for i in range(count)]
    else:
        picked = [(found[i % len(found)], i // len(found)) for i in range(count)]
    src = os.path.join(tree, "src")
    shutil.rmtree(src, ignore_errors=True)
    total = 0
    for entry in picked:
        relative, copy = (entry, 0) if isinstance(entry, str) else entry
        target = os.path.join(src, f"copy{copy + 1}" if copy else "", relative)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(os.path.join(root, relative), target)
        total += os.path.getsize(target)
    repeated = f", the {len(found)} headers repeated" if len(found) < count else f" of {len(found)} headers"
    print(f"tree: {count} files{repeated}, {total / 1e6:.1f} MB, in {src}", file=sys.stderr)
    return count, total


def build_flat(tree, count):
    """Fills tree/src (removed first) with `count` small headers in that one directory, each
    of which the benchmark's names change (an #ifdef __GNUC__ with an #else), as a directory
    of generated headers is; returns (files, bytes)."""
    src = os.path.join(tree, "src")
    shutil.rmtree(src, ignore_errors=True)
    os.makedirs(src)
    total = 0
    for i in range(count):
        text = (f"#ifndef GENERATED_{i:06d}_H\n#define GENERATED_{i:06d}_H\n#ifdef __GNUC__\n"
                f"#define ALIGNED_{i} __attribute__((aligned(16)))\n#else\n#define ALIGNED_{i}\n#endif\n"
                + "".join(f"extern int table_{i}_{j}[{j + 1}] ALIGNED_{i};\n" for j in range(60))
                + "#endif\n")
        with open(os.path.join(src, f"generated_{i:06d}.h"), "w") as f:
            f.write(text)
        total += len(text)
    print(f"tree: {count} files in one directory, {total / 1e6:.1f} MB, in {src}", file=sys.stderr)
    return count, total


def build_many(tree, count):
    """Fills tree/src (removed first) with `count` tiny headers, 200 to a directory, each of
    which the benchmark's names change: a tree of many files, where what the tool holds for
    each file shows; returns (files, bytes)."""
    src = os.path.join(tree, "src")
    shutil.rmtree(src, ignore_errors=True)
    total = 0
    for i in range(count):
        directory = os.path.join(src, f"d{i // 200:05d}")
        if i % 200 == 0:
            os.makedirs(directory)
        text = f"#ifdef __GNUC__\nint a_{i};\n#else\nint b_{i};\n#endif\n"
        with open(os.path.join(directory, f"tiny_{i:07d}.h"), "w") as f:
            f.write(text)
        total += len(text)
    print(f"tree: {count} tiny headers, {total / 1e6:.1f} MB, in {src}", file=sys.stderr)
    return count, total


def main():
    tree = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 6000
    build(tree, count)


if __name__ == "__main__":
    main()
