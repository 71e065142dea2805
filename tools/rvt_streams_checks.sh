#!/usr/bin/env bash
# Checks rvt-streams from the outside: every input it cannot read ends with
# its error text and exit code 2 (1 for a wrong command line), never with an
# abort; a real file lists its streams with exit code 0.
# Usage: rvt_streams_checks.sh path/to/rvt-streams
set -uo pipefail
tool="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# expect <code> <text on standard error> <arguments...>
expect() {
  local code="$1" text="$2"
  shift 2
  "$tool" "$@" > "$work/out" 2> "$work/err"; local rc=$?
  [[ $rc -eq $code ]] || fail "rvt-streams $*: exit code $rc, not $code: $(head -c 300 "$work/err")"
  grep -qF -- "$text" "$work/err" || fail "rvt-streams $*: no \"$text\" in: $(head -c 300 "$work/err")"
}

mkdir "$work/folder"
printf 'not a compound file' > "$work/text.rvt"
: > "$work/empty.rvt"
touch "$work/unreadable.rvt" && chmod 000 "$work/unreadable.rvt"

expect 1 "usage: rvt-streams <file.rvt>"
expect 1 "usage: rvt-streams <file.rvt>" a b
expect 2 "rvt-streams: $work/folder: " "$work/folder"
expect 2 "Is a directory" "$work/folder"
expect 2 "No such file or directory" "$work/missing.rvt"
expect 2 "Not a directory" "$work/text.rvt/inner"
expect 2 "not a regular file" /dev/null
expect 2 "rvt-streams: $work/text.rvt: " "$work/text.rvt"
expect 2 "rvt-streams: $work/empty.rvt: " "$work/empty.rvt"
# Root reads any file; the check means something only for other users.
if [[ $(id -u) -ne 0 ]]; then
  expect 2 "Permission denied" "$work/unreadable.rvt"
fi

# A real file: the streams are listed, exit code 0.
corpus="${DORVEK_CORPUS_DIR:-}"
if [[ -z "$corpus" || ! -d "$corpus/files" ]]; then
  fail "no real-file corpus at '${corpus}': set DORVEK_CORPUS_DIR"
else
  real="$corpus/files/2019_empty.rfa"
  "$tool" "$real" > "$work/out" 2> "$work/err"; rc=$?
  [[ $rc -eq 0 ]] || fail "rvt-streams on $real: exit code $rc: $(head -c 300 "$work/err")"
  grep -q '^BasicFileInfo ' "$work/out" || fail "rvt-streams on $real lists no BasicFileInfo"
fi

((failures == 0)) || exit 1
echo "rvt-streams checks passed"
