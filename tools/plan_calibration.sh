#!/usr/bin/env bash
# The floor-plan calibration the library ships, from its source: without
# --check it writes quelmar/native_plan_copy/shipped_plan_calibration.cpp
# again; with --check it fails when that file is not what the tool makes
# of the source now (a changed lift, or a hand edit). A source that is
# missing or holds no plan closure ends with the tool's reason.
# Usage: plan_calibration.sh path/to/rvt-plan-calibration [--check]
set -euo pipefail
tool="$1"
root="$(cd "$(dirname "$0")/.." && pwd)"
corpus="${DORVEK_CORPUS_DIR:-$root/../shared/corpus}"
source_file="$corpus/files/2023_empty_doc_2023.rvt"
name="2023_empty_doc_2023.rvt (zsenarchitect/EA_Dist_Lite-rehearsal, DarkSide/exes/source code/RevitSlave-4.0/assets/empty_doc_2023.rvt at 376e21c473142e2898fd02815fc874a664f8288e)"
licence="MIT"
table="$root/quelmar/native_plan_copy/shipped_plan_calibration.cpp"
if [[ "${2:-}" == "--check" ]]; then
  diff <("$tool" "$source_file" "$name" "$licence") "$table" >/dev/null ||
    { echo "FAIL: $table is not what rvt-plan-calibration makes of $source_file" >&2; exit 1; }
  # A project of another release is no source: refused with the reason.
  if "$tool" "$corpus/files/2026_empty_doc_2026.rvt" x y >/dev/null 2>"${TMPDIR:-/tmp}/plan_calibration.$$"; then
    echo "FAIL: a Revit 2026 project was taken as the calibration source" >&2; exit 1
  fi
  grep -qF "is not a Revit 2023 project" "${TMPDIR:-/tmp}/plan_calibration.$$" ||
    { echo "FAIL: no reason given for the Revit 2026 source" >&2; exit 1; }
  rm -f "${TMPDIR:-/tmp}/plan_calibration.$$"
  exit 0
fi
"$tool" "$source_file" "$name" "$licence" > "$table"
