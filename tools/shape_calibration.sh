#!/usr/bin/env bash
# The floor and roof calibrations the library ships, from every Revit 2023
# project of the corpus: without --check it writes
# quelmar/native_creation/shipped_shape_calibrations.cpp again; with --check
# it fails when that file is not what the tool makes of the sources now (a
# changed lift, a changed source list, or a hand edit).
# Usage: shape_calibration.sh path/to/rvt-shape-calibration [--check]
set -euo pipefail
tool="$1"
root="$(cd "$(dirname "$0")/.." && pwd)"
corpus="${DORVEK_CORPUS_DIR:-$root/../shared/corpus}"
table="$root/quelmar/native_creation/shipped_shape_calibrations.cpp"
sources=("$corpus"/files/2023_*.rvt)
if [[ "${2:-}" == "--check" ]]; then
  diff <("$tool" "$corpus/MANIFEST.tsv" "${sources[@]}") "$table" >/dev/null ||
    { echo "FAIL: $table is not what rvt-shape-calibration makes of the corpus 2023 projects" >&2; exit 1; }
  # A file whose terms the manifest does not give is no source, and a
  # command line without one is refused.
  err="${TMPDIR:-/tmp}/shape_calibration.$$"
  "$tool" "$corpus/MANIFEST.tsv" "$corpus/files/../unlisted.rvt" >/dev/null 2>"$err" && rc=0 || rc=$?
  [[ $rc -eq 1 ]] && grep -qF "not in the manifest" "$err" ||
    { echo "FAIL: an unlisted source gave $rc: $(cat "$err")" >&2; rm -f "$err"; exit 1; }
  "$tool" "$corpus/MANIFEST.tsv" >/dev/null 2>"$err" && rc=0 || rc=$?
  [[ $rc -eq 2 ]] && grep -qF "usage" "$err" ||
    { echo "FAIL: no source gave $rc: $(cat "$err")" >&2; rm -f "$err"; exit 1; }
  rm -f "$err"
  exit 0
fi
"$tool" "$corpus/MANIFEST.tsv" "${sources[@]}" > "$table"
