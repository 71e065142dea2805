#!/usr/bin/env bash
# Sets up, builds and starts the editor: `scripts/run.sh [model.rvt] [options]`
# passes its arguments to `dorvek` (e.g. --help, --mcp).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DDORVEK_BUILD_TESTS=OFF -DDORVEK_BUILD_BENCH=OFF >/dev/null
cmake --build "$root/build/release"
exec "$root/build/release/src/main/dorvek" "$@"
