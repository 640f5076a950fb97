# What the wine check scripts share (sourced, not run): the wine environment of a build
# directory with a wine server of the script's own, the "ok:"/"FAIL:" lines with their
# count, and the Windows spelling of a path.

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
