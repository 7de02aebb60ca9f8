#!/usr/bin/env bash
# `mirrabel --balance` timed as a whole process, start and exit included, beside the plain
# tools doing the same work, rounds interleaved:
#   W1  1000 new 64 KiB files          beside cp -p -r           (target: within 1.3x)
#   W2  1000 identical pairs            beside rsync -au one way  (target: within 0.4x)
#   W4  1000 pairs, half edited on each side beside rsync -au both ways (target: within 0.75x)
# Each figure is the median and the range of the per-round ratios mirrabel / tool.
#
# Usage: bench/command_line_bench.sh PATH/TO/mirrabel [--runs N] [--dir DIR]
set -euo pipefail

program=${1:?usage: $0 PATH/TO/mirrabel [--runs N] [--dir DIR]}
program=$(realpath "$program")
shift
runs=11
parent=${TMPDIR:-/tmp}
while (($#)); do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --dir) parent=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"
ensure_packages "${bench_packages[@]}"

work=$(mktemp -d "$parent/mirrabel-cli-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/xdg
home=$XDG_DATA_HOME/mirrabel
mkdir -p "$home"
count=1000

dos() { local path=${1//\//\\}; printf 'C:%s' "$path"; }

# A set named $1 in its balancing file $2, linking $3/fNNNN to $4/fNNNN.
make_set() {
  printf '%s\r\n%s\r\n' "$1" "$2" >> "$home/MIRRABEL.INX"
  local i
  for ((i = 0; i < count; i++)); do
    printf '%s\r\n%s\r\n' "$(dos "$3/f$i")" "$(dos "$4/f$i")"
  done > "$home/$2"
}

# 1000 files of 64 KiB in $1, all with one stamp.
make_files() {
  mkdir -p "$1"
  head -c 65536 /dev/urandom > "$work/block"
  local i
  for ((i = 0; i < count; i++)); do cp "$work/block" "$1/f$i"; done
  touch -d '2024-01-01 12:00:00' "$1"/f*
}

# The elapsed seconds of one command, with microseconds, its output thrown away.
elapsed() {
  local start=$EPOCHREALTIME
  "$@" > /dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  local end=$EPOCHREALTIME
  echo "$end - $start" | bc -l
}

balance() { "$program" --balance "$1"; }

make_files "$work/w1/src"
make_set "W1" "W1.MRB" "$work/w1/src" "$work/w1/dst"
make_files "$work/w2/a"
cp -p -r "$work/w2/a" "$work/w2/b"
cp -p -r "$work/w2/a" "$work/w2/ra"
cp -p -r "$work/w2/a" "$work/w2/rb"
make_set "W2" "W2.MRB" "$work/w2/a" "$work/w2/b"
make_files "$work/w4/a"
cp -p -r "$work/w4/a" "$work/w4/b"
cp -p -r "$work/w4/a" "$work/w4/ra"
cp -p -r "$work/w4/a" "$work/w4/rb"
make_set "W4" "W4.MRB" "$work/w4/a" "$work/w4/b"

# W4's starting point in round $3, the same for both: the even files edited on the first side,
# the odd ones on the second, each edit stamped an hour after the last round's, as a user's
# edits would be; the other side of each pair is as the last balance left it.
edit_half_each_side() {
  local first=$1 second=$2 stamp i evens=() odds=()
  stamp=@$(($(date -u -d '2024-01-01 12:00:00' +%s) + ($3 + 1) * 3600))
  for ((i = 0; i < count; i += 2)); do evens+=("f$i"); done
  for ((i = 1; i < count; i += 2)); do odds+=("f$i"); done
  (cd "$first" && touch -d "$stamp" "${evens[@]}")
  (cd "$second" && touch -d "$stamp" "${odds[@]}")
}

rsync_both_ways() { rsync -au "$1/" "$2/" && rsync -au "$2/" "$1/"; }

# One round of a race between the functions `ours` and `theirs`: both start from the disk at
# rest (what the other wrote is on the disk), in an order that alternates by round, so that
# neither always runs on the other's caches or its writeback. Prints the ratio ours / theirs.
race() {
  local round=$1 ours_time theirs_time
  sync
  if ((round % 2)); then
    ours_time=$(elapsed ours)
    sync
    theirs_time=$(elapsed theirs)
  else
    theirs_time=$(elapsed theirs)
    sync
    ours_time=$(elapsed ours)
  fi
  echo "$ours_time / $theirs_time" | bc -l
}

declare -a w1 w2 w4
for ((round = 0; round < runs; round++)); do
  # The copies' folder is there and empty, as a fresh stick's folder would be.
  rm -rf "$work/w1/dst" "$work/w1/cp"
  mkdir "$work/w1/dst"
  ours() { balance W1; }
  theirs() { cp -p -r "$work/w1/src" "$work/w1/cp"; }
  w1+=("$(race "$round")")

  ours() { balance W2; }
  theirs() { rsync -au "$work/w2/ra/" "$work/w2/rb/"; }
  w2+=("$(race "$round")")

  edit_half_each_side "$work/w4/a" "$work/w4/b" "$round"
  edit_half_each_side "$work/w4/ra" "$work/w4/rb" "$round"
  ours() { balance W4; }
  theirs() { rsync_both_ways "$work/w4/ra" "$work/w4/rb"; }
  w4+=("$(race "$round")")
done

# Every pair must have ended balanced, or the figures mean nothing.
for set in W1 W2 W4; do
  if "$program" --status "$set" | grep -qv '^='; then
    echo "set $set was not balanced" >&2
    exit 1
  fi
done

report() {
  local name=$1 target=$2
  shift 2
  printf '%s\n' "$@" | sort -g | awk -v name="$name" -v target="$target" '
    { r[NR] = $1 }
    END {
      median = (NR % 2) ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2
      printf "%-44s median %.2fx (range %.2f-%.2f), target %s: %s\n", name, median, r[1], r[NR],
             target, (median <= target + 0) ? "met" : "NOT met"
    }'
}
echo "mirrabel --balance as a whole process, $runs rounds, ratio to the tool:"
report "W1 1000 new 64 KiB files / cp -p -r" 1.3 "${w1[@]}"
report "W2 1000 identical pairs / rsync -au one way" 0.4 "${w2[@]}"
report "W4 half newer each side / rsync -au both ways" 0.75 "${w4[@]}"
