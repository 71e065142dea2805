#!/usr/bin/env bash
# Sets up, builds and runs every test, then a short fuzz run
# (scripts/configure.sh): the whole-corpus sweeps (suites named *Corpus*) in a
# Release build, everything else under AddressSanitizer +
# UndefinedBehaviorSanitizer in one clang build that also holds the fuzz
# targets, and each fuzz target for a share of a fixed total budget.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# Clones in other folders share one compiler cache: the builds below run in
# this shell, so the setting must be here, not only where they are configured.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
# The sanitized (with the fuzz targets) and Release builds together outgrow
# ccache's default 5 GB, which would evict one build's objects for another's.
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-20G}"
"$root/scripts/setup.sh"
jobs="$(nproc)"
started=$SECONDS
# Each step with the wall time so far and the processor time its programs
# used (what a machine with fewer cores has to spread over them).
times_file="$(mktemp)"
# The steps so far, each with the wall clock and its programs' user and
# system time (milliseconds, all so far) when it began.
step_names=()
step_wall=()
step_user=()
step_sys=()
# "12m3.456s" as milliseconds.
to_ms() {
  local minutes="${1%%m*}" seconds="${1#*m}"
  awk -v m="$minutes" -v s="${seconds%s}" 'BEGIN { printf "%d", (m * 60 + s) * 1000 }'
}
# The programs' time so far: times' second line is the children's "user system".
note_times() {
  times >"$times_file"  # in this shell: a pipe would run it in a subshell that has no children
  children="$(tail -n 1 "$times_file")"
  step_wall+=("$((SECONDS - started))")
  step_user+=("$(to_ms "${children% *}")")
  step_sys+=("$(to_ms "${children#* }")")
}
step() {
  note_times
  step_names+=("$1")
  echo "test: $1 (after $((SECONDS - started)) s; programs so far: $children)"
}
# What each step cost, also when one fails: the processor time is what a
# machine with fewer cores has to spread over them.
summary() {
  local count="${#step_names[@]}" i
  ((count > 0)) || return 0
  note_times
  echo "test: processor time of each step (minutes of user and system time, wall seconds):"
  for ((i = 0; i < count; i++)); do
    [[ "${step_names[i]}" == "done" ]] && continue
    awk -v name="${step_names[i]}" -v u="$((step_user[i + 1] - step_user[i]))" \
      -v s="$((step_sys[i + 1] - step_sys[i]))" -v w="$((step_wall[i + 1] - step_wall[i]))" \
      'BEGIN { printf "test:   %7.1f user %6.1f system %6d s  %s\n", u / 60000, s / 60000, w, name }'
  done
  awk -v u="$((step_user[count] - step_user[0]))" -v s="$((step_sys[count] - step_sys[0]))" \
    -v w="$((step_wall[count] - step_wall[0]))" \
    'BEGIN { printf "test:   %7.1f user %6.1f system %6d s  in all\n", u / 60000, s / 60000, w }'
}
trap 'summary; rm -f "$times_file"' EXIT

# Without the real files most checks would have nothing to check: stop at once.
corpus="${DORVEK_CORPUS_DIR:-$root/../shared/corpus}"
if [[ ! -d "$corpus/files" ]]; then
  echo "test: no real-file corpus at $corpus: set DORVEK_CORPUS_DIR to the folder that holds" \
    "files/, MANIFEST.tsv and streams/, or put it at ../shared/corpus beside the repository" >&2
  exit 1
fi
export DORVEK_CORPUS_DIR="$(cd "$corpus" && pwd)"

step "building the whole-corpus sweeps (Release)"
release="$("$root/scripts/configure.sh" release)"
cmake --build "$release" -j "$jobs" --target dorvek_tests
# The IFC import is compared with web-ifc, pinned in tests/ifc_peer/package-lock.json.
npm ci --prefix "$root/tests/ifc_peer" --no-audit --no-fund --silent
# The vector exports are read back by dxf-parser, pinned in tests/dxf_peer/package-lock.json.
npm ci --prefix "$root/tests/dxf_peer" --no-audit --no-fund --silent
# The schedule workbooks are read back by ExcelJS, pinned in tests/xlsx_peer/package-lock.json.
npm ci --prefix "$root/tests/xlsx_peer" --no-audit --no-fund --silent
# The real-client MCP checks (the comments sweep among the whole-corpus ones)
# use the SDK pinned in tests/mcp_client/package-lock.json.
npm ci --prefix "$root/tests/mcp_client" --no-audit --no-fund --silent
# CTest counts half processors (cmake/dorvek.cmake): a test that computes
# takes two slots, a window check, which mostly waits on the editor it
# drives, one.
slots=$((2 * jobs))
# A window check's sanitized editor with its display holds up to about 1.2 GB
# (a slot each): more slots than that fits in the free memory would start more
# of them than it holds, and a machine that pages stalls every check past its
# time-out.
memory_slots="$(awk '/^MemAvailable:/ { print int($2 / 1310720) }' /proc/meminfo 2>/dev/null || true)"
if [[ "$memory_slots" =~ ^[0-9]+$ ]] && ((memory_slots < slots)); then
  slots=$((memory_slots > jobs ? memory_slots : jobs))
fi
step "running the whole-corpus sweeps"
ctest --test-dir "$release" --output-on-failure -j "$slots" --timeout 900 -L corpus --no-tests=error

# One clang build for the tests and the fuzz targets: a g++ build of the
# tests beside a clang build of the fuzzers compiled the library and most of
# the editor twice.
step "building with the sanitizers"
suite="$("$root/scripts/configure.sh" suite)"
cmake --build "$suite" -j "$jobs"
# The glTF fixtures are checked by the Khronos validator, pinned in tests/gltf_peer/package-lock.json.
npm ci --prefix "$root/tests/gltf_peer" --no-audit --no-fund --silent
# The LAS reader is compared with loaders.gl, pinned in tests/las_peer/package-lock.json.
npm ci --prefix "$root/tests/las_peer" --no-audit --no-fund --silent
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
step "running the unit and fixture tests"
ctest --test-dir "$suite" --output-on-failure -j "$slots" --timeout 900

# Each library links alone with the libraries it declares (each shared
# module of the sanitized build was linked refusing undefined names), and no
# two libraries define one name as two different types (g++'s link-time
# check, clang's cannot tell: the Release build's modules linked together
# once more, by the link-time optimiser).
step "linking each library alone"
cmake --build "$suite" -j "$jobs" --target link_checks
step "checking one definition per name (link-time)"
cmake --build "$release" -j "$jobs" --target odr_check

step "fuzzing"
DORVEK_FUZZ_BUILD="$suite" "$root/scripts/fuzz.sh" --short
step "done"
