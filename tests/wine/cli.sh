#!/usr/bin/env bash
# End-to-end check of vnsift.exe, the command-line tool of the Windows build, under
# 32-bit wine: filtering to standard output byte for byte (CR LF kept), standard input,
# -o, --in-place with a suffix, a tree, --symbols, a missing file and --version.
#   tests/wine/cli.sh [BUILD_DIR]     (default build/win32; needs vnsift.exe)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build/win32}" && pwd)
tool=$build/vnsift.exe
[ -f "$tool" ] || { echo "missing $tool"; exit 1; }

source "$here/common.sh"
# This script's wine server is ended at its exit, so that the next script starts its own
# inside its own display.
wine_session "$build"
work=$(mktemp -d /tmp/vnsiftcliXXXXXX)
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
cp "$tool" "$work/"
cd "$work"
# Runs vnsift.exe in the work directory: standard output to out, standard error to err,
# the status in $status. Standard input comes from the caller.
status=0
tool_run() {
  status=0
  timeout 120 wine vnsift.exe "$@" >out 2>err || status=$?
}

# ---- filtering to standard output --------------------------------------------------------
printf '#ifdef A\r\nkept a\r\n#else\r\nnot a\r\n#endif\r\n#if !defined B\r\nno b\r\n#endif\r\n  x /* c */\r\n#if C\r\nc\r\n#endif' >section.c
cp section.c section.orig
printf 'kept a\r\nno b\r\n  x /* c */\r\n#if C\r\nc\r\n#endif' >expected.txt
tool_run -DA -U B section.c </dev/null
if [ "$status" = 0 ] && cmp -s out expected.txt && [ ! -s err ]; then
  pass "-D and -U to standard output, CR LF and the last line without line end kept"
else
  fail "filtering to standard output: status $status, $(od -c out | head -5) $(cat err)"
fi

tool_run -DA -UB <section.c
if [ "$status" = 0 ] && cmp -s out expected.txt; then
  pass "standard input to standard output, byte for byte"
else
  fail "standard input: status $status, $(od -c out | head -5) $(cat err)"
fi

# ---- -o and --in-place -------------------------------------------------------------------
tool_run -DA -UB -o result.c section.c </dev/null
if [ "$status" = 0 ] && cmp -s result.c expected.txt && [ ! -s out ] && cmp -s section.c section.orig; then
  pass "-o writes the result and leaves the input alone"
else
  fail "-o: status $status, $(cat err)"
fi

# The original is kept as the backup; a backup that exists already is never overwritten.
cp section.c inplace.c
tool_run -DA -UB --in-place=.orig inplace.c </dev/null
if [ "$status" = 0 ] && cmp -s inplace.c expected.txt && cmp -s inplace.c.orig section.c && [ -z "$(ls -A | grep vnsift- || true)" ]; then
  pass "--in-place=.orig rewrites the file and keeps the original"
else
  fail "--in-place: status $status, $(cat err); $(ls -A)"
fi
cp section.c inplace.c
printf 'old backup' >inplace.c.orig
tool_run -DA -UB --in-place=.orig inplace.c </dev/null
if [ "$status" = 2 ] && cmp -s inplace.c section.c && [ "$(cat inplace.c.orig)" = "old backup" ] && grep -q 'inplace\.c\.orig exists already' err; then
  pass "--in-place=.orig leaves the file as it is when the backup exists"
else
  fail "--in-place over a backup: status $status, $(cat err)"
fi

# ---- a tree ------------------------------------------------------------------------------
mkdir -p tree/sub
cp section.c tree/sub/deep.h
printf 'notes\r\n#ifdef A\r\n' >tree/notes.txt
tool_run -DA -UB -r --quiet --output-dir clean tree </dev/null
if [ "$status" = 0 ] && cmp -s clean/sub/deep.h expected.txt && [ ! -e clean/notes.txt ]; then
  pass "-r --output-dir keeps the relative paths and takes only C sources"
else
  fail "-r --output-dir: status $status, $(cat err); $(find clean 2>/dev/null)"
fi

# ---- --symbols ---------------------------------------------------------------------------
printf 'A\t1\tdefined=1\nB\t1\tundefined\nC\t1\tunknown\n' >expected.symbols
tool_run --symbols -DA -UB section.c </dev/null
if [ "$status" = 0 ] && cmp -s out expected.symbols; then
  pass "--symbols lists the names with LF line ends"
else
  fail "--symbols: status $status, $(od -c out | head -5) $(cat err)"
fi

# ---- bad usage and --version -------------------------------------------------------------
tool_run -DA missing.c </dev/null
if [ "$status" = 2 ] && [ ! -s out ] && grep -q 'missing\.c' err && [ "$(grep -c . err)" = 1 ]; then
  pass "a missing file: one line naming it, status 2, no output"
else
  fail "missing file: status $status, $(cat err)"
fi

tool_run --version </dev/null
if [ "$status" = 0 ] && grep -qx 'vnsift [0-9][0-9.]*' out; then
  pass "--version: $(cat out)"
else
  fail "--version: status $status, $(od -c out | head -3)"
fi

echo "vnsift.exe checks: $failures failed"
[ "$failures" = 0 ]
