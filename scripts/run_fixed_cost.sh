#!/usr/bin/env bash
# The fixed cost of `OZO --run` (start-up, reading the project and its list, planning every pass)
# and a list of 1,000,000 paths read and planned. A project opens a 16 x 16 8-bit TIFF, inverts it
# and saves the result, unflushed (OZO_IMAGE_SAVE_SYNC=0: the disk's flush is no cost of the run's
# own); runs are timed whole, with their peak memory from /usr/bin/time -v.
#  - 1,000 images: the list names 1,000 real images, --shard 0/1000 makes pass 0 alone, so the run
#    is its fixed cost and one tiny pass (goal at most 30 ms); a list of one image beside it.
#  - 1,000,000 paths: the list names 999,999 files that do not exist (in a folder that does, so the
#    run plans them as passes that would fail) and one real image last; --shard 999999/1000000
#    makes that last pass alone, after every pass's files were worked out and checked for clashes.
#    Goals: within 3 s, peak memory at most 3 x the list file's size + 50 MB.
# Each figure is the median of --repeat runs (5 unless said), with the CPU time (user and system) of
# that run, which a loaded machine stretches less than the wall clock. Not part of the tests.
# Usage: scripts/run_fixed_cost.sh [--program OZO] [--repeat R] [--core C] [--out FILE]
set -euo pipefail
cd "$(dirname "$0")/.."
ozo=
repeat=5
core=
out=
while (($#)); do
  case $1 in
    --program) ozo=$(realpath "$2"); shift 2 ;;
    --repeat) repeat=$2; shift 2 ;;
    --core) core=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    *) echo "usage: $0 [--program OZO] [--repeat R] [--core C] [--out FILE]" >&2; exit 2 ;;
  esac
done
source scripts/release_ozo.sh
release_ozo
data=$PWD/build/run-fixed-cost
load_start=$(cut -d' ' -f1-3 /proc/loadavg)

PYTHONPATH=scripts /usr/bin/python3 - "$data" <<'PY'
import os, sys
from tiny_batch import invert_project, tiny_tiffs, write_list
out = sys.argv[1]
images = os.path.join(out, "images")
real = tiny_tiffs(images, 1000)
write_list(os.path.join(out, "list1000.txt"), real)
write_list(os.path.join(out, "list1.txt"), real[:1])
write_list(os.path.join(out, "list1000000.txt"), [os.path.join(images, f"m{i:07d}.tif") for i in range(999999)] + real[:1])
invert_project(os.path.join(out, "invert.ozj"), real[0], real[0][:-4] + "_i2")
PY

pin=()
[[ -n $core ]] && pin=(taskset -c "$core")
# measure LIST SHARD: the median over the repeats of "seconds peak-MB" of one run.
measure() {
  local list=$1 shard=$2 i
  for ((i = 0; i < repeat; i++)); do
    find "$data/images" -name '*_i2.tif' -delete
    local start end
    start=$(date +%s.%N)
    (cd "$data" && OZO_IMAGE_SAVE_SYNC=0 "${pin[@]}" /usr/bin/time -v "$ozo" --run invert.ozj --files "1=$list" \
      --shard "$shard" --quiet >/dev/null 2>"$data/stderr.txt") ||
      { echo "the run failed:" >&2; cat "$data/stderr.txt" >&2; exit 1; }
    end=$(date +%s.%N)
    awk -F': ' -v s="$start" -v e="$end" '/Maximum resident set size/ { m = $2 / 1024 }
      /User time \(seconds\)|System time \(seconds\)/ { c += $2 }
      END { printf "%.4f %.1f %.2f\n", e - s, m, c }' "$data/stderr.txt"
  done | sort -n | awk -v r="$repeat" '{ a[NR] = $0 } END { print a[int((r + 1) / 2)] }'
}

one=$(measure list1.txt 0/1)
thousand=$(measure list1000.txt 0/1000)
million=$(measure list1000000.txt 999999/1000000)
list_mb=$(awk -v b="$(stat -c %s "$data/list1000000.txt")" 'BEGIN { printf "%.1f", b / 1048576 }')
find "$data/images" -name '*_i2.tif' -delete
load_end=$(cut -d' ' -f1-3 /proc/loadavg)
report=$(awk -v one="$one" -v k="$thousand" -v m="$million" -v mb="$list_mb" -v l0="$load_start" -v l1="$load_end" \
  -v r="$repeat" 'BEGIN {
  split(one, a, " "); split(k, b, " "); split(m, c, " ")
  printf "Fixed cost of OZO --run (median of %d runs each, wall clock and peak resident memory)\n", r
  printf "load average at start %s, at end %s\n\n", l0, l1
  printf "list of 1 image, one pass:           %7.1f ms, %6.1f MB, %.2f s of CPU\n", 1000 * a[1], a[2], a[3]
  printf "list of 1,000 images, pass 0 alone:  %7.1f ms, %6.1f MB, %.2f s of CPU (goal at most 30 ms)\n", \
    1000 * b[1], b[2], b[3]
  printf "list of 1,000,000 paths (%.1f MB), read and planned, one pass: %.2f s, %.1f MB, %.2f s of CPU\n", \
    mb, c[1], c[2], c[3]
  printf "  goals: at most 3 s; at most 3 x %.1f + 50 = %.1f MB\n", mb, 3 * mb + 50
}')
echo "$report"
[[ -n $out ]] && echo "$report" >"$out"
exit 0
