#!/usr/bin/env bash
# Compiler launcher of the targets that make a clang precompiled header
# (cmake/clang_pch.cmake): pch_shared_copy.sh <folder> <launcher and compiler
# command...>.
#
# clang writes the absolute paths of the header it precompiles and of the
# empty unit it compiles for it (both written by CMake into this build
# folder) into the precompiled header, and every unit that reads the header
# lists them among its dependencies. The compiler cache hands the header to
# clones in other folders, whose units then named a file of the first clone:
# ninja compiled them again at every build, and once that clone was gone the
# cache's entries made in the others named a missing file; the cache then
# preprocesses the unit, the preprocessor includes the header's unit by the
# path it was made from and fails, and the cache compiles the unit for real
# without keeping the result (every test unit of a fresh clone, each time).
# So the header is compiled from copies of those two files in
# <folder>/<hash of their contents>/, a path the same in every clone and kept
# by none of them.
# Any other compile passes through unchanged.
set -euo pipefail
shared="$1"
shift
args=("$@")
makes_pch=0
header_at=-1
unit_at=-1
for i in "${!args[@]}"; do
  case "${args[i]}" in
    -emit-pch) makes_pch=1 ;;
    */cmake_pch.hxx | cmake_pch.hxx) header_at=$i ;;
    */cmake_pch.hxx.cxx | cmake_pch.hxx.cxx) unit_at=$i ;;
  esac
done
if ((makes_pch == 0 || header_at < 0 || unit_at < 0)); then
  exec "${args[@]}"
fi
header="${args[header_at]}"
unit="${args[unit_at]}"
key="$(cat "$header" "$unit" | sha256sum)"
folder="$shared/${key:0:20}"
mkdir -p "$folder"
# Written once and never again: a newer time stamp on a copy would make
# every unit of every clone that reads the header out of date. The link
# fails if a concurrent build made the copy first, which then stands.
place() {
  local from="$1" to="$2" partial
  [[ -f "$to" ]] && return 0
  partial="$(mktemp "$to.XXXXXX")"
  cp "$from" "$partial"
  chmod a+r "$partial"  # mktemp's own mode would keep the copy from other users
  ln "$partial" "$to" 2>/dev/null || true
  rm -f "$partial"
}
place "$header" "$folder/cmake_pch.hxx"
place "$unit" "$folder/cmake_pch.hxx.cxx"
args[header_at]="$folder/cmake_pch.hxx"
args[unit_at]="$folder/cmake_pch.hxx.cxx"
exec "${args[@]}"
