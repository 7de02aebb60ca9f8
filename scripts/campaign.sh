#!/usr/bin/env bash
# Runs the fault campaign over many seeds, JOBS at a time, each seed for up to SECONDS (a seed
# that fails ends sooner and the next one starts), until TOTAL seconds of campaign have run
# (TOTAL / JOBS on the clock), and tells how many steps ran and what failed. Each failing
# seed's whole output (its shrunk steps and the command that replays them) stays in the log
# folder it names.
#
#   scripts/campaign.sh [BUILD_DIR] [JOBS] [SECONDS] [TOTAL] [more campaign options...]
set -euo pipefail
build=${1:-build/debug}
jobs=${2:-6}
seconds=${3:-600}
total=${4:-7200}
shift $(($# < 4 ? $# : 4))
campaign="$build/tests/campaign/mirrabel_campaign"
[ -x "$campaign" ] || { echo "no $campaign: build the tests first" >&2; exit 2; }
logs=$(mktemp -d /tmp/mirrabel-campaign-logs-XXXXXX)
end=$(($(date +%s) + total / jobs))
first_seed=$(($(date +%s) % 1000000 * 1000))
# Each worker takes the next seed of its own until its share of the time is over.
worker() {
  local seed=$((first_seed + $1 * 100000))
  shift
  while [ "$(date +%s)" -lt "$end" ]; do
    local left=$((end - $(date +%s)))
    "$campaign" --seconds $((left < seconds ? left : seconds)) --seed "$seed" "$@" \
      >"$logs/$seed.log" 2>&1 || true
    seed=$((seed + 1))
  done
}
for ((job = 0; job < jobs; job++)); do worker "$job" "$@" & done
wait
steps=$(sed -n 's/^campaign: \([0-9]*\) steps.*/\1/p' "$logs"/*.log | awk '{ n += $1 } END { print n + 0 }')
echo "$(ls "$logs" | wc -l) seeds, $steps steps; logs in $logs"
grep -h -A1 '^CAMPAIGN FAILED' "$logs"/*.log | grep -v '^--$' || echo "every seed held"
