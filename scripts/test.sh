#!/usr/bin/env bash
# Builds Mirrabel and runs every test: the plain build, the build under AddressSanitizer and
# UndefinedBehaviorSanitizer, and the fuzz targets for a few seconds each.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages "${build_packages[@]}" clang libclang-rt-14-dev

configure "$top/build/debug" -DCMAKE_BUILD_TYPE=Debug
cmake --build "$top/build/debug" -j "$jobs"
ctest --test-dir "$top/build/debug" -j "$jobs" --output-on-failure --timeout 120

configure "$top/build/asan" -DCMAKE_BUILD_TYPE=Debug -DMIRRABEL_SANITIZE=ON
cmake --build "$top/build/asan" -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$top/build/asan" -j "$jobs" --output-on-failure --timeout 300

CXX=clang++ configure "$top/build/fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIRRABEL_FUZZ=ON \
  -DBUILD_TESTING=OFF
cmake --build "$top/build/fuzz" --target fuzzers -j "$jobs"
for target in "$top"/build/fuzz/tests/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  echo "fuzzing $(basename "$target") for ${MIRRABEL_FUZZ_SECONDS:-10} seconds"
  corpus=$(mktemp -d)
  "$target" -max_total_time="${MIRRABEL_FUZZ_SECONDS:-10}" -max_len=4096 "$corpus" \
    "$top/tests/fuzz/corpus" 2>&1 | tail -n 3
  rm -rf "$corpus"
done
echo "All tests passed."
