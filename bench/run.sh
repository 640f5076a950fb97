#!/usr/bin/env bash
# One command for the benchmark: builds the release tools, installs unifdef and GNU time
# (Debian's packages) when they are missing and apt is at hand, builds the corpus and the
# tree of headers, and runs.
#   bench/run.sh [--reps N] [--size BYTES] [--markdown FILE] [--build DIR]
#                [--tree-files N] [--in-place-files N] [--no-tree | --tree-only | --readings | --dense | --plugin]
# --build DIR times a release build of its own in DIR (default: the release preset's
# build/release); --no-tree leaves out the tree benchmarks (--output-dir and --in-place),
# --tree-only runs only them;
# --readings runs only -e auto against -e bytes and -e cp932 (CP932 and header corpora);
# --dense runs only the dense conditions and the configuration of 100,000 names;
# --plugin only the plug-in path against vnsift, natively and under wine (bench/run.py says
# more, and takes --win32 DIR and --against LABEL=DIR there).
set -euo pipefail
cd "$(dirname "$0")/.."
build=""
args=("$@")
for ((i = 0; i < ${#args[@]}; i++)); do
  case ${args[i]} in
    --build) build=${args[i + 1]:-} ;;
    --build=*) build=${args[i]#--build=} ;;
  esac
done
missing=()
command -v unifdef >/dev/null || missing+=(unifdef)
[ -x /usr/bin/time ] || missing+=(time)
if [ ${#missing[@]} -gt 0 ] && [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
  apt-get update -qq >/dev/null && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi
if [ -n "$build" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVNSIFT_TESTS=OFF >/dev/null
  cmake --build "$build" -j "$(nproc)" --target vnsift vnsift-host vnsift_module >/dev/null
else
  cmake --preset release >/dev/null
  cmake --build --preset release -j "$(nproc)" --target vnsift vnsift-host vnsift_module >/dev/null
fi
# The plug-in path is timed under wine too, with the Windows build when mingw-w64 is there.
for a in "${args[@]}"; do
  if [ "$a" = --plugin ] && command -v i686-w64-mingw32-g++ >/dev/null; then
    cmake --preset win32 >/dev/null
    cmake --build --preset win32 -j "$(nproc)" >/dev/null
  fi
done
exec python3 bench/run.py "$@"
