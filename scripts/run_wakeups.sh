#!/usr/bin/env bash
# What a pass of `OZO --run` costs the system beside its work, counted (not timed): N tiny images
# (16 x 16 8-bit, 1,000 unless said) through open, invert and save, run under strace -f. Per pass:
# the event loop's wake-ups (writes to an eventfd), its sleeps (poll calls), the readings of the
# memory status (/proc/meminfo opened) and the threads started; beside them the run's own counts
# (OZO_WORK_REPORT: messages posted, memory readings). Counts do not depend on the load, so any
# build serves (--program, e.g. the test build's OZO). Not part of the tests.
# Usage: scripts/run_wakeups.sh [--images N] [--program OZO] [--out FILE]
set -euo pipefail
cd "$(dirname "$0")/.."
images=1000
ozo=
out=
while (($#)); do
  case $1 in
    --images) images=$2; shift 2 ;;
    --program) ozo=$(realpath "$2"); shift 2 ;;
    --out) out=$2; shift 2 ;;
    *) echo "usage: $0 [--images N] [--program OZO] [--out FILE]" >&2; exit 2 ;;
  esac
done
command -v strace >/dev/null || { echo "strace is needed (apt-get install strace)" >&2; exit 2; }
source scripts/release_ozo.sh
release_ozo
data=$PWD/build/run-wakeups

PYTHONPATH=scripts /usr/bin/python3 - "$data" "$images" <<'PY'
import os, sys
from tiny_batch import invert_project, tiny_tiffs, write_list
out, n = sys.argv[1], int(sys.argv[2])
real = tiny_tiffs(os.path.join(out, "images"), n)
write_list(os.path.join(out, "list.txt"), real)
invert_project(os.path.join(out, "invert.ozj"), real[0], real[0][:-4] + "_i2", real)
PY

find "$data/images" -name '*_i2.tif' -delete
rm -f "$data/work.txt"
# A sanitizer build's leak check cannot run under ptrace.
(cd "$data" && ASAN_OPTIONS=detect_leaks=0 OZO_IMAGE_SAVE_SYNC=0 OZO_WORK_REPORT="$data/work.txt" strace -f -qq -yy -o "$data/trace.txt" \
  -e trace=write,openat,poll,ppoll,clone,clone3 "$ozo" --run invert.ozj --files 1=list.txt --quiet --overwrite \
  >/dev/null 2>"$data/stderr.txt") || { echo "the run failed:" >&2; cat "$data/stderr.txt" >&2; exit 1; }
saved=$(find "$data/images" -name '*_i2.tif' | wc -l)
count() { grep -cE "$1" "$data/trace.txt" || true; }
wakeups=$(count 'write\([0-9]+<anon_inode:\[eventfd\]>')
sleeps=$(count '^[0-9]+ +p?poll\(')
meminfo=$(count 'openat\(.*"/proc/meminfo"')
threads=$(count '^[0-9]+ +clone3?\(')
posted=$(sed -n 's/^messages_posted=//p' "$data/work.txt")
reads=$(sed -n 's/^memory_reads=//p' "$data/work.txt")
report=$(awk -v n="$images" -v saved="$saved" -v w="$wakeups" -v s="$sleeps" -v m="$meminfo" -v t="$threads" \
  -v p="$posted" -v r="$reads" 'BEGIN {
  printf "OZO --run, %d passes of open, invert and save of 16 x 16 images (%d files saved), under strace -f\n", n, saved
  printf "%-44s %10s %10s\n", "", "whole run", "a pass"
  printf "%-44s %10d %10.2f\n", "eventfd writes (event-loop wake-ups)", w, w / n
  printf "%-44s %10d %10.2f\n", "poll calls (event-loop sleeps and looks)", s, s / n
  printf "%-44s %10d %10.2f\n", "/proc/meminfo opened (memory readings)", m, m / n
  printf "%-44s %10d %10.2f\n", "threads started", t, t / n
  printf "%-44s %10d %10.2f\n", "messages posted (the run'"'"'s count)", p, p / n
  printf "%-44s %10d %10.2f\n", "memory readings (the run'"'"'s count)", r, r / n
}')
echo "$report"
[[ -n $out ]] && echo "$report" >"$out"
exit 0
