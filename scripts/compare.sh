#!/usr/bin/env bash
# Measures OZO beside OpenCV, scipy, scikit-image, numpy and PIL on the same pixels and prints the
# table of ratios with the goals (met or short), the load average at start and end, and writes
# bench/results/compare-<date>[-busyN].csv and .png (the chart the README shows). Not part of the tests.
# Usage: scripts/compare.sh [--threads N] [--rounds R] [--before BENCH|REVISION] [--busy N] [operation ...]
#   (no operation: all of them; --before adds the ratios of another ozo_bench, taken in the same
#   rounds: a path to one, or a git revision (e.g. main) that is built into build/compare-before;
#   --busy N runs N spinning processes beside the run: each round also times OZO on all threads
#   without them, and the table gives the share of its quiet speed each operation keeps, e.g.
#   scripts/compare.sh --busy 1; scripts/compare.sh --busy 8 label8_small for the small-image goal)
# OZO_SIMD=baseline|avx2|avx512 caps the vector level OZO runs at (passed on; the table prints the
#   level it ran at, and a capped run's files are named -<level>).
# The peers come from Debian (scripts/install-deps.sh --compare) and run under /usr/bin/python3.
set -euo pipefail
cd "$(dirname "$0")/.."
threads=$(nproc)
rounds=3
ops=()
before=()
busy=()
suffix=${OZO_SIMD:+-$OZO_SIMD}
while (($#)); do
  case $1 in
    --threads) threads=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --before) before=(--before "$2"); shift 2 ;;
    --busy) busy=(--busy "$2"); suffix=$suffix-busy$2; shift 2 ;;
    *) ops+=("$1"); shift ;;
  esac
done
scripts/install-deps.sh
scripts/install-deps.sh --compare
cmake -S . -B build/compare -G Ninja -DCMAKE_BUILD_TYPE=Release -DOZO_TESTS=OFF -DOZO_BENCH=ON >/dev/null
cmake --build build/compare -j3 --target ozo_bench
if ((${#before[@]})) && [[ ! -x ${before[1]} ]]; then
  # A revision: its sources into build/compare-before/src (ccache serves the files it shares).
  revision=${before[1]}
  rm -rf build/compare-before/src
  mkdir -p build/compare-before/src
  git archive "$revision" | tar -x -C build/compare-before/src
  cmake -S build/compare-before/src -B build/compare-before/build -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DOZO_TESTS=OFF -DOZO_BENCH=ON >/dev/null
  cmake --build build/compare-before/build -j3 --target ozo_bench
  before=(--before build/compare-before/build/bench/ozo_bench)
  echo "before: $revision ($(git rev-parse --short "$revision"))"
fi
mkdir -p bench/results
echo "vector level cap: OZO_SIMD=${OZO_SIMD:-unset}"
exec /usr/bin/python3 scripts/compare.py --bench build/compare/bench/ozo_bench --work build/compare \
  --out "bench/results/compare-$(date +%F)$suffix" --threads "$threads" --rounds "$rounds" "${before[@]}" "${busy[@]}" "${ops[@]}"
