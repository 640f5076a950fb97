#!/usr/bin/env bash
# One command for the benchmark: builds the release tools, installs unifdef and GNU time
# (Debian's packages) when they are missing and apt is at hand, builds the corpus, and runs.
#   bench/run.sh [--reps N] [--size BYTES] [--markdown FILE]
set -euo pipefail
cd "$(dirname "$0")/.."
missing=()
command -v unifdef >/dev/null || missing+=(unifdef)
[ -x /usr/bin/time ] || missing+=(time)
if [ ${#missing[@]} -gt 0 ] && [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
  apt-get update -qq >/dev/null && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target vnsift vnsift-host vnsift_module >/dev/null
exec python3 bench/run.py "$@"
