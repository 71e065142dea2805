#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build/fuzz, or the build named in
# DORVEK_FUZZ_BUILD) and fuzzes them, as many at a time as there are cores.
#   scripts/fuzz.sh            each target for 5 minutes (FUZZ_SECONDS=N to change)
#   scripts/fuzz.sh --short    part of the tests: a fixed total of FUZZ_TOTAL_SECONDS
#                              (default 120) of wall time shared by every target,
#                              at most 10 seconds each, so that new targets do not
#                              lengthen the run
# Seeds: a target's own (fuzz/seeds/<target>/, a few small inputs) when it has
# them, else one small real file of each release, cut to max_len.
set -euo pipefail
shopt -s nullglob
root="$(cd "$(dirname "$0")/.." && pwd)"
# Clones in other folders share one compiler cache: the builds below run in
# this shell, so the setting must be here, not only where they are configured.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
jobs="$(nproc)"
short=0
[[ "${1:-}" == "--short" ]] && short=1
clangxx="$(command -v clang++-16 || true)"
if [[ -z "$clangxx" ]]; then
  echo "fuzz: clang++-16 not found (scripts/setup.sh installs it)" >&2
  exit 1
fi
corpus="${DORVEK_CORPUS_DIR:-$root/../shared/corpus}"
if [[ ! -d "$corpus/files" ]]; then
  echo "fuzz: no real-file corpus at $corpus: set DORVEK_CORPUS_DIR or put it at ../shared/corpus" >&2
  exit 1
fi

# A sanitized build that holds the fuzz targets beside the tests
# (DORVEK_FUZZ_TARGETS) is fuzzed as it is when named in DORVEK_FUZZ_BUILD;
# else build/fuzz is configured for the fuzz targets alone.
if [[ -n "${DORVEK_FUZZ_BUILD:-}" ]]; then
  build="$(cd "$DORVEK_FUZZ_BUILD" && pwd)"
else
  build="$("$root/scripts/configure.sh" fuzz)"
fi
targets=()
for src in "$root"/fuzz/fuzz_*.cpp; do targets+=("$(basename "$src" .cpp)"); done
((${#targets[@]})) || { echo "fuzz: no targets"; exit 0; }
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

if ((short)); then
  total="${FUZZ_TOTAL_SECONDS:-120}"
  seconds=$((total * jobs / ${#targets[@]}))
  ((seconds > 10)) && seconds=10
  ((seconds < 1)) && seconds=1
  # Whole real files cost seconds per input in a sanitized target before
  # fuzzing starts; their first 64 KiB show every header and table form.
  max_len=65536
else
  seconds="${FUZZ_SECONDS:-300}"
  max_len=4194304
fi

# One small real file per release (the file names start with the year).
real_seeds="$build/fuzz-real-seeds"
rm -rf "$real_seeds" && mkdir -p "$real_seeds"
declare -A seen_release=()
while read -r size path; do
  release="$(basename "$path" | cut -c1-4)"
  [[ -n "${seen_release[$release]:-}" ]] && continue
  seen_release[$release]=1
  ln -s "$path" "$real_seeds/$(basename "$path")"
done < <(find "$corpus/files" -maxdepth 1 -type f -printf '%s %p\n' | sort -n)

run_target() {
  local name="$1" seeds="$root/fuzz/seeds/$1"
  local work="$build/fuzz-corpus/$name" log="$build/fuzz-$name.log"
  [[ -d "$seeds" ]] || seeds="$real_seeds"
  mkdir -p "$work"
  local start=$SECONDS
  if ! DORVEK_CORPUS_DIR="$corpus" "$build/fuzz/$name" -max_total_time="$seconds" \
    -max_len="$max_len" -rss_limit_mb=4096 -timeout=30 -print_final_stats=0 \
    -artifact_prefix="$build/fuzz-artifacts-$name-" "$work" "$seeds" >"$log" 2>&1; then
    echo "fuzz: $name FAILED after $((SECONDS - start)) s:"
    tail -n 60 "$log"
    return 1
  fi
  local took=$((SECONDS - start)) note=""
  # Loading the seeds and the target's own set-up count against its budget;
  # starting and stopping a sanitized target takes a few seconds on its own.
  ((took > seconds * 3 / 2 + 5)) && note=" (over its ${seconds} s budget: trim its seeds or set-up)"
  echo "fuzz: $name ran ${took} s${note}"
}
export -f run_target
export root build seconds max_len real_seeds corpus

echo "fuzz: ${#targets[@]} targets, ${seconds} s each, ${jobs} at a time"
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_target "$1"' _ {} ||
  { echo "fuzz: a target failed" >&2; exit 1; }
echo "fuzz: all targets ran clean"
