#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UndefinedBehaviorSanitizer and runs every
# test; when they pass, builds the tests that start threads (label "threads") with ThreadSanitizer in
# build/tsan and runs them. Fails when either run fails; the last lines are ctest's summary.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="-O1" \
  -DOZO_SANITIZE=ON -DOZO_TESTS=ON -DOZO_WERROR=ON
cmake --build build/test
(cd build/test && ctest --output-on-failure -j"$(nproc)" --timeout 600)

# OpenMP off: ThreadSanitizer cannot see libgomp's own synchronisation (see CMakeLists.txt).
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DOZO_TSAN=ON -DOZO_OPENMP=OFF -DOZO_TESTS=ON
cmake --build build/tsan --target threads_tests
cd build/tsan
exec ctest --output-on-failure -L threads -j"$(nproc)" --timeout 600
