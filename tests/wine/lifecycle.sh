#!/usr/bin/env bash
# The life of the Windows module over many loads, under 32-bit wine (in a virtual X
# display, since the editor's windows and the module's message boxes are real windows):
# vnsift-host.exe loads VNSIFT.PPP once and runs file after file through it. Files in a
# row with the host's memory staying where it was, loads closed after 0, 1 and n reads,
# fatal errors in the middle of a file, configurations that are missing, empty, a
# directory or too large, and load files that are missing, binary or end early; after
# each, a good file in the same load must come out right. Every wine call runs under a
# time limit, so a hang fails its check instead of holding up the machine.
#   tests/wine/lifecycle.sh [BUILD_DIR]   (default build/win32; needs VNSIFT.PPP, vnsift-host.exe)
# VNSIFT_LIFECYCLE_RUNS sets the number of runs of the four files of the many-loads check.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
# Everything below runs inside one virtual display and one wine server.
module_checks_start "$0" "${1:-}" 1800
wine_session "$build" persistent
work=$(mktemp -d /tmp/vnsiftwlifeXXXXXX)   # no "-" or "." in it: it ends up in paths and options
trap 'wineserver -k >/dev/null 2>&1 || true; [ -n "${VNSIFT_KEEP_WORK:-}" ] || rm -rf "$work"' EXIT

mark=$'\x28\x95\xCF\x8D\x58\x82\xA0\x82\xE8\x29'   # "(変更あり)" in code page 932
save_filter=$'post-open: -1\npost-write: -1\npost-close: -2\npost-end: -1\n'

# A fresh directory with the module and the host: its path is in $dir, Windows form in $windir.
new_dir() {
  dir=$work/$1
  mkdir -p "$dir" && cp "$module" "$host" "$dir/"
  windir=$(winpath "$dir")
}

# Runs vnsift-host.exe in $dir with output out.txt, report report.txt and the arguments.
host_run() {
  (cd "$dir" && timeout 120 wine vnsift-host.exe --output out.txt --report report.txt "$@" \
    </dev/null >/dev/null 2>"$dir/wine.stderr")
}

# load_report OPEN NAME READS BYTES [MESSAGE]: the report of one load of $windir\NAME,
# renamed (OPEN 4096, the title marked) or not (OPEN 0), in the editor's window layout.
load_report() {
  local open=$1 name=$2 reads=$3 bytes=$4 message=${5:-}
  local path=$windir\\$name title
  if [ "$open" = 4096 ]; then
    path=$windir\\${name%.*}_proc00.${name##*.}
    title=$path$mark
  else
    title=$path
  fi
  printf 'open: %s\npath-guard: intact\npath: %s\ntitle: %s\nreads: %s\nbytes: %s\nbuffer-guard: intact\nclose: -1\n' \
    "$open" "$path" "$title" "$reads" "$bytes"
  [ -z "$message" ] || printf 'message: %s\n' "$message"
}

# check NAME EXPECTED_TEXT_FILE EXPECTED_REPORT_FILE: compares out.txt and report.txt.
check() {
  local name=$1 text=$2 report=$3
  if cmp -s "$dir/out.txt" "$text" && cmp -s "$dir/report.txt" "$report"; then
    pass "$name"
  else
    fail "$name"
    cmp "$dir/out.txt" "$text" || true
    diff "$report" "$dir/report.txt" | head -20 || true
  fi
}

# Lines of exactly 64 bytes: 64 of them fill one 4,096-byte block of the host's file.
block_lines() { local i; for i in $(seq "$1" $(($1 + $2 - 1))); do printf '%-63s\n' "plain line $i"; done; }

good_input=$'#ifdef A\nyes\n#else\nno\n#endif\n'
good_text=$'yes\n'

# ---- files in a row, memory flat ---------------------------------------------------------
# Four files a run: plain, through a load file's macros, closed after one read, closed
# before any read. (The fatal errors are checked below: wine takes about two seconds for
# each message box, too long for a thousand of them.)
runs=${VNSIFT_LIFECYCLE_RUNS:-250}
new_dir many
printf -- '-DA -l "%s\\defs.h"\r\n' "$windir" >"$dir/VNSIFT.cfg"
printf '#define VERSION 3\r\n#define AT_LEAST(v) (VERSION >= (v))\r\n' >"$dir/defs.h"
printf '%s' "$good_input" >"$dir/good.c"
printf '#if AT_LEAST(2) && defined A\nnew\n#else\nold\n#endif\n' >"$dir/macros.c"
block_lines 0 200 >"$dir/big.c"
start=$(date +%s)
if host_run --memory --runs "$runs" "$windir\\good.c" "$windir\\macros.c" \
     --stop-after 1 "$windir\\big.c" --stop-after 0 "$windir\\good.c"; then
  seconds=$(($(date +%s) - start))
  { printf 'yes\nnew\n'; block_lines 0 64; } >"$dir/one.txt"
  {
    printf 'file: %s\n' "$windir\\good.c"; load_report 4096 good.c 1 4
    printf 'file: %s\n' "$windir\\macros.c"; load_report 4096 macros.c 1 4
    printf 'file: %s\n' "$windir\\big.c"; load_report 4096 big.c 1 4096
    printf 'file: %s\n' "$windir\\good.c"; load_report 4096 good.c 0 0
  } >"$dir/one.report"
  for run in $(seq 1 "$runs"); do cat "$dir/one.txt"; done >"$dir/expected.txt"
  { for run in $(seq 1 "$runs"); do echo "run: $run"; cat "$dir/one.report"; done; printf '%s' "$save_filter"; } \
    >"$dir/expected.report"
  LC_ALL=C grep '^memory: ' "$dir/report.txt" >"$dir/memory.txt" || true
  LC_ALL=C grep -v '^memory: ' "$dir/report.txt" >"$dir/rest.txt" || true
  mv "$dir/rest.txt" "$dir/report.txt"
  check "$((runs * 4)) files in a row through one load ($seconds s)" "$dir/expected.txt" "$dir/expected.report"
  loads=$(wc -l <"$dir/memory.txt")
  # resident= and peak= in KiB, heap= the private bytes
  read -r r100 p100 h100 < <(sed -n '100s/^memory: resident=\([0-9]*\) peak=\([0-9]*\) heap=\([0-9]*\)$/\1 \2 \3/p' "$dir/memory.txt") || true
  read -r rlast plast hlast < <(sed -n '$s/^memory: resident=\([0-9]*\) peak=\([0-9]*\) heap=\([0-9]*\)$/\1 \2 \3/p' "$dir/memory.txt") || true
  if [ "$loads" = $((runs * 4)) ] && [ -n "${r100:-}" ] && [ -n "${rlast:-}" ] &&
     [ "$rlast" -le $((r100 + 1024)) ] && [ "$plast" -le $((p100 + 1024)) ] && [ "$hlast" -le $((h100 + 262144)) ]; then
    pass "memory after load $loads (resident ${rlast} KiB, private $hlast bytes) is that after load 100 (${r100} KiB, $h100 bytes)"
  else
    fail "memory grew: after load 100 resident ${r100:-?} KiB, peak ${p100:-?} KiB, private ${h100:-?} bytes;" \
      "after load $loads resident ${rlast:-?} KiB, peak ${plast:-?} KiB, private ${hlast:-?} bytes"
  fi
else
  fail "files in a row: vnsift-host.exe failed or hung: $(head -c 500 "$dir/wine.stderr")"
fi

# ---- closed after 0, 1, n reads, then a normal load ------------------------------------
# big.c: 200 lines of 64 bytes; each read returns one block's 64 lines (the last, 8).
for stop in 0:0:0 1:1:64 3:3:192 4:4:200; do
  IFS=: read -r after reads lines <<<"$stop"
  new_dir "stop$after"
  printf -- '-DA\r\n' >"$dir/VNSIFT.cfg"
  block_lines 0 200 >"$dir/big.c"
  printf '%s' "$good_input" >"$dir/good.c"
  if host_run --runs 2 --stop-after "$after" "$windir\\big.c" --stop-after none "$windir\\good.c"; then
    { block_lines 0 "$lines"; printf '%s' "$good_text"; } >"$dir/one.txt"
    cat "$dir/one.txt" "$dir/one.txt" >"$dir/expected.txt"
    {
      printf 'file: %s\n' "$windir\\big.c"; load_report 4096 big.c "$reads" $((lines * 64))
      printf 'file: %s\n' "$windir\\good.c"; load_report 4096 good.c 1 4
    } >"$dir/one.report"
    { echo "run: 1"; cat "$dir/one.report"; echo "run: 2"; cat "$dir/one.report"; printf '%s' "$save_filter"; } \
      >"$dir/expected.report"
    check "closed after $after reads, then a normal load, twice" "$dir/expected.txt" "$dir/expected.report"
  else
    fail "closed after $after reads: vnsift-host.exe failed or hung: $(head -c 500 "$dir/wine.stderr")"
  fi
done

# ---- a fatal error in the middle of a file, then a good file -----------------------------
fatal_case() {  # NAME HANDED_OVER_FILE READS MESSAGE (bad.c is in $dir)
  local name=$1 handed=$2 reads=$3 message=$4
  printf -- '-DA\r\n' >"$dir/VNSIFT.cfg"
  printf '%s' "$good_input" >"$dir/good.c"
  if host_run "$windir\\bad.c" "$windir\\good.c" "$windir\\bad.c" "$windir\\good.c"; then
    { cat "$handed"; printf '%s' "$good_text"; cat "$handed"; printf '%s' "$good_text"; } >"$dir/expected.txt"
    {
      printf 'file: %s\n' "$windir\\bad.c"; load_report 4096 bad.c "$reads" "$(wc -c <"$handed")" "$message"
      printf 'file: %s\n' "$windir\\good.c"; load_report 4096 good.c 1 4
    } >"$dir/pair.report"
    { cat "$dir/pair.report" "$dir/pair.report"; printf '%s' "$save_filter"; } >"$dir/expected.report"
    check "$name, then a good file comes out right" "$dir/expected.txt" "$dir/expected.report"
  else
    fail "$name: vnsift-host.exe failed or hung: $(head -c 500 "$dir/wine.stderr")"
  fi
}
new_dir fatal_long
{ printf 'first\n'; head -c 70000 /dev/zero | tr '\0' x; printf '\nafter\n'; } >"$dir/bad.c"
printf 'first\n' >"$dir/handed.txt"
fatal_case "a line longer than 65,535 bytes" "$dir/handed.txt" 1 'Error in line2|Too long line'
new_dir fatal_deep
{ block_lines 0 64; for i in $(seq 257); do printf '#if X\n'; done; printf 'tail\n'; } >"$dir/bad.c"
block_lines 0 64 >"$dir/handed.txt"
fatal_case "257 open sections after a full block" "$dir/handed.txt" 1 'Error in line321|Too many nestings'

# ---- configurations: missing, empty, a directory, too large --------------------------------
config_input=$'#ifdef A\nyes\n#else\nno\n#endif\n#ifdef B\nb\n#endif\n'
config_case() {  # NAME OPEN EXPECTED_TEXT EXPECTED_STDERR_LINE (VNSIFT.cfg prepared in $dir)
  local name=$1 open=$2 text=$3 errline=$4
  printf '%s' "$config_input" >"$dir/a.c"
  if host_run --runs 2 "$windir\\a.c"; then
    printf '%s%s' "$text" "$text" >"$dir/expected.txt"
    { echo "run: 1"; load_report "$open" a.c 1 "${#text}"; echo "run: 2"; load_report "$open" a.c 1 "${#text}"
      printf '%s' "$save_filter"; } >"$dir/expected.report"
    check "configuration $name: two loads follow it" "$dir/expected.txt" "$dir/expected.report"
    if [ -n "$errline" ]; then
      [ "$(grep -cF "$errline" "$dir/wine.stderr")" = 2 ] && pass "configuration $name: said so at each open" ||
        fail "configuration $name: no \"$errline\" at each open"
    fi
  else
    fail "configuration $name: vnsift-host.exe failed or hung: $(head -c 500 "$dir/wine.stderr")"
  fi
}
new_dir cfg_missing
config_case missing 0 "$config_input" ""
new_dir cfg_empty
: >"$dir/VNSIFT.cfg"
config_case empty 4096 "$config_input" ""
new_dir cfg_directory
mkdir "$dir/VNSIFT.cfg"
config_case "a directory" 0 "$config_input" ""
new_dir cfg_huge
{ printf -- '-DA\r\n'
  line='# a comment line that only makes the configuration long, nothing else'
  awk -v line="$line" 'BEGIN { for (i = 0; i < 62000; i++) print line }'
  printf -- '-DB\r\n'; } >"$dir/VNSIFT.cfg"
[ "$(wc -c <"$dir/VNSIFT.cfg")" -gt 4194304 ] || fail "huge configuration: not above 4 MiB"
config_case "above 4 MiB" 4096 $'yes\n#ifdef B\nb\n#endif\n' "Configuration file too long (>4194304 bytes); the rest is ignored."

# ---- load files: missing, binary, ending early ----------------------------------------------
load_case() {  # NAME INPUT EXPECTED_TEXT [MESSAGE] (load.h, if any, in $dir)
  local name=$1 input=$2 text=$3 message=${4:-}
  printf -- '-DA -l "%s\\load.h"\r\n' "$windir" >"$dir/VNSIFT.cfg"
  printf '%s' "$input" >"$dir/input.c"
  if host_run --runs 2 "$windir\\input.c"; then
    printf '%s%s' "$text" "$text" >"$dir/expected.txt"
    local reads=1
    [ -n "$text" ] || reads=0
    { echo "run: 1"; load_report 4096 input.c $reads "${#text}" "$message"
      echo "run: 2"; load_report 4096 input.c $reads "${#text}" "$message"
      printf '%s' "$save_filter"; } >"$dir/expected.report"
    check "load file $name" "$dir/expected.txt" "$dir/expected.report"
  else
    fail "load file $name: vnsift-host.exe failed or hung: $(head -c 500 "$dir/wine.stderr")"
  fi
}
new_dir load_missing
load_case missing $'#ifdef A\nyes\n#endif\n' $'yes\n'
new_dir load_binary
{ for i in $(seq 16); do printf "$(printf '\\%03o' $(seq 0 255))"; done; printf '\n#define AFTER 1\n'; } >"$dir/load.h"
[ "$(wc -c <"$dir/load.h")" = $((16 * 256 + 17)) ] || fail "binary load file: not as made"
load_case binary $'#ifdef A\nyes\n#endif\n#ifdef AFTER\nafter\n#endif\n' $'yes\nafter\n'
new_dir load_long
head -c 70000 /dev/zero | tr '\0' b >"$dir/load.h"
load_case "with a line past the limit" $'#ifdef A\nyes\n#endif\n' $'yes\n' 'Error in line1|Too long line'
new_dir load_comment
printf '#define B 1\n/* open comment\n#define C 1\n' >"$dir/load.h"
load_case "ending inside a comment" $'#ifdef B\nb\n#endif\n#ifdef C\nc\n#endif\nend\n' $'b\n#ifdef C\nc\n#endif\nend\n'
new_dir load_directive_comment
printf '#define D 1 /* open' >"$dir/load.h"
load_case "ending inside a directive's comment" $'#if D == 1\nd\n#endif\n' $'d\n'
new_dir load_no_line_end
printf '#define E 5' >"$dir/load.h"
load_case "without a last line end" $'#if E == 5\ne\n#endif\n' $'e\n'
new_dir load_open_section
printf '#ifdef UNKNOWN\n#define IN 1\n' >"$dir/load.h"
load_case "ending inside an open section" $'#ifdef IN\nin\n#endif\n' $'in\n'
new_dir load_ruled_out
printf '#ifndef A\n#define OUT 1\n' >"$dir/load.h"
load_case "ending inside a ruled-out section (which ends with it)" $'#ifdef A\nyes\n#endif\nplain\n' $'yes\nplain\n'

echo "lifecycle checks: $failures failed"
[ "$failures" = 0 ]
