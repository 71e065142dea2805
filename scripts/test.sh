#!/usr/bin/env bash
# Sets up, builds and runs every test, then a short fuzz run
# (scripts/configure.sh): the whole-corpus sweeps (suites named *Corpus*) in a
# Release build, everything else under AddressSanitizer +
# UndefinedBehaviorSanitizer, and each fuzz target for a share of a fixed
# total budget.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# Clones in other folders share one compiler cache: the builds below run in
# this shell, so the setting must be here, not only where they are configured.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
# The sanitized, Release, fuzz and one-definition builds together outgrow
# ccache's default 5 GB, which would evict one build's objects for another's.
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-20G}"
"$root/scripts/setup.sh"
jobs="$(nproc)"
started=$SECONDS
# Each step with the wall time so far and the processor time its programs
# used (what a machine with fewer cores has to spread over them).
times_file="$(mktemp)"
trap 'rm -f "$times_file"' EXIT
step() {
  times >"$times_file"  # in this shell: a pipe would run it in a subshell that has no children
  echo "test: $1 (after $((SECONDS - started)) s; programs so far: $(tail -n 1 "$times_file"))"
}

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
step "running the whole-corpus sweeps"
ctest --test-dir "$release" --output-on-failure -j "$jobs" --timeout 900 -L corpus --no-tests=error

step "building with the sanitizers"
check="$("$root/scripts/configure.sh" check)"
cmake --build "$check" -j "$jobs"
# The glTF fixtures are checked by the Khronos validator, pinned in tests/gltf_peer/package-lock.json.
npm ci --prefix "$root/tests/gltf_peer" --no-audit --no-fund --silent
# The LAS reader is compared with loaders.gl, pinned in tests/las_peer/package-lock.json.
npm ci --prefix "$root/tests/las_peer" --no-audit --no-fund --silent
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
step "running the unit and fixture tests"
ctest --test-dir "$check" --output-on-failure -j "$jobs" --timeout 900

# Each library links alone with the libraries it declares, and no two
# libraries define one name as two different types.
step "linking each library alone"
cmake --build "$check" -j "$jobs" --target link_checks
step "checking one definition per name (link-time)"
odr="$("$root/scripts/configure.sh" odr)"
cmake --build "$odr" -j "$jobs" --target odr_check

step "fuzzing"
"$root/scripts/fuzz.sh" --short
step "done"
