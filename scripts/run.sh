#!/usr/bin/env bash
# Sets up, builds and starts the program. Until the editor exists this builds
# the library and its command-line tools and lists the streams of a Revit file.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DDORVEK_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build/release"
file="${1:-}"
if [[ -z "$file" ]]; then
  file="$(ls "$root/../shared/corpus/files/"* 2>/dev/null | head -n 1 || true)"
fi
if [[ -n "$file" ]]; then
  exec "$root/build/release/tools/rvt-streams" "$file"
fi
echo "built: $root/build/release/tools/rvt-streams <file.rvt>"
