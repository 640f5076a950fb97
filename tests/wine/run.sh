#!/usr/bin/env bash
# End-to-end check of the Windows module: its exports, its resources, and files loaded
# through it by vnsift-host.exe under 32-bit wine (in a virtual X display), each output,
# new path and window title compared byte for byte with what is expected.
#   tests/wine/run.sh [BUILD_DIR]     (default build/win32; needs VNSIFT.PPP, vnsift-host.exe)
# Each directory under cases/ is one file loaded: input.c and the files placed beside it
# (VNSIFT.cfg, files that already exist), args (vnsift-host options), expected.txt (the
# text received) and expected.report (the report; @DIR@ stands for the directory).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
# Everything below runs inside one virtual display and one wine server.
module_checks_start "$0" "${1:-}"
wine_session "$build" persistent
work=$(mktemp -d /tmp/vnsiftwineXXXXXX)   # no "-" or "." in it: it ends up in titles and paths
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"' EXIT

# Runs vnsift-host.exe (copied next to the module in DIR) with the remaining arguments.
host_in() {
  local dir=$1; shift
  (cd "$dir" && timeout 120 wine vnsift-host.exe "$@" </dev/null >/dev/null 2>"$dir/wine.stderr")
}

# ---- exports ---------------------------------------------------------------------------
expected_exports=$(printf '%s\n' _VNXPost_close@4 _VNXPost_end@24 _VNXPost_open@32 \
  _VNXPost_write@12 _VNXPre_close@4 _VNXPre_open@28 _VNXPre_read@12)
actual_exports=$(i686-w64-mingw32-objdump -p "$module" |
  sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^\s*\[ *[0-9]*\] //p' | sort)
if [ "$actual_exports" = "$expected_exports" ]; then
  pass "exports are the seven stdcall-decorated entry points"
else
  fail "exports differ:"; diff <(echo "$expected_exports") <(echo "$actual_exports") || true
fi
if i686-w64-mingw32-objdump -f "$module" | grep -q 'file format pei-i386'; then
  pass "VNSIFT.PPP is a 32-bit Windows library"
else
  fail "VNSIFT.PPP is not pei-i386"
fi
# The guide the description names ships beside the module, in code page 932 with CR LF.
guide="$(dirname "$module")/ReadmeVNSIFT.txt"
if [ -f "$guide" ] && cmp -s "$guide" "$here/../../resources/ReadmeVNSIFT.txt" &&
   iconv -f CP932 -t UTF-8 "$guide" >/dev/null 2>&1 && ! grep -q $'[^\r]$' "$guide"; then
  pass "ReadmeVNSIFT.txt beside the module, code page 932 with CR LF"
else
  fail "ReadmeVNSIFT.txt missing beside the module or not code page 932 with CR LF"
fi

# ---- resources -------------------------------------------------------------------------
dir=$work/resources
mkdir -p "$dir" && cp "$module" "$host" "$dir/"
if host_in "$dir" --resources --output description.bin --report version.txt; then
  cmp -s "$dir/description.bin" "$here/expected/description.bin" &&
    pass "string 0 is the description, byte for byte in code page 932" ||
    fail "string 0 differs from tests/wine/expected/description.bin"
  cmp -s "$dir/version.txt" "$here/expected/version.txt" &&
    pass "version information" ||
    { fail "version information differs"; diff "$here/expected/version.txt" "$dir/version.txt" || true; }
else
  fail "vnsift-host.exe --resources failed: $(cat "$dir/wine.stderr")"
fi

# ---- files loaded through the module -----------------------------------------------------
for case_dir in "$here"/cases/*/; do
  name=$(basename "$case_dir")
  dir=$work/$name
  mkdir -p "$dir"
  cp "$module" "$host" "$dir/"
  for f in "$case_dir"*; do
    case $(basename "$f") in
      args|expected.txt|expected.report) ;;
      *) cp "$f" "$dir/" ;;
    esac
  done
  eval "args=($(cat "$case_dir/args"))"
  windir=$(winpath "$dir")
  if ! host_in "$dir" --output out.txt --report report.txt "${args[@]}" "$windir\\input.c"; then
    fail "$name: vnsift-host.exe failed: $(cat "$dir/wine.stderr")"
    continue
  fi
  # The expected report names the directory as @DIR@.
  LC_ALL=C sed "s|@DIR@|$(printf '%s' "$windir" | sed 's/\\/\\\\/g')|g" "$case_dir/expected.report" >"$dir/expected.report"
  if cmp -s "$dir/out.txt" "$case_dir/expected.txt" && cmp -s "$dir/report.txt" "$dir/expected.report"; then
    pass "$name"
  else
    fail "$name"
    cmp "$dir/out.txt" "$case_dir/expected.txt" || true
    diff "$dir/expected.report" "$dir/report.txt" || true
  fi
done

# ---- a long file: small buffers, runs in a row, reading stopped early, the log --------------
dir=$work/long
mkdir -p "$dir" && cp "$module" "$host" "$dir/"
printf -- '-DA -Q\r\n' >"$dir/VNSIFT.cfg"
for i in $(seq 1 3000); do printf 'line %d of a long file, \x82\xa0\r\n' "$i"; done >"$dir/input.c"
printf 'last line' >>"$dir/input.c"
windir=$(winpath "$dir")
if host_in "$dir" --buffer 512 --runs 2 --windows none --output out.txt --report report.txt "$windir\\input.c"; then
  cat "$dir/input.c" "$dir/input.c" >"$dir/expected.txt"
  cmp -s "$dir/out.txt" "$dir/expected.txt" && pass "long file through 512-byte buffers, twice" ||
    fail "long file: output differs"
  [ "$(grep -c '^buffer-guard: intact$' "$dir/report.txt")" = 2 ] && pass "no buffer written beyond its end" ||
    fail "long file: a buffer was overrun"
  [ "$(grep -c "^path: $(printf '%s' "$windir" | sed 's/\\/\\\\/g')\\\\input_proc00.c\$" "$dir/report.txt")" = 2 ] &&
    pass "each run renames afresh" || fail "long file: renaming differs between runs"
  [ -f "$dir/VNSIFT.err" ] && [ ! -s "$dir/VNSIFT.err" ] && pass "-Q creates an empty VNSIFT.err" ||
    fail "-Q: VNSIFT.err missing or not empty"
else
  fail "long file: vnsift-host.exe failed: $(cat "$dir/wine.stderr")"
fi
if host_in "$dir" --stop-after 1 --runs 3 --windows none --output part.txt --report part.txt.report "$windir\\input.c"; then
  [ "$(grep -c '^close: -1$' "$dir/part.txt.report")" = 3 ] && pass "closing while the worker waits, three times" ||
    fail "stopped reading: close results differ"
else
  fail "stopped reading: vnsift-host.exe failed or hung"
fi

echo "wine checks: $failures failed"
[ "$failures" = 0 ]
