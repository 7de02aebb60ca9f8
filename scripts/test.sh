#!/usr/bin/env bash
# Builds Mirrabel and runs every test: the plain build, the build under AddressSanitizer and
# UndefinedBehaviorSanitizer, and the fuzz targets for a few seconds each. Tests that cannot
# run here (those that need root) are named at the end. A stage whose tests fail does not stop
# the others, whose results would otherwise go unseen; the command fails at the end, naming
# each stage that failed. A build that fails stops the command at once.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages "${build_packages[@]}" "${test_packages[@]}" clang
# The fuzzers need the runtime of the clang this machine has.
clang_major=$(clang -dumpversion | cut -d. -f1)
ensure_packages "libclang-rt-${clang_major}-dev"

skipped=$(mktemp)
trap 'rm -f "$skipped"' EXIT
failed=()

# run_ctest LABEL DIR [ctest options...]: runs the tests and notes the ones skipped.
run_ctest() {
  local label=$1 dir=$2 log
  shift 2
  log=$(mktemp)
  local status=0
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure "$@" 2>&1 | tee "$log" || status=$?
  sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Skipped)$/\1/p' "$log" | sed "s/^/  $label: /" >>"$skipped"
  rm -f "$log"
  return $status
}

configure "$top/build/debug" -DCMAKE_BUILD_TYPE=Debug
cmake --build "$top/build/debug" -j "$jobs"
run_ctest plain "$top/build/debug" --timeout 120 || failed+=(plain)

configure "$top/build/asan" -DCMAKE_BUILD_TYPE=Debug -DMIRRABEL_SANITIZE=ON
cmake --build "$top/build/asan" -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_ctest sanitized "$top/build/asan" --timeout 300 || failed+=(sanitized)

CXX=clang++ configure "$top/build/fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIRRABEL_FUZZ=ON \
  -DBUILD_TESTING=OFF
cmake --build "$top/build/fuzz" --target fuzzers -j "$jobs"
for target in "$top"/build/fuzz/tests/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  echo "fuzzing $(basename "$target") for ${MIRRABEL_FUZZ_SECONDS:-10} seconds"
  work=$(mktemp -d)
  mkdir "$work/corpus" "$work/crashes"
  if ! "$target" -max_total_time="${MIRRABEL_FUZZ_SECONDS:-10}" -max_len=4096 \
    -artifact_prefix="$work/crashes/" "$work/corpus" "$top/tests/fuzz/corpus" >"$work/log" 2>&1; then
    cat "$work/log"
    echo "$(basename "$target") failed; the input that made it fail is kept in $work/crashes:" >&2
    ls -l "$work/crashes" >&2
    failed+=("$(basename "$target")")
    continue
  fi
  tail -n 3 "$work/log"
  rm -rf "$work"
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "These stages failed: ${failed[*]}" >&2
  exit 1
fi
if [ -s "$skipped" ]; then
  echo "All tests that ran passed. These were skipped here (they need root, or a user namespace"
  echo "the kernel allows):"
  cat "$skipped"
else
  echo "All tests passed; none was skipped."
fi
