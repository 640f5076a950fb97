#!/usr/bin/env bash
# The editor's zip, made by `cmake --build --preset win32 --target package`: exactly the
# files a user unpacks into the plug-in folder, their encodings, a tool that needs only
# the system's DLLs, and that tool working under wine from the unpacked folder.
#   check_zip.sh BUILD_DIR VERSION
set -euo pipefail
build=$1 version=$2
zip=$build/vnsift-$version-win32.zip
fail() { echo "zip: $*"; exit 1; }
[ -f "$zip" ] || fail "$zip was not made"
work=$(mktemp -d "${TMPDIR:-/tmp}/vnsift-zip-XXXXXX")
trap 'rm -rf "$work"' EXIT

python3 - "$zip" "$work/unpacked" <<'PY' || fail "the archive holds something else"
import sys, zipfile
archive, target = sys.argv[1], sys.argv[2]
z = zipfile.ZipFile(archive)
names = sorted(n for n in z.namelist() if not n.endswith("/"))
want = sorted(["VNSIFT.PPP", "ReadmeVNSIFT.txt", "sample/VNSIFT.cfg", "vnsift.exe", "LICENSE.txt"])
if names != want:
    sys.exit("zip: files %s, expected %s" % (names, want))
for text in ("ReadmeVNSIFT.txt", "sample/VNSIFT.cfg"):
    data = z.read(text)
    data.decode("cp932")  # raises on a byte that is no CP932
    if data.replace(b"\r\n", b"").count(b"\n") or data.replace(b"\r\n", b"").count(b"\r"):
        sys.exit("zip: %s has a line end other than CR LF" % text)
    if not data.endswith(b"\r\n"):
        sys.exit("zip: %s does not end in CR LF" % text)
z.extractall(target)
PY

# vnsift.exe needs nothing but the system's DLLs.
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}
dlls=$("$objdump" -p "$work/unpacked/vnsift.exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
for dll in $dlls; do
  case $dll in
    kernel32.dll|user32.dll|msvcrt.dll|advapi32.dll|shell32.dll|api-ms-win-crt-*.dll) ;;
    *) fail "vnsift.exe needs $dll" ;;
  esac
done

# The sample's active line is harmless, and the module reads it without a message.
grep -a -v '^#' "$work/unpacked/sample/VNSIFT.cfg" | tr -d '\r' | grep -q '^-DVNSIFT_SAMPLE$' ||
  fail "the sample VNSIFT.cfg has another active line"

if command -v wine >/dev/null; then
  export WINEDEBUG=-all WINEPREFIX=${WINEPREFIX:-$work/wineprefix}
  printf '#ifdef DEBUG\r\nlog();\r\n#endif\r\nrun();\r\n' >"$work/unpacked/input.c"
  (cd "$work/unpacked" && wine vnsift.exe -UDEBUG input.c >"$work/out" 2>"$work/err") ||
    { cat "$work/err"; fail "vnsift.exe failed under wine"; }
  printf 'run();\r\n' | cmp -s - "$work/out" || { od -c "$work/out"; fail "vnsift.exe printed something else"; }
  (cd "$work/unpacked" && wine vnsift.exe --version >"$work/version") || fail "vnsift.exe --version failed"
  tr -d '\r' <"$work/version" | grep -qx "vnsift $version" || fail "vnsift.exe --version says $(cat "$work/version")"
fi
echo "zip: $(basename "$zip") holds the module, its guide, the sample VNSIFT.cfg, vnsift.exe and the licence"
