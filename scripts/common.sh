# Shared by the start and test scripts: the Debian packages the build needs, installed
# when we may, named when we may not.
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

ensure_packages() {
  local missing=()
  local package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
  elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
    sudo apt-get update -qq && sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
  else
    echo "Mirrabel needs these Debian packages: ${missing[*]}" >&2
    echo "Install them with: sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
}

build_packages=(cmake ninja-build g++ libgtest-dev libgmock-dev libncurses-dev)
# The tests also run the program in a real terminal, and copy onto FAT and exFAT sticks served
# through FUSE (exFAT from a loop device).
test_packages=(tmux fusefat dosfstools exfat-fuse exfatprogs)
# The benchmarks time the program beside rsync; the command line's bench script counts with bc.
bench_packages=(rsync bc)

# configure DIR [cmake options...]: configure once, then let Ninja decide what to rebuild.
configure() {
  local dir=$1
  shift
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$top" -B "$dir" -G Ninja "$@" >/dev/null
  fi
}
