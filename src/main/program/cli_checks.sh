#!/usr/bin/env bash
# Checks the `dorvek` program from the outside: usage text, argument errors,
# the MCP stdio mode's framing, the 16 MiB limit with its peak memory, the
# exit code of a failed MCP session, and model paths that cannot be opened.
# Usage: cli_checks.sh path/to/dorvek [limit-KiB-of-peak-memory-the-long-line-adds]
set -uo pipefail
dorvek="$1"
peak_limit_kib="${2:-0}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

usage='DORVEK Editor
dorvek [model.rvt]
dorvek --mcp                         Start the MCP server over stdio
dorvek --plugin-sdk                  Print the platform plugin SDK contract as JSON
dorvek --new-plugin <directory>      Create a Rust plugin project
dorvek --install-plugin <manifest>   Install a built plugin for the current user
dorvek --list-plugins                List installed commands as JSON'
printf '%s\n' "$usage" > "$work/usage.expected"
printf 'Invalid arguments for --help.\n%s\n' "$usage" > "$work/invalid.expected"
parse_error='{"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"}'
oversized='{"error":{"code":-32600,"message":"MCP message exceeds 16 MiB"},"id":null,"jsonrpc":"2.0"}'

# --help: the usage text byte for byte on standard output, exit 0.
"$dorvek" --help > "$work/out" 2> "$work/err"; rc=$?
[[ $rc -eq 0 ]] || fail "--help exit code $rc"
cmp -s "$work/out" "$work/usage.expected" || fail "--help output differs"
[[ ! -s "$work/err" ]] || fail "--help wrote to standard error"

# --help x: the invalid-arguments line and the usage on standard error, exit 2.
"$dorvek" --help x > "$work/out" 2> "$work/err"; rc=$?
[[ $rc -eq 2 ]] || fail "--help x exit code $rc"
cmp -s "$work/err" "$work/invalid.expected" || fail "--help x standard error differs"
[[ ! -s "$work/out" ]] || fail "--help x wrote to standard output"

# One parse error per non-blank line.
printf '\n{bad\n' | "$dorvek" --mcp > "$work/out" 2> "$work/err"; rc=$?
[[ $rc -eq 0 ]] || fail "--mcp exit code $rc"
[[ "$(cat "$work/out")" == "$parse_error" ]] || fail "--mcp parse error reply: $(head -c 300 "$work/out")"

# A line of 16 MiB + 1 bytes: one -32600 answer, then the next line is served.
# Its bound is on what the long line adds to the program's peak over a short
# line's: the program's own pages (its text as the page cache maps it,
# which moves by megabytes as the binary's layout changes) are not the
# line's to pay for.
{ head -c 16777217 /dev/zero | tr '\0' a; printf '\n{bad\n'; } > "$work/big"
if [[ -x /usr/bin/time ]]; then
  printf '\n{bad\n' | /usr/bin/time -f '%M' -o "$work/base_peak" "$dorvek" --mcp > /dev/null 2>&1
  /usr/bin/time -f '%M' -o "$work/peak" "$dorvek" --mcp < "$work/big" > "$work/out" 2> "$work/err"; rc=$?
  added=$(( $(cat "$work/peak") - $(cat "$work/base_peak") ))
  echo "peak resident memory for the 16 MiB + 1 line: $(cat "$work/peak") KiB, $added KiB over a short line's"
  if [[ "$peak_limit_kib" -gt 0 && "$added" -gt "$peak_limit_kib" ]]; then
    fail "the long line adds $added KiB of peak memory, over $peak_limit_kib KiB"
  fi
else
  "$dorvek" --mcp < "$work/big" > "$work/out" 2> "$work/err"; rc=$?
fi
[[ $rc -eq 0 ]] || fail "--mcp on the long line: exit code $rc"
printf '%s\n%s\n' "$oversized" "$parse_error" > "$work/big.expected"
cmp -s "$work/out" "$work/big.expected" || fail "--mcp long line replies: $(head -c 300 "$work/out")"

# A session whose output is gone fails with the message and a non-zero code.
exec 3>&1
printf '{"jsonrpc":"2.0","id":1,"method":"ping"}\n' | "$dorvek" --mcp 2> "$work/err" >&- ; rc=$?
exec 3>&-
[[ $rc -ne 0 ]] || fail "--mcp with closed output exited 0"
grep -q '^dorvek --mcp error: ' "$work/err" || fail "--mcp with closed output: $(cat "$work/err")"

# Standard output carries the protocol alone: the open of a project that a
# killed save left a temporary file beside removes it and logs that on
# standard error, and every line of standard output is a JSON-RPC reply.
mkdir "$work/left"
printf 'not a project' > "$work/left/project.rvt"
(exit 0) & gone=$!
wait "$gone"
printf 'half a file' > "$work/left/.tmpAbC123-dorvek-$gone"
printf '%s\n' '{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26","capabilities":{},"clientInfo":{"name":"checks","version":"1"}}}' \
  "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"tools/call\",\"params\":{\"name\":\"dorvek_open_model\",\"arguments\":{\"path\":\"$work/left/project.rvt\"}}}" |
  "$dorvek" --mcp > "$work/out" 2> "$work/err"; rc=$?
[[ $rc -eq 0 ]] || fail "--mcp open beside a left temporary file: exit code $rc"
python3 -c '
import json, sys
lines = open(sys.argv[1]).read().splitlines()
assert [json.loads(line)["id"] for line in lines] == [1, 2], lines
' "$work/out" || fail "--mcp standard output is not replies alone: $(head -c 300 "$work/out")"
[[ ! -e "$work/left/.tmpAbC123-dorvek-$gone" ]] || fail "the left temporary file stayed"
grep -q "removed .*\.tmpAbC123-dorvek-$gone" "$work/err" || fail "the removal was not logged: $(head -c 300 "$work/err")"

# A model path that is a folder, missing or unreadable never ends the program
# with a signal: window mode gives its own "Error: " line and exit code 1
# (here without a display, so the window system is what fails).
touch "$work/locked.rvt" && chmod 000 "$work/locked.rvt"
for model in "$work" "$work/missing.rvt" "$work/locked.rvt"; do
  env -u DISPLAY -u WAYLAND_DISPLAY timeout 60 "$dorvek" "$model" > "$work/out" 2> "$work/err"; rc=$?
  [[ $rc -eq 1 ]] || fail "model path $model: exit code $rc"
  grep -q '^Error: ' "$work/err" || fail "model path $model: $(head -c 300 "$work/err")"
done

[[ $failures -eq 0 ]] && echo "all checks passed"
exit $((failures > 0))
