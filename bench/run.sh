#!/usr/bin/env bash
# One command for the benchmark: builds the release tools, installs the reference tool
# (Debian's package) when it is missing and apt is at hand, builds the corpus, and runs.
#   bench/run.sh [--reps N] [--size BYTES]
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v unifdef >/dev/null && [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
  apt-get update -qq >/dev/null && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq unifdef >/dev/null
fi
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target vnsift vnsift-host vnsift_module >/dev/null
exec python3 bench/run.py "$@"
