# What the wine check scripts share (sourced, not run): the start of the module checks
# inside a virtual display, the wine environment of a build directory with a wine server
# of the script's own, the "ok:"/"FAIL:" lines with their count, and the Windows spelling
# of a path.

# module_checks_start SCRIPT BUILD_ARG [TIME_LIMIT] (the scripts that load VNSIFT.PPP
# through vnsift-host.exe): sets build, module and host, makes sure both files are
# there, and runs SCRIPT again inside one virtual display (the editor's windows and the
# module's message boxes are real windows), under TIME_LIMIT seconds when given; returns
# only inside that display.
module_checks_start() {
  build=$(cd "${2:-$here/../../build/win32}" && pwd)
  module=$build/VNSIFT.PPP
  host=$build/vnsift-host.exe
  for f in "$module" "$host"; do
    [ -f "$f" ] || { echo "missing $f"; exit 1; }
  done
  if [ -z "${VNSIFT_WINE_INNER:-}" ]; then
    export VNSIFT_WINE_INNER=1
    if [ -n "${3:-}" ]; then exec timeout "$3" xvfb-run -a bash "$1" "$build"; fi
    exec xvfb-run -a bash "$1" "$build"
  fi
}

# wine_session BUILD [persistent]: the prefix and settings of BUILD's checks. A wine
# server left by an earlier script has its desktop on another display (or on none), so
# it is ended first; with "persistent" this script's own server is started to stay until
# the script ends it.
wine_session() {
  export WINEPREFIX=${VNSIFT_WINEPREFIX:-$1/wineprefix}
  export WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  wineserver -k >/dev/null 2>&1 || true
  if [ "${2:-}" = persistent ]; then wineserver -p >/dev/null 2>&1 || true; fi
}

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok:   $*"; }

# The Windows spelling of a path under /: wine maps / to drive Z:.
winpath() { echo "Z:${1//\//\\}"; }
