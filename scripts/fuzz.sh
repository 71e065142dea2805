#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each over the real files.
#   scripts/fuzz.sh            run each target for 5 minutes
#   scripts/fuzz.sh --short    run each target for 20 seconds (part of the tests)
#   FUZZ_SECONDS=N scripts/fuzz.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${FUZZ_SECONDS:-300}"
[[ "${1:-}" == "--short" ]] && seconds="${FUZZ_SECONDS:-20}"
clangxx="$(command -v clang++-16 || true)"
if [[ -z "$clangxx" ]]; then
  echo "fuzz: clang++-16 not found, skipping"
  exit 0
fi
build="$root/build/fuzz"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER="$clangxx" -DDORVEK_FUZZ=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
seeds="$root/../shared/corpus/files"
shopt -s nullglob
for target in "$build"/fuzz/fuzz_*; do
  [[ -x "$target" ]] || continue
  name="$(basename "$target")"
  work="$build/corpus/$name"
  mkdir -p "$work"
  echo "fuzz: $name for ${seconds}s"
  "$target" -max_total_time="$seconds" -max_len=4194304 -rss_limit_mb=4096 -timeout=30 \
    -print_final_stats=0 "$work" "$seeds" 2>"$build/$name.log" \
    || { tail -n 60 "$build/$name.log"; exit 1; }
done
echo "fuzz: all targets ran clean"
