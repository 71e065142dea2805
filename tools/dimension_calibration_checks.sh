#!/usr/bin/env bash
# The dimension calibration tool seen from outside: each source that does
# not fit ends with exit code 1 and its reason, and bad arguments with 2.
# Usage: dimension_calibration_checks.sh path/to/rvt-dimension-calibration
set -uo pipefail
tool="$1"
root="$(cd "$(dirname "$0")/.." && pwd)"
corpus="${DORVEK_CORPUS_DIR:-$root/../shared/corpus}/files"
err="${TMPDIR:-/tmp}/dimension_calibration.$$"
failed=0
expect() {  # code, reason, arguments...
  local code="$1" reason="$2"
  shift 2
  "$tool" "$@" >/dev/null 2>"$err"
  local rc=$?
  if [[ $rc -ne $code ]] || ! grep -qF -- "$reason" "$err"; then
    echo "FAIL: $* gave $rc: $(cat "$err"), expected $code: $reason" >&2
    failed=1
  fi
}
expect 1 "element 171764 is a family's dimension" "$corpus/2023_Revit_2023.rvt" 171764 n l
expect 1 "element 224340 is not a linear dimension with three records" \
  "$corpus/2023_Revit_2023.rvt" 224340 n l
expect 1 "a Revit 2024 project is no dimension calibration source" \
  "$corpus/2024_02-03_OfficeLayout.rvt" 1 n l
expect 2 "not an element id" "$corpus/2023_Revit_2023.rvt" 12x n l
expect 2 "usage" "$corpus/2023_Revit_2023.rvt"
rm -f "$err"
exit $failed
