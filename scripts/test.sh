#!/usr/bin/env bash
# Sets up, builds with AddressSanitizer + UndefinedBehaviorSanitizer and runs
# every test, then gives each fuzz target a short run over the corpus seeds.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
jobs="$(nproc)"
# Clones in other folders share one compiler cache.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1

build="$root/build/asan"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Sanitize \
  -DDORVEK_SANITIZE=ON -DDORVEK_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j "$jobs"
# The real-client MCP checks use the SDK pinned in tests/mcp_client/package-lock.json.
npm ci --prefix "$root/tests/mcp_client" --no-audit --no-fund --silent
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 900

"$root/scripts/fuzz.sh" --short
