#!/usr/bin/env bash
# Configures one of the builds the tests use and prints its folder:
#   check    build/asan: g++ with AddressSanitizer and UndefinedBehaviorSanitizer;
#            every test but the whole-corpus sweeps, and the benchmarks (built,
#            not run); each module a shared library, so that the ~150 programs
#            stay small and quick to link. The build to work on a module in
#   suite    build/suite: the tests and benchmarks of check, built by clang
#            with both sanitizers, and the fuzz targets beside them with the
#            fuzzer's coverage on what they link, so that nothing is compiled
#            twice for the tests and the fuzzers (scripts/fuzz.sh fuzzes it
#            with DORVEK_FUZZ_BUILD=build/suite). The test command's
#            sanitized build. Its precompiled test header is named by paths
#            the compiler cache makes relative (cmake/clang_pch.cmake), so
#            that a clone in another folder hits the cache for the test files
#   release  build/release: g++ Release; only the whole-corpus sweeps (the test
#            suites whose names contain "Corpus"), which would cost most of the
#            run under the sanitizers, and the one-definition check of every
#            library linked together (odr_check), read from the same objects
#   fuzz     build/fuzz: clang with libFuzzer and both sanitizers; the fuzz targets
#            alone (scripts/fuzz.sh without a build named)
# Every build compiles eight files to a unit (cmake/unity.cmake says what a
# unit is); DORVEK_UNITY_BUILD=OFF in the environment compiles file by file.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# Clones in other folders share one compiler cache.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
unity="-DDORVEK_UNITY_BUILD=${DORVEK_UNITY_BUILD:-ON}"
case "${1:-}" in
  check)
    build="$root/build/asan"
    # The flags of the sanitized build every module is worked on in (only the
    # test selection differs), so that the compiler cache serves this one too.
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Sanitize -DDORVEK_SANITIZE=ON \
      -DDORVEK_TESTS=unit -DDORVEK_BUILD_BENCH=ON -DDORVEK_SHARED_MODULES=ON "$unity" \
      -DDORVEK_TEST_PCH=ON >/dev/null
    ;;
  suite)
    build="$root/build/suite"
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Sanitize -DDORVEK_SANITIZE=ON \
      -DCMAKE_CXX_COMPILER="$(command -v clang++-16)" -DDORVEK_FUZZ_TARGETS=ON \
      -DDORVEK_TESTS=unit -DDORVEK_BUILD_BENCH=ON -DDORVEK_SHARED_MODULES=ON "$unity" \
      -DDORVEK_TEST_PCH=ON >/dev/null
    ;;
  release)
    build="$root/build/release"
    # The flags of the editor's Release build (scripts/run.sh), so that the
    # compiler cache serves one for the other. The modules keep their
    # link-time form for the one-definition check: its link reads these
    # objects instead of a compile of the tree of its own.
    # The tests are asked for by name: scripts/run.sh configures this folder
    # without them, and a cached "off" would leave the sweeps with no tests.
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDORVEK_BUILD_TESTS=ON \
      -DDORVEK_TESTS=corpus -DDORVEK_BUILD_BENCH=OFF -DDORVEK_ODR_CHECK=ON "$unity" >/dev/null
    ;;
  fuzz)
    build="$root/build/fuzz"
    # The libraries in units; each fuzz target is a program of one file.
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Sanitize \
      -DCMAKE_CXX_COMPILER="$(command -v clang++-16)" -DDORVEK_FUZZ=ON "$unity" >/dev/null
    ;;
  *)
    echo "usage: scripts/configure.sh check|suite|release|fuzz" >&2
    exit 1
    ;;
esac
echo "$build"
