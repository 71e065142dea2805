#!/usr/bin/env bash
# Sets up, builds and starts the editor: `scripts/run.sh [model.rvt] [options]`
# passes its arguments to `dorvek` (e.g. --help, --mcp).
#
# Everything before the program starts goes to standard error: with --mcp,
# standard output is the JSON-RPC stream an agent reads, and one line of build
# output there ("ninja: no work to do.") breaks its client.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh" >&2
# The modules' flags of the test command's Release build, which shares this
# folder and the compiler cache (scripts/configure.sh release): they keep
# their link-time form for its one-definition check.
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DDORVEK_BUILD_TESTS=OFF -DDORVEK_BUILD_BENCH=OFF -DDORVEK_ODR_CHECK=ON >/dev/null
cmake --build "$root/build/release" >&2
exec "$root/build/release/src/main/dorvek" "$@"
