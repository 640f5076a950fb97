#!/usr/bin/env bash
# The Debian package, made by `cmake --build --preset release --target package`: its
# files, an install with apt-get, the installed tool and library at work (README's
# example built with find_package), and a clean removal. Installs into the system, so it
# runs only as root (CI); otherwise it says so and checks the archive alone.
#   check_deb.sh SOURCE_DIR BUILD_DIR VERSION
set -euo pipefail
source_dir=$1 build=$2 version=$3
deb=$(cd "$build" && pwd)/vnsift_${version}_amd64.deb
fail() { echo "deb: $*"; exit 1; }
[ -f "$deb" ] || fail "$deb was not made"
work=$(mktemp -d "${TMPDIR:-/tmp}/vnsift-deb-XXXXXX")
trap 'rm -rf "$work"' EXIT

dpkg-deb -c "$deb" | awk '{print $6}' | sed 's#^\./#/#' >"$work/files"
for f in /usr/bin/vnsift /usr/bin/vnsift-host /usr/lib/vnsift/VNSIFT.PPP /usr/lib/vnsift/ReadmeVNSIFT.txt \
         /usr/share/man/man1/vnsift.1.gz /usr/share/doc/vnsift/copyright /usr/include/vnsift/vnsift.h \
         /usr/lib/cmake/vnsift/vnsiftConfig.cmake /usr/lib/cmake/vnsift/vnsiftConfigVersion.cmake \
         /usr/lib/libvnsift_api.a /usr/lib/libvnwin.so; do
  grep -qx "$f" "$work/files" || fail "$f is not in the package"
done
[ "$(dpkg-deb -f "$deb" Package)" = vnsift ] || fail "the package is not named vnsift"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is not $version"
[ "$(dpkg-deb -f "$deb" Architecture)" = amd64 ] || fail "the package is not for amd64"

if [ "$(id -u)" != 0 ] || ! command -v apt-get >/dev/null; then
  echo "deb: the archive holds what it should (not installed: installing needs root and apt)"
  exit 0
fi
if dpkg-query -W -f='${Status}' vnsift 2>/dev/null | grep -q "install ok installed"; then
  fail "a vnsift package is installed already; not touching it"
fi
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "apt-get install failed"; }
remove() { DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq vnsift >"$work/remove.log" 2>&1; }
trap 'remove || true; rm -rf "$work"' EXIT

[ "$(vnsift --version)" = "vnsift $version" ] || fail "vnsift --version says $(vnsift --version)"
printf '#ifdef DEBUG\nlog();\n#endif\nrun();\n' >"$work/input.c"
[ "$(vnsift -UDEBUG "$work/input.c")" = "run();" ] || fail "the installed vnsift filters otherwise"
vnsift-host --report "$work/report" "$work/input.c" >"$work/host.out" || fail "the installed vnsift-host failed"
cmp -s "$work/input.c" "$work/host.out" || fail "the installed vnsift-host gave another text"
man -w vnsift >/dev/null 2>&1 || [ -f /usr/share/man/man1/vnsift.1.gz ] || fail "no manual page"

# README's library example, found through find_package from the installed package.
app=$work/app
mkdir -p "$app"
sed -n '/^    #include <vnsift\/vnsift.h>/,/^    }$/p' "$source_dir/README.md" | sed 's/^    //' >"$app/main.cpp"
sed -n '/^    cmake_minimum_required/,/^    target_link_libraries(app/p' "$source_dir/README.md" | sed 's/^    //' \
  >"$app/CMakeLists.txt"
cmake -S "$app" -B "$app/build" >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; fail "the example does not configure"; }
cmake --build "$app/build" >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "the example does not build"; }
printf 'run();\n' | cmp -s - <("$app/build/app") || fail "the example printed something else"

remove || { cat "$work/remove.log"; fail "apt-get remove failed"; }
trap 'rm -rf "$work"' EXIT
while read -r f; do
  [ -z "$f" ] || [ "${f%/}" != "$f" ] && continue
  [ -e "$f" ] && [ ! -d "$f" ] && fail "$f is still there after removal"
done <"$work/files"
echo "deb: $(basename "$deb") installs, works (tool, host, manual page, library example) and removes cleanly"
