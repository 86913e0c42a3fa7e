#!/usr/bin/env bash
# Installs what is missing, builds the Release programs and starts the workbench.
set -euo pipefail
# A project named relative to the caller's folder is still found after the cd below.
args=()
for arg in "$@"; do
  [[ -e "$arg" ]] && arg=$(realpath -- "$arg")
  args+=("$arg")
done
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DOZO_TESTS=OFF
cmake --build build/release --target OZO ozoImage
exec build/release/workbench/OZO "${args[@]}"
