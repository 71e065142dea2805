#!/usr/bin/env bash
# Fails when an area of the editor window reaches into the application
# object: a file under src/app/ outside application/ (the application
# object itself) and mcp_live/ (the live bridge, which sits above it) that
# includes a header of src/app/application/. An area takes its own state and
# the window's services (src/app/services/), so that it never depends on the
# one object every area shares.
#   usage: app_area_includes.sh [SOURCE_ROOT]
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/../.." && pwd)}"
app="$root/src/app"
[[ -d "$app" ]] || { echo "no src/app under $root" >&2; exit 2; }
found=$(grep -rnE --include='*.hpp' --include='*.cpp' --include='*.h' \
          '^[[:space:]]*#[[:space:]]*include[[:space:]]*"src/app/application/' "$app" |
        grep -vE "^$app/(application|mcp_live)/" || true)
if [[ -n "$found" ]]; then
  echo "These files of src/app/ include the application object's headers;"
  echo "take the area's state and AppServices (src/app/services/app_services.hpp) instead:"
  echo "${found//$root\//}"
  exit 1
fi
echo "no area of src/app/ includes src/app/application/"
