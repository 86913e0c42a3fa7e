#!/usr/bin/env bash
# Measures OZO beside OpenCV, scipy, scikit-image, numpy and PIL on the same pixels and prints the
# table of ratios with the goals, the load average at start and end, and writes
# bench/results/compare-<date>.csv and .png (the chart the README shows). Not part of the tests.
# Usage: scripts/compare.sh [--threads N] [--rounds R] [--before BENCH] [--busy N] [operation ...]
#   (no operation: all of them; --before adds the ratios of another ozo_bench, e.g. one built from
#   the code before a change, taken in the same rounds; --busy runs N spinning processes beside it,
#   for the small-image goal: scripts/compare.sh --busy 8 label8_small)
# The peers come from Debian (scripts/install-deps.sh --compare) and run under /usr/bin/python3.
set -euo pipefail
cd "$(dirname "$0")/.."
threads=$(nproc)
rounds=3
ops=()
before=()
busy=()
while (($#)); do
  case $1 in
    --threads) threads=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --before) before=(--before "$2"); shift 2 ;;
    --busy) busy=(--busy "$2"); shift 2 ;;
    *) ops+=("$1"); shift ;;
  esac
done
scripts/install-deps.sh
scripts/install-deps.sh --compare
cmake -S . -B build/compare -G Ninja -DCMAKE_BUILD_TYPE=Release -DOZO_TESTS=OFF -DOZO_BENCH=ON >/dev/null
cmake --build build/compare --target ozo_bench
mkdir -p bench/results
exec /usr/bin/python3 scripts/compare.py --bench build/compare/bench/ozo_bench --work build/compare \
  --out "bench/results/compare-$(date +%F)" --threads "$threads" --rounds "$rounds" "${before[@]}" "${busy[@]}" "${ops[@]}"
