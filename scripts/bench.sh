#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks in Release and runs them; arguments go to Google
# Benchmark (e.g. --benchmark_filter=Label).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DOZO_TESTS=OFF -DOZO_BENCH=ON
cmake --build build/bench --target ozo_bench
exec build/bench/bench/ozo_bench "$@"
