#!/usr/bin/env bash
# Installs what is missing, builds the Release programs and starts the workbench.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DOZO_TESTS=OFF
cmake --build build/release --target OZO ozoImage
exec build/release/bin/OZO "$@"
