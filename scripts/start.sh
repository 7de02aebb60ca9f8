#!/usr/bin/env bash
# Builds Mirrabel and starts it in this terminal.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages "${build_packages[@]}"
configure "$top/build/release" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF
cmake --build "$top/build/release" --target mirrabel -j "$jobs"
exec "$top/build/release/ui/mirrabel" "$@"
