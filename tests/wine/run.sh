#!/usr/bin/env bash
# End-to-end check of the Windows module: its exports, its resources, and files loaded
# through it by vnsift-host.exe under 32-bit wine (in a virtual X display), each output,
# new path and window title compared byte for byte with what is expected.
#   tests/wine/run.sh [BUILD_DIR]     (default build/win32; needs VNSIFT.PPP, vnsift-host.exe)
# Each directory under cases/ is one file loaded: input.c and the files placed beside it
# (VNSIFT.cfg, files that already exist), args (vnsift-host options), expected.txt (the
# text received) and expected.report (the report; @DIR@ stands for the directory).
# Last, folders and files named in code page 932, loaded in the ja_JP.UTF-8 locale.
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

# ---- message boxes while the editor waits ------------------------------------------------
# A box comes while the editor waits for the block of the file it belongs to: after the
# reads of the blocks before it, also where the worker runs ahead of the editor (the worker's
# turns cover 16, 32, 64, 128, 256 ... blocks, plugin/handoff.h: the second box lies in its
# second turn, the third in its fifth).
dir=$work/trace
mkdir -p "$dir" && cp "$module" "$host" "$dir/"
printf -- '-f -W all\r\n' >"$dir/VNSIFT.cfg"
blocks=260
warned=" 2 17 242 "   # blocks whose line 10 warns: 64 lines of 64 bytes fill a block
for ((i = 0; i < blocks * 64; i++)); do
  if ((i % 64 == 10)) && [[ $warned == *" $((i / 64)) "* ]]; then body='/* a comment with /* inside */'; else body="line $i"; fi
  printf '%-63s\n' "$body"
done >"$dir/input.c"
windir=$(winpath "$dir")
{
  printf 'open: 0\npath-guard: intact\npath: %s\\input.c\ntitle: (no window)\n' "$windir"
  for ((b = 0; b < blocks; b++)); do
    if [[ $warned == *" $b "* ]]; then printf 'message: Warning in line%d|"/*" appears in a comment\n' $((b * 64 + 11)); fi
    printf 'read: 4096\n'
  done
  printf 'read: 0\nreads: %d\nbytes: %d\nbuffer-guard: intact\nclose: -1\n' "$blocks" $((blocks * 4096))
  printf 'post-open: -1\npost-write: -1\npost-close: -2\npost-end: -1\n'
} >"$dir/expected.report"
if host_in "$dir" --trace --windows none --output out.txt --report report.txt "$windir\\input.c"; then
  cmp -s "$dir/out.txt" "$dir/input.c" && cmp -s "$dir/report.txt" "$dir/expected.report" &&
    pass "message boxes come while the editor waits for their block, read by read" ||
    { fail "message boxes and reads: the trace differs"; diff "$dir/expected.report" "$dir/report.txt" | head -20 || true; }
else
  fail "message boxes and reads: vnsift-host.exe failed: $(cat "$dir/wine.stderr")"
fi

# ---- names in code page 932 ------------------------------------------------------------
# Folders and files whose names hold pairs with the second byte 5C, the backslash (ソ is
# 83 5C, 表 95 5C, ダ 83 5F), and the single-byte half-width ｿｰｽ (BF B0 BD); the module,
# VNSIFT.cfg (with -Q) and VNSIFT.err are in the folder ソース. The names are written here
# in code page 932 bytes. Wine keeps file names in UTF-8 on the Unix side and converts
# ANSI calls with the code page of its locale, so the Unix names and the arguments are
# made through iconv and each load runs in ja_JP.UTF-8, whose ANSI code page is 932.
source_cp=$'\x83\x5c\x81\x5b\x83\x58'   # ソース
hyo_cp=$'\x95\x5c'                        # 表
da_cp=$'\x83\x5f'                         # ダ
half_cp=$'\xbf\xb0\xbd'                   # ｿｰｽ
so_half_cp=$'\xbf'                        # ｿ
ja_locale=
for l in ja_JP.UTF-8 ja_JP.utf8; do
  if LC_ALL=$l locale charmap 2>/dev/null | grep -qx UTF-8; then ja_locale=$l; break; fi
done
if [ -z "$ja_locale" ] && [ "$(id -u)" = 0 ]; then
  # The locale is made once, as root: glibc's ja_JP with UTF-8 (the locales package has them).
  if ! [ -f /usr/share/i18n/locales/ja_JP ] && command -v apt-get >/dev/null; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq locales >/dev/null 2>&1 || true
  fi
  localedef -i ja_JP -f UTF-8 ja_JP.UTF-8 >/dev/null 2>&1 || true
  if LC_ALL=ja_JP.UTF-8 locale charmap 2>/dev/null | grep -qx UTF-8; then ja_locale=ja_JP.UTF-8; fi
fi
# unix_of CP932_PATH: the path as the Unix side names it, "\" turned into "/".
unix_of() { local u; u=$(printf '%s' "$1" | iconv -f CP932 -t UTF-8) && printf '%s' "${u//\\//}"; }
# arg_of CP932_TEXT: the text to put on wine's command line for the program to get these bytes.
arg_of() { printf '%s' "$1" | iconv -f CP932 -t UTF-8; }
if [ -z "$ja_locale" ]; then
  if [ "${VNSIFT_REQUIRE_WINDOWS:-0}" = 1 ]; then
    fail "code page 932 names: no ja_JP.UTF-8 locale (run as root to make it)"
  else
    echo "SKIPPED: code page 932 names (needs the ja_JP.UTF-8 locale; run as root to make it)"
  fi
else
  mark=$'\x28\x95\xCF\x8D\x58\x82\xA0\x82\xE8\x29'   # "(変更あり)" in code page 932
  top=$work/cp932
  wintop=$(winpath "$top")
  home_cp=$source_cp                                  # where the module is, relative to $top
  home=$top/$(unix_of "$home_cp")
  mkdir -p "$home" && cp "$module" "$host" "$home/"
  printf -- '-DA -Q -E\r\n' >"$home/VNSIFT.cfg"
  good=$'#ifdef A\r\nyes\r\n#else\r\nno\r\n#endif\r\n'
  # cp932_case NAME FILE NEW_FILE TITLE SHOWN_TITLE [HOST_ARGS...]: loads $top\FILE (FILE in
  # code page 932, "\" separating) with the document titled TITLE (empty: the full path);
  # expects the new path $top\NEW_FILE and the title SHOWN_TITLE (empty: the new full path)
  # with the mark, the text filtered by -DA and an empty VNSIFT.err beside the module.
  cp932_case() {
    local name=$1 file=$2 new_file=$3 title=$4 shown=$5; shift 5
    local unix_file; unix_file=$top/$(unix_of "$file")
    mkdir -p "$(dirname "$unix_file")" && printf '%s' "$good" >"$unix_file"
    local title_args=()
    [ -z "$title" ] || title_args=(--title "$(arg_of "$title")")
    rm -f "$home/VNSIFT.err"
    if ! (cd "$home" && LC_ALL=$ja_locale timeout 120 wine vnsift-host.exe --output out.txt --report report.txt \
            "${title_args[@]}" "$@" "$(arg_of "$wintop\\$file")" </dev/null >/dev/null 2>"$home/wine.stderr"); then
      fail "code page 932: $name: vnsift-host.exe failed: $(head -c 500 "$home/wine.stderr")"
      return
    fi
    local new_path=$wintop\\$new_file
    [ -n "$shown" ] || shown=$new_path
    printf 'open: 4096\npath-guard: intact\npath: %s\ntitle: %s%s\nreads: 1\nbytes: 5\nbuffer-guard: intact\nclose: -1\n%s' \
      "$new_path" "$shown" "$mark" "$save_filter" >"$home/expected.report"
    if cmp -s "$home/out.txt" <(printf 'yes\r\n') && cmp -s "$home/report.txt" "$home/expected.report" &&
       [ -f "$home/VNSIFT.err" ] && [ ! -s "$home/VNSIFT.err" ]; then
      pass "code page 932: $name"
    else
      fail "code page 932: $name"
      cmp "$home/out.txt" <(printf 'yes\r\n') || true
      diff <(cat -v "$home/expected.report") <(cat -v "$home/report.txt") | head -20 || true
      [ -f "$home/VNSIFT.err" ] || echo "no VNSIFT.err beside the module"
    fi
  }
  save_filter=$'post-open: -1\npost-write: -1\npost-close: -2\npost-end: -1\n'
  cp932_case "ソース\\表.c by its full path" \
    "$source_cp\\$hyo_cp.c" "$source_cp\\${hyo_cp}_proc00.c" "" ""
  cp932_case "the folder 表 (95 5C, then the separator 5C), 表.c by its file name" \
    "$source_cp\\$hyo_cp\\$hyo_cp.c" "$source_cp\\$hyo_cp\\${hyo_cp}_proc00.c" "$hyo_cp.c [R]" "${hyo_cp}_proc00.c [R]"
  cp932_case "the extension .表, one frame window" \
    "$source_cp\\a.$hyo_cp" "$source_cp\\a_proc00.$hyo_cp" "a.$hyo_cp" "a_proc00.$hyo_cp" --windows flat
  cp932_case "ダproc07.c: its \"_\" is ダ's second byte, no earlier suffix" \
    "$source_cp\\${da_cp}proc07.c" "$source_cp\\${da_cp}proc07_proc00.c" "${da_cp}proc07.c" "${da_cp}proc07_proc00.c"
  mkdir -p "$top/$(unix_of "$half_cp")"
  printf 'an earlier result\r\n' >"$top/$(unix_of "$half_cp\\${so_half_cp}_proc00.c")"
  cp932_case "half-width ｿｰｽ\\ｿ.c, whose first new name is taken" \
    "$half_cp\\$so_half_cp.c" "$half_cp\\${so_half_cp}_proc01.c" "$so_half_cp.c - notes" "${so_half_cp}_proc01.c - notes"
  # An error found with -Q -E goes to VNSIFT.err beside the module, naming the file as opened.
  file=$source_cp\\$hyo_cp\\$hyo_cp.c
  printf 'a\r\n#endif\r\n' >"$top/$(unix_of "$file")"
  rm -f "$home/VNSIFT.err"
  if (cd "$home" && LC_ALL=$ja_locale timeout 120 wine vnsift-host.exe --output out.txt --report report.txt \
        --windows none "$(arg_of "$wintop\\$file")" </dev/null >/dev/null 2>"$home/wine.stderr"); then
    line="$wintop\\$file: 2: Error: Not in a #if (#ifdef) section"
    [ -f "$home/VNSIFT.err" ] && [ "$(LC_ALL=C grep -cF "$line" "$home/VNSIFT.err")" = 1 ] &&
      pass "code page 932: -Q -E writes the error to ソース\\VNSIFT.err, naming 表\\表.c" ||
      { fail "code page 932: VNSIFT.err missing or without the error"; od -c "$home/VNSIFT.err" 2>&1 | head -10; }
  else
    fail "code page 932: the error: vnsift-host.exe failed: $(head -c 500 "$home/wine.stderr")"
  fi
  # Nothing was made elsewhere: the only log and configuration are those beside the module.
  others=$(cd "$top" && find . -name '*.err' -o -name '*.cfg' | LC_ALL=C sort | tr '\n' ' ')
  expected_others="./$(unix_of "$home_cp")/VNSIFT.cfg ./$(unix_of "$home_cp")/VNSIFT.err "
  [ "$others" = "$expected_others" ] && pass "code page 932: no log or configuration anywhere else" ||
    fail "code page 932: logs and configurations: $others (expected $expected_others)"
fi

echo "wine checks: $failures failed"
[ "$failures" = 0 ]
