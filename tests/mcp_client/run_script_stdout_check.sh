#!/usr/bin/env bash
# `scripts/run.sh --mcp` must leave standard output to the JSON-RPC stream:
# set-up and build output go to standard error. Runs a copy of the script in
# a scratch tree whose set-up script, cmake and program are stand-ins that
# write noise to standard output, as the real ones do.
#
# Usage: run_script_stdout_check.sh <repository root>
set -euo pipefail
repo="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/scripts" "$scratch/bin" "$scratch/build/release/src/main"
cp "$repo/scripts/run.sh" "$scratch/scripts/run.sh"
cat >"$scratch/scripts/setup.sh" <<'STUB'
#!/usr/bin/env bash
echo "Reading package lists..."
STUB
cat >"$scratch/bin/cmake" <<'STUB'
#!/usr/bin/env bash
echo "-- Configuring done"
echo "[0/2] Re-checking globbed directories..."
echo "ninja: no work to do."
STUB
cat >"$scratch/build/release/src/main/dorvek" <<'STUB'
#!/usr/bin/env bash
echo '{"id":1,"jsonrpc":"2.0","result":{}}'
STUB
chmod +x "$scratch/scripts/"*.sh "$scratch/bin/cmake" "$scratch/build/release/src/main/dorvek"
out="$(PATH="$scratch/bin:$PATH" bash "$scratch/scripts/run.sh" --mcp 2>"$scratch/err")"
expected='{"id":1,"jsonrpc":"2.0","result":{}}'
if [[ "$out" != "$expected" ]]; then
  echo "standard output holds more than the JSON-RPC stream:" >&2
  printf '%s\n' "$out" >&2
  exit 1
fi
grep -q "ninja: no work to do." "$scratch/err" || { echo "build output is lost" >&2; exit 1; }
echo "run.sh keeps standard output to the program"
