#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UndefinedBehaviorSanitizer and runs every
# test; when they pass, builds the tests that start threads (label "threads") with ThreadSanitizer in
# build/tsan and runs them. Fails when either run fails; ctest's summaries are followed by the wall
# and CPU time of each stage.
set -euo pipefail
cd "$(dirname "$0")/.."

# stage <name> <command...>: runs the command and notes its wall time and the CPU time (user and
# system) of its processes, which tells the cost apart from the machine's other load; the notes print
# at the end, also when a stage fails.
tick=$(getconf CLK_TCK)
cpu() { local f; read -ra f < /proc/$$/stat; echo $(((f[15] + f[16]) / tick)); }
spent=()
stage() {
  local name=$1 start=$SECONDS cpu0
  cpu0=$(cpu)
  shift
  "$@"
  spent+=("$(printf '%-15s %6d s wall %6d s CPU' "$name" $((SECONDS - start)) $(($(cpu) - cpu0)))")
}
report() {
  printf '%s\n' "Time by stage:" "${spent[@]}" "$(printf '%-15s %6d s wall %6d s CPU' total $SECONDS "$(cpu)")"
}
trap report EXIT

stage install scripts/install-deps.sh
stage configure cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="-O1" \
  -DOZO_SANITIZE=ON -DOZO_TESTS=ON -DOZO_WERROR=ON -DOZO_TEST_OPTIMIZATION=-O0 -DOZO_LIBRARY_BATCH=8
stage "ASan build" cmake --build build/test
stage "ASan tests" ctest --test-dir build/test --output-on-failure -j"$(nproc)" --timeout 600

# OpenMP off: ThreadSanitizer cannot see libgomp's own synchronisation (see CMakeLists.txt).
stage "TSan configure" cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DOZO_TSAN=ON \
  -DOZO_OPENMP=OFF -DOZO_TESTS=ON -DOZO_LIBRARY_BATCH=8
stage "TSan build" cmake --build build/tsan --target threads_tests
stage "TSan tests" ctest --test-dir build/tsan --output-on-failure -L threads -j"$(nproc)" --timeout 600
