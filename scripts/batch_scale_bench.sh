#!/usr/bin/env bash
# The batch at scale: N tiny images (16 x 16, 8-bit; 100,000 unless said) through invert and save,
# run headless by `OZO --run` on one core, saves unflushed (OZO_IMAGE_SAVE_SYNC=0). Each pass saves one file, so the saved files' times give
# the time of every pass: prints the time per pass of the first and of the last 1,000 passes, their
# ratio (goal at most 1.2), and the whole batch's time against N times the time per pass of a run
# of 1,000 images (goal at most 1.2), with the load average at start and end. Not part of the tests.
# --data DIR puts the images and saved files there instead of build/batch-scale (a tmpfs such as
# /dev/shm takes the disk's write-back of the saved files out of the last passes' time).
# Usage: scripts/batch_scale_bench.sh [--images N] [--core C] [--program OZO] [--data DIR] [--out FILE]
set -euo pipefail
cd "$(dirname "$0")/.."
images=100000
core=0
ozo=
out=
data=
while (($#)); do
  case $1 in
    --images) images=$2; shift 2 ;;
    --core) core=$2; shift 2 ;;
    --program) ozo=$(realpath "$2"); shift 2 ;;
    --data) data=$(realpath -m "$2"); shift 2 ;;
    --out) out=$2; shift 2 ;;
    *) echo "usage: $0 [--images N] [--core C] [--program OZO] [--data DIR] [--out FILE]" >&2; exit 2 ;;
  esac
done
source scripts/release_ozo.sh
release_ozo
data=${data:-$PWD/build/batch-scale}
load_start=$(cut -d' ' -f1-3 /proc/loadavg)

# make N: N images (kept between runs), their list and the project.
make_batch() {
  PYTHONPATH=scripts /usr/bin/python3 - "$data" "$1" <<'PY'
import os, sys
from tiny_batch import invert_project, tiny_tiffs, write_list
out, n = sys.argv[1], int(sys.argv[2])
paths = tiny_tiffs(os.path.join(out, "images"), n)
write_list(os.path.join(out, f"list{n}.txt"), paths)
invert_project(os.path.join(out, f"invert{n}.ozj"), paths[0], paths[0].rsplit(".", 1)[0] + "_inv", listed=paths)
PY
}
clean() { find "$data/images" -name '*_i2.tif' -delete 2>/dev/null || true; }

# run N: runs the batch of N images; prints "wall first last count tenths..." seconds: the whole run,
# the time per pass of its first and last 1,000 passes and of each tenth (from the saved files' times).
run() {
  local n=$1
  clean
  local start end
  start=$(date +%s.%N)
  (cd "$data" && OZO_IMAGE_SAVE_SYNC=0 taskset -c "$core" "$ozo" --run "invert$n.ozj" --quiet --overwrite --files "1=list$n.txt" >/dev/null 2>"$data/stderr.txt")
  end=$(date +%s.%N)
  find "$data/images" -name '*_i2.tif' -printf '%T@\n' | sort -n >"$data/times.txt"
  awk -v s="$start" -v e="$end" '{ t[NR] = $1 } END {
    k = NR < 2000 ? int(NR / 2) : 1000
    printf "%.3f %.6f %.6f %d", e - s, (t[k] - t[1]) / (k - 1), (t[NR] - t[NR - k + 1]) / (k - 1), NR
    # and the time per pass of each tenth of the batch: spans of seconds, which a moment of other load
    # on the core stretches much less than a span of 1,000 tiny passes
    for (i = 0; i < 10; i++) {
      a = int(i * NR / 10) + 1; b = int((i + 1) * NR / 10)
      printf " %.6f", (b > a ? (t[b] - t[a]) / (b - a) : 0)
    }
    printf "\n" }' "$data/times.txt"
}

make_batch 1000
[[ $images -ne 1000 ]] && make_batch "$images"
small=$(run 1000)
big=$(run "$images")
clean
load_end=$(cut -d' ' -f1-3 /proc/loadavg)
report=$(awk -v n="$images" -v small="$small" -v big="$big" -v l0="$load_start" -v l1="$load_end" -v core="$core" -v data="$data" 'BEGIN {
  split(small, s, " "); split(big, b, " ")
  printf "Batch at scale: %d images of 16 x 16 8-bit, invert and save, one core (%s), files in %s\n", n, core, data
  printf "load average at start %s, at end %s\n\n", l0, l1
  printf "1,000 images: whole run %.2f s, %.3f ms a pass\n", s[1], 1000 * s[1] / 1000
  printf "%d images: whole run %.2f s, %d files saved\n", n, b[1], b[4]
  printf "  first 1,000 passes %.3f ms a pass, last 1,000 passes %.3f ms a pass\n", 1000 * b[2], 1000 * b[3]
  printf "last / first = %.2f (goal at most 1.2)\n", b[3] / b[2]
  printf "  each tenth, ms a pass:"
  for (i = 5; i <= 14; i++) printf " %.3f", 1000 * b[i]
  printf "\n  last tenth / first tenth = %.2f\n", b[14] / b[5]
  printf "whole / (%d x the pass of the 1,000-image run) = %.2f (goal at most 1.2)\n", n, b[1] / (n * s[1] / 1000)
}')
echo "$report"
[[ -n $out ]] && echo "$report" >"$out"
exit 0
