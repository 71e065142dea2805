#!/usr/bin/env bash
# Runs the real-client checks: node, the dorvek program and the endpoint host.
# Exits 77 (CTest skips) when node or the installed MCP SDK is not there;
# `npm ci --prefix tests/mcp_client` installs the SDK pinned in package-lock.json.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
node="${1:-}"
if [[ -z "$node" || "$node" == *NOTFOUND || ! -x "$node" ]]; then
  node="$(command -v node || true)"
fi
if [[ -z "$node" ]]; then
  echo "skipped: node is not installed" >&2
  exit 77
fi
if [[ ! -f "$here/node_modules/@modelcontextprotocol/sdk/package.json" ]]; then
  echo "skipped: the MCP SDK is not installed (npm ci --prefix tests/mcp_client)" >&2
  exit 77
fi
exec "$node" "$here/client_test.mjs" "$2" "$3" "${4:-}"
