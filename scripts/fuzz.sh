#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each over the real files.
#   scripts/fuzz.sh            run each target for 5 minutes
#   scripts/fuzz.sh --short    run each target for 10 seconds (part of the tests)
#   FUZZ_SECONDS=N scripts/fuzz.sh
set -euo pipefail
shopt -s nullglob
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${FUZZ_SECONDS:-300}"
max_len=4194304
# The short run reads only the first 256 KiB of each real file: running every
# whole file through a sanitized target costs minutes before fuzzing starts.
[[ "${1:-}" == "--short" ]] && seconds="${FUZZ_SECONDS:-10}" && max_len=262144
clangxx="$(command -v clang++-16 || true)"
if [[ -z "$clangxx" ]]; then
  echo "fuzz: clang++-16 not found, skipping"
  exit 0
fi
build="$root/build/fuzz"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Sanitize \
  -DCMAKE_CXX_COMPILER="$clangxx" -DDORVEK_FUZZ=ON >/dev/null
# Only the fuzz programs (and the libraries they need), not the editor.
targets=()
for src in "$root"/fuzz/fuzz_*.cpp; do targets+=("$(basename "$src" .cpp)"); done
((${#targets[@]})) || { echo "fuzz: no targets"; exit 0; }
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"
for target in "$build"/fuzz/fuzz_*; do
  [[ -x "$target" ]] || continue
  name="$(basename "$target")"
  work="$build/corpus/$name"
  mkdir -p "$work"
  # A target with seeds of its own (fuzz/seeds/<name>/) starts from those;
  # the others start from the real Revit files.
  seeds="$root/../shared/corpus/files"
  [[ -d "$root/fuzz/seeds/$name" ]] && seeds="$root/fuzz/seeds/$name"
  echo "fuzz: $name for ${seconds}s"
  "$target" -max_total_time="$seconds" -max_len="$max_len" -rss_limit_mb=4096 -timeout=30 \
    -print_final_stats=0 -artifact_prefix="$build/artifacts-$name-" "$work" "$seeds" 2>"$build/$name.log" \
    || { tail -n 60 "$build/$name.log"; exit 1; }
done
echo "fuzz: all targets ran clean"
