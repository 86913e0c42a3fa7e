#!/usr/bin/env bash
# Installs what is missing, builds the Release programs and starts the workbench in the caller's
# folder, so that a project named relative to it is found and the file dialogs start there.
set -euo pipefail
caller=$PWD
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DOZO_TESTS=OFF
cmake --build build/release --target OZO ozoImage
program=$PWD/build/release/bin/OZO
cd "$caller"
exec "$program" "$@"
