#!/usr/bin/env bash
# The batch benchmark: a batch of 512 x 512 8-bit images (1,000 unless said) through the six-step
# project of scripts/batch_fixture.py, run headless by `OZO --run`, beside the same steps in one
# OpenCV process (bench/workbench/batch_opencv.py). Prints, and writes to
# bench/results/batch-<date>[-cores<list>].txt:
#   - one run's time per pass (all threads) beside the script's time per image;
#   - the run's fixed costs (start-up, reading the project and planning the passes) apart from its
#     per-pass cost, from a one-image run and the whole batch;
#   - the run's own bookkeeping: a pass's time less the time its steps' operations took (their
#     Execute and the making of their destinations: engine work, file reads and writes; counted
#     inside, OZO_WORK_REPORT), when the program counts it;
#   - S shards (8 unless said) under GNU parallel, each on one thread (--threads 1), beside one shard
#     alone: the throughput ratio (goal at least 6 for 8 shards on 8 cores); and the same shards
#     with the default, a thread per core each; beside them S copies of the script, each on an S-th
#     of the list and one thread, against one copy alone (OZO's ratio should be at least theirs);
#     and the same copies saving as OZO does (8-bit uncompressed labels, flushed before the rename),
#     the like-for-like peer of the flushed shards;
#   - where a shard's wall time goes, alone and beside the others, flushed and not: its main
#     thread on a processor, waiting for one and blocked, its page faults, context switches and
#     waits for its saves' flushes, and GNU parallel's own start and end (scripts/shard_probe.py);
#     and what each side writes an image;
#   - the disk's bound in MB/s: what the flushed shards wrote and what six times one shard would
#     need, beside what the disk alone writes as these files and as a few large ones
#     (scripts/flush_rate.py);
#   - whether the run's counts agree with the script's, and the load average at start and end.
# Wall seconds and CPU seconds (user + system of the processes) are both given: on a busy machine
# the wall time grows, the CPU time much less. Not part of the tests.
# Usage: scripts/batch_bench.sh [--images N] [--shards S] [--cores LIST] [--program OZO]
#   --cores pins every process to those cores (taskset), e.g. --cores 2-7 beside a measurement on 0,1;
#   --program measures that OZO instead of building build/release.
set -euo pipefail
cd "$(dirname "$0")/.."
images=1000
shards=8
cores=
ozo=
while (($#)); do
  case $1 in
    --images) images=$2; shift 2 ;;
    --shards) shards=$2; shift 2 ;;
    --cores) cores=$2; shift 2 ;;
    --program) ozo=$(realpath "$2"); shift 2 ;;
    *) echo "usage: $0 [--images N] [--shards S] [--cores LIST] [--program OZO]" >&2; exit 2 ;;
  esac
done
scripts/install-deps.sh
scripts/install-deps.sh --compare
source scripts/release_ozo.sh
release_ozo
python=/usr/bin/python3
pin=()
[[ -n $cores ]] && pin=(taskset -c "$cores")
load_start=$(cut -d' ' -f1-3 /proc/loadavg)

# The images are made once and kept (build/batch-bench); earlier runs' labels are removed.
data=$PWD/build/batch-bench
if [[ ! -s $data/list.txt || $(grep -c . "$data/list.txt") -ne $images ]]; then
  rm -rf "$data"
  "$python" scripts/batch_fixture.py "$data" --count "$images" --size 512 512
fi
head -n1 "$data/list.txt" >"$data/one.txt"
clean() { find "$data/images" \( -name '*_l7.tif' -o -name '*_cv.tif' \) -delete; rm -f "$data"/values*.csv; }
# The script's copies take every S-th image, as the shards do.
for ((k = 0; k < shards; k++)); do awk -v s="$shards" -v k="$k" '(NR - 1) % s == k' "$data/list.txt" >"$data/part$k.txt"; done
cat "$data"/images/img*.tif >/dev/null  # read from the page cache by every run alike

# measure NAME COMMAND...: runs it in the data folder and prints "wall cpu" seconds, CPU as the user
# and system time of the command and all it started; its output goes to $data/output.txt.
measure() {
  local name=$1
  shift
  (cd "$data" && "$python" -c '
import os, resource, subprocess, sys, time
start = time.perf_counter()
status = subprocess.call(sys.argv[1:], stdout=open("output.txt", "w"))
wall = time.perf_counter() - start
used = resource.getrusage(resource.RUSAGE_CHILDREN)
if status:
    sys.exit(f"status {status} from {sys.argv[1:]}")
print(f"{wall:.4f} {used.ru_utime + used.ru_stime:.4f}")' "${pin[@]}" "$@") || { echo "$name failed" >&2; exit 1; }
}
# The smallest of three runs of NAME (wall and CPU of that run).
best_of_3() {
  local best="" r
  for _ in 1 2 3; do
    clean
    r=$(measure "$@")
    if [[ -z $best ]] || awk -v a="${r% *}" -v b="${best% *}" 'BEGIN { exit !(a < b) }'; then best=$r; fi
  done
  echo "$best"
}
run=("$ozo" --run spots.ozj --quiet --overwrite)

startup=$(best_of_3 help "$ozo" --help)
one=$(best_of_3 "one image" "${run[@]}" --files 1=one.txt)
clean
rm -f "$data/work.txt"
whole=$(OZO_WORK_REPORT=$data/work.txt measure "whole batch" "${run[@]}" --files 1=list.txt --values values.csv)
step_us=$(sed -n 's/^step_us=//p' "$data/work.txt" 2>/dev/null || true)
# The inputs' reads on the run thread, outside step_us; programs that do not count them give none.
read_us=$(sed -n 's/^read_us=//p' "$data/work.txt" 2>/dev/null || true)
# The making of the steps' destinations (the operations' own work before their Execute: a count's
# labelling, the input's read among it); programs that do not count it give none.
make_us=$(sed -n 's/^make_us=//p' "$data/work.txt" 2>/dev/null || true)
# The script's own time per image leaves its start (interpreter, imports) out, as OZO's per pass does.
script_figures() { sed -n "s/^\(per_image_s\|startup_s\)=//p" "$data/output.txt" | paste -sd' '; }
peer=$(measure "OpenCV script" "$python" "$PWD/bench/workbench/batch_opencv.py" list.txt values-cv.csv)
peer_own=$(script_figures)
# OZO's table ends with the pass's status, after the count.
agree=$(awk -F, 'NR == FNR { if (FNR > 1) cv[$1] = $NF; next }
  FNR > 1 { n++; if (cv[$1] == $(NF - 1)) same++ } END { printf "%d of %d", same, n }' \
  "$data/values-cv.csv" "$data/values.csv")
# What each side writes an image, for a fair reading of the shards' figures: the script's files are
# neither flushed nor, mostly, the same size.
written_file() {
  local f=$1
  printf '%s bytes, %s-bit, %s' "$(stat -c %s "$f")" "$(tiffinfo "$f" 2>/dev/null | sed -n 's/^ *Bits\/Sample: *//p')" \
    "$(tiffinfo "$f" 2>/dev/null | sed -n 's/^ *Compression Scheme: *//p')"
}
first=$(sed -n 1p "$data/list.txt")
label_bytes=$(stat -c %s "${first%.tif}_l7.tif")
# mean_bytes SUFFIX: the mean size of the batch's files of that suffix (labels of more than 255 are
# 16-bit and compressed, the others 8-bit and not).
mean_bytes() { find "$data/images" -name "*$1" -printf '%s\n' | awk '{ s += $1; n++ } END { printf "%.0f", s / n }'; }
pass_bytes=$(mean_bytes _l7.tif)
written="an image's labels: OZO $(written_file "${first%.tif}_l7.tif"), flushed; the script $(written_file "${first%.tif}_cv.tif"), unflushed"
clean
peer1=$(measure "OpenCV script, one thread" "$python" \
  "$PWD/bench/workbench/batch_opencv.py" list.txt values-cv.csv --threads 0)
peer1_own=$(script_figures)
clean
shard=$(measure "one shard" "${run[@]}" --threads 1 --files 1=list.txt --shard "0/$shards")
clean
# The one shard again under GNU parallel, which then adds the same start and end to both sides.
shard_par=$(measure "one shard under parallel" parallel --will-cite -j1 "${run[@]}" --threads 1 --files 1=list.txt \
  --shard "{}/$shards" ::: 0)
clean
sharded=$(measure "$shards shards" parallel --will-cite -j"$shards" "${run[@]}" --threads 1 \
  --files 1=list.txt --shard "{}/$shards" --values "values-{}.csv" ::: $(seq 0 $((shards - 1))))
clean
# The same shards, each with a thread per core: what a shard without --threads costs beside others.
sharded_all=$(measure "$shards shards, default threads" parallel --will-cite -j"$shards" "${run[@]}" \
  --files 1=list.txt --shard "{}/$shards" --values "values-{}.csv" ::: $(seq 0 $((shards - 1))))
clean
# The script's S copies, one thread each, against one copy alone; the rates leave out each copy's
# start (interpreter, imports): the sum of the copies' own images per second.
script_rates() { sed -n 's/^per_image_s=//p' "$data/output.txt" | awk '{ r += 1 / $1 } END { printf "%.4f", r }'; }
peer_part=$(measure "OpenCV script, one copy" "$python" "$PWD/bench/workbench/batch_opencv.py" part0.txt values-cv-0.csv --threads 0)
peer_part_rate=$(script_rates)
clean
peer_copies=$(measure "$shards OpenCV scripts" parallel --will-cite -j"$shards" "$python" \
  "$PWD/bench/workbench/batch_opencv.py" "part{}.txt" "values-cv-{}.csv" --threads 0 ::: $(seq 0 $((shards - 1))))
peer_copies_rate=$(script_rates)
clean
# The like-for-like peer: the same copies saving their labels as OZO does (8-bit uncompressed while
# they fit, flushed before the rename; batch_opencv.py --like-ozo).
like=(--threads 0 --like-ozo)
like_part=$(measure "OpenCV script saving as OZO, one copy" "$python" "$PWD/bench/workbench/batch_opencv.py" part0.txt \
  values-cv-0.csv "${like[@]}")
like_part_rate=$(script_rates)
# Read back by PIL (not OpenCV): the first file's labels are as many as the script counted.
like_read=$("$python" -c '
import sys, numpy
from PIL import Image
labels = numpy.array(Image.open(sys.argv[1]))
with open(sys.argv[2]) as table:
    counted = int(table.readlines()[1].rsplit(",", 1)[1])
found = len(numpy.unique(labels)) - 1
if found != counted:
    sys.exit(f"{sys.argv[1]} holds {found} labels, the script counted {counted}")
print(f"{labels.dtype}, {found} labels read back by PIL, as counted")' "${first%.tif}_cv.tif" "$data/values-cv-0.csv")
written+=$'\n'"an image's labels, the script saving as OZO: $(written_file "${first%.tif}_cv.tif"), flushed; $like_read"
clean
like_copies=$(measure "$shards OpenCV scripts saving as OZO" parallel --will-cite -j"$shards" "$python" \
  "$PWD/bench/workbench/batch_opencv.py" "part{}.txt" "values-cv-{}.csv" "${like[@]}" ::: $(seq 0 $((shards - 1))))
like_copies_rate=$(script_rates)
written+=$'\n'"the batch's labels, mean bytes an image: OZO $pass_bytes, the script saving as OZO $(mean_bytes _cv.tif)"
clean
# Where a shard's wall time goes: the same runs again, each process wrapped by scripts/shard_probe.py
# (its main thread's time on a processor, waiting for one and blocked, its faults and switches, read
# from the kernel) and counting its saves' flushes (OZO_WORK_REPORT), and GNU parallel itself wrapped,
# so that its own start and end show beside the shards'. Apart from the runs above, which the wrappers'
# starts would lengthen.
probe="$PWD/scripts/shard_probe.py"
probed() {  # NAME ENV...: the probe's lines and work reports in $data/probe-NAME*
  local name=$1
  shift
  rm -f "$data/probe-$name".* "$data/work-$name"-*.txt
  clean
  if [[ $name == one ]]; then
    measure "probed one shard" env "$@" OZO_WORK_REPORT="$data/work-$name-0.txt" "$python" "$probe" \
      "$data/probe-$name.shards" "${run[@]}" --threads 1 --files 1=list.txt --shard "0/$shards" >/dev/null
  else
    measure "probed $shards shards" env "$@" "$python" "$probe" "$data/probe-$name.outer" parallel --will-cite \
      -j"$shards" env OZO_WORK_REPORT="$data/work-$name-{}.txt" "$python" "$probe" "$data/probe-$name.shards" \
      "${run[@]}" --threads 1 --files 1=list.txt --shard "{}/$shards" --values "values-{}.csv" \
      ::: $(seq 0 $((shards - 1))) >/dev/null
  fi
  # Each shard's flush counts: save_wait_us flush_us, a line a shard.
  for f in "$data/work-$name"-*.txt; do
    echo "$(sed -n 's/^save_wait_us=//p' "$f") $(sed -n 's/^flush_us=//p' "$f")"
  done >"$data/probe-$name.flushes"
}
probed one OZO_IMAGE_SAVE_SYNC=1
probed shards OZO_IMAGE_SAVE_SYNC=1
probed unflushed OZO_IMAGE_SAVE_SYNC=0
clean
# The disk alone: as many files of the labels' size, each written, flushed and renamed as a save does,
# by as many writers as the shards keep flushes in flight and by as many as one shard does (the
# places of io/pending_saves.h).
in_flight=8
disk_rate() {
  measure "the disk's flushes" "$python" "$PWD/scripts/flush_rate.py" "$data/flush-rate" --count "$images" \
    --size "$label_bytes" --writers "$1" >/dev/null
  sed -n 's/^files_per_s=//p' "$data/output.txt"
}
disk_many=$(disk_rate $((in_flight * shards)))
disk_one=$(disk_rate "$in_flight")
# The disk's ceiling for these bytes: the same total written as one large file a shard, flushed once.
measure "the disk's large writes" "$python" "$PWD/scripts/flush_rate.py" "$data/flush-rate" --count "$images" \
  --size "$label_bytes" --writers "$shards" --large >/dev/null
disk_large=$(sed -n 's/^mb_per_s=//p' "$data/output.txt")
rmdir "$data/flush-rate"
load_end=$(cut -d' ' -f1-3 /proc/loadavg)

shard_passes=$(((images + shards - 1) / shards))
report=$(awk -v n="$images" -v s="$shards" -v sp="$shard_passes" -v st="$startup" -v one="$one" \
  -v whole="$whole" -v peer="$peer" -v peer1="$peer1" -v own="$peer_own" -v own1="$peer1_own" -v shard="$shard" -v shard_par="$shard_par" -v sharded="$sharded" -v sharded_all="$sharded_all" \
  -v agree="$agree" -v step_us="$step_us" -v read_us="${read_us:-0}" -v make_us="$make_us" -v peer_part="$peer_part" -v peer_copies="$peer_copies" \
  -v part_rate="$peer_part_rate" -v copies_rate="$peer_copies_rate" -v like_part="$like_part" -v like_copies="$like_copies" \
  -v like_part_rate="$like_part_rate" -v like_copies_rate="$like_copies_rate" -v l0="$load_start" -v l1="$load_end" -v cores="${cores:-all $(nproc)}" '
function w(x) { split(x, a, " "); return a[1] }
function c(x) { split(x, a, " "); return a[2] }
BEGIN {
  pass = (w(whole) - w(one)) / (n - 1); pass_cpu = (c(whole) - c(one)) / (n - 1)
  fixed = w(one) - pass; fixed_cpu = c(one) - pass_cpu
  printf "Batch benchmark: %d images of 512 x 512 8-bit, six steps; cores %s\n", n, cores
  printf "load average at start %s, at end %s\n\n", l0, l1
  printf "%-44s %12s %12s\n", "", "wall ms", "CPU ms"
  printf "%-44s %12.2f %12.2f\n", "OZO --run, time per pass (all threads)", 1000 * pass, 1000 * pass_cpu
  split(own, p, " "); split(own1, p1, " ")
  printf "%-44s %12.2f %12.2f\n", "OpenCV script, time per image (its threads)", 1000 * p[2], 1000 * c(peer) / n
  printf "%-44s %12.2f %12.2f\n", "OpenCV script, time per image (one thread)", 1000 * p1[2], 1000 * c(peer1) / n
  printf "%-44s %12.2f\n", "OpenCV script, start (interpreter, imports)", 1000 * p[1]
  printf "%-44s %12.2f %12.2f\n", "OZO fixed cost of a run", 1000 * fixed, 1000 * fixed_cpu
  printf "%-44s %12.2f %12.2f\n", "  of which start-up (OZO --help)", 1000 * w(st), 1000 * c(st)
  printf "%-44s %12.2f %12.2f\n", "  of which reading the project, planning", 1000 * (fixed - w(st)), 1000 * (fixed_cpu - c(st))
  printf "%-44s %12.2f %12.2f\n", "OZO whole batch, one run (s)", w(whole), c(whole)
  printf "%-44s %12.2f %12.2f\n", "OpenCV script whole batch, with start (s)", w(peer), c(peer)
  printf "(the script'"'"'s CPU per image includes its start)\n"
  printf "\nper pass: OZO / script = %.2f (goal at most 1)\n", pass / p[2]
  if (step_us != "") {
    read = read_us / 1e6 / n
    step = step_us / 1e6 / n + read
    if (make_us != "") {
      # The input read is part of the making.
      made = make_us / 1e6 / n
      printf "of a pass, its steps'"'"' operations (engine work, file reads and writes) %.2f ms: their Execute %.2f ms and the making of their destinations %.2f ms, of which the input'"'"'s read %.2f ms; the run'"'"'s own bookkeeping %.2f ms = %.1f %% (goal at most 10 %%)\n",
        1000 * (step_us / 1e6 / n + made), 1000 * step_us / 1e6 / n, 1000 * made, 1000 * read,
        1000 * (pass - step_us / 1e6 / n - made), 100 * (pass - step_us / 1e6 / n - made) / pass
      printf "  (counting the making but for its read as bookkeeping, as earlier rounds did: %.2f ms = %.1f %%)\n",
        1000 * (pass - step), 100 * (pass - step) / pass
    } else {
      printf "of a pass, its steps'"'"' operations (engine work, file reads and writes) %.2f ms, of which the input'"'"'s read before its step %.2f ms; the run'"'"'s own bookkeeping %.2f ms = %.1f %% (goal at most 10 %%)\n",
        1000 * step, 1000 * read, 1000 * (pass - step), 100 * (pass - step) / pass
    }
  } else {
    printf "the run'"'"'s own bookkeeping: not counted by this program\n"
  }
  one_rate = sp / w(shard); all_rate = n / w(sharded)
  printf "one shard alone, one thread: %d passes in %.2f s, %.1f passes/s, CPU %.2f ms a pass\n", sp,
    w(shard), one_rate, 1000 * c(shard) / sp
  printf "%d shards under GNU parallel, one thread each: %.2f s, %.1f passes/s, CPU %.2f ms a pass\n", s,
    w(sharded), all_rate, 1000 * c(sharded) / n
  printf "throughput ratio = %.2f (goal at least 6 for 8 shards on 8 cores)\n", all_rate / one_rate
  printf "one shard alone under GNU parallel: %.2f s, %.1f passes/s; throughput ratio against it = %.2f\n",
    w(shard_par), sp / w(shard_par), all_rate / (sp / w(shard_par))
  printf "%d shards under GNU parallel, default threads (a thread per core each): %.2f s, %.1f passes/s, CPU %.2f ms a pass\n",
    s, w(sharded_all), n / w(sharded_all), 1000 * c(sharded_all) / n
  printf "throughput ratio, default threads = %.2f\n", (n / w(sharded_all)) / one_rate
  part_n = sp
  printf "one copy of the OpenCV script, one thread, %d images: %.2f s, %.1f images/s (%.1f without its start)\n",
    part_n, w(peer_part), part_n / w(peer_part), part_rate
  printf "%d copies of the OpenCV script under GNU parallel, one thread each: %.2f s, %.1f images/s (%.1f without their starts)\n",
    s, w(peer_copies), n / w(peer_copies), copies_rate
  printf "script'"'"'s throughput ratio = %.2f (%.2f without the starts); OZO'"'"'s above should be at least it\n",
    (n / w(peer_copies)) / (part_n / w(peer_part)), copies_rate / part_rate
  printf "one copy of the OpenCV script saving as OZO (8-bit uncompressed, flushed), one thread: %.2f s, %.1f images/s (%.1f without its start)\n",
    w(like_part), part_n / w(like_part), like_part_rate
  printf "%d copies of it under GNU parallel: %.2f s, %.1f images/s (%.1f without their starts)\n",
    s, w(like_copies), n / w(like_copies), like_copies_rate
  printf "throughput ratios, %d against one: OZO %.2f, the script %.2f, the script saving as OZO %.2f (%.2f without the starts)\n",
    s, all_rate / one_rate, (n / w(peer_copies)) / (part_n / w(peer_part)),
    (n / w(like_copies)) / (part_n / w(like_part)), like_copies_rate / like_part_rate
  printf "counts equal to the script'"'"'s: %s images\n", agree
}')
# shard_figures NAME LABEL: a shard's wall a pass and where it went (the mean of the shards), and for
# the sharded runs what GNU parallel itself took before the first shard and after the last.
shard_figures() {
  local name=$1 label=$2 outer=/dev/null
  [[ -s $data/probe-$name.outer ]] && outer=$data/probe-$name.outer
  awk -v label="$label" -v sp="$shard_passes" -v one_wall="$one_wall" '
    FILENAME ~ /outer$/ { p0 = $1; p1 = $2; pcpu = $5; has_outer = 1; next }
    FILENAME ~ /flushes$/ { wait += $1; flush += $2; nf++; next }
    {
      k++; if (k == 1 || $1 < s0) s0 = $1; if (k == 1 || $1 > s1) s1 = $1; if ($2 > e1) e1 = $2
      wall += $3; delay += $4; run += $5; cpu += $6; minflt += $7; vcsw += $9; ivcsw += $10
    }
    END {
      n = k * sp; ms = 1000 / n
      printf "%s, %d shard%s of %d passes, a pass (mean of the shards):\n", label, k, (k > 1 ? "s" : ""), sp
      printf "  wall %.2f ms = main thread on a processor %.2f + waiting for one %.2f + blocked %.2f; CPU of all its threads %.2f ms\n",
        wall * ms, run * ms, delay * ms, (wall - run - delay) * ms, cpu * ms
      printf "  page faults %.1f, context switches %.1f blocked + %.1f preempted; waited for its saves'"'"' flushes %.2f ms, a flush took %.2f ms\n",
        minflt / n, vcsw / n, ivcsw / n, wait / 1000 / n, flush / 1000 / n
      if (has_outer) {
        span = e1 - s0
        printf "  GNU parallel: %.0f ms before the first shard started, the last started %.0f ms after it, %.0f ms after the last ended; its own processor time %.0f ms\n",
          1000 * (s0 - p0), 1000 * (s1 - s0), 1000 * (p1 - e1), 1000 * pcpu
        printf "  the shards'"'"' own span %.3f s of parallel'"'"'s %.3f s: %.1f passes/s, %.2f times one probed shard alone\n",
          span, p1 - p0, n / span, (n / span) / (sp / one_wall)
      } else {
        printf "  its own wall %.3f s: %.1f passes/s\n", wall, sp / wall
      }
    }' "$outer" "$data/probe-$name.flushes" "$data/probe-$name.shards"
}
one_wall=$(awk '{ print $3 }' "$data/probe-one.shards")
report+=$'\n\n'"Where the shards' time goes (the runs again, each process probed; scripts/shard_probe.py):"$'\n'
report+=$(shard_figures one "one shard alone, flushed")$'\n'
report+=$(shard_figures shards "$shards shards under GNU parallel, flushed")$'\n'
report+=$(shard_figures unflushed "$shards shards under GNU parallel, unflushed (OZO_IMAGE_SAVE_SYNC=0)")
report+=$'\n'"$written"
report+=$'\n'"the disk alone, $images files of $label_bytes bytes each written, flushed and renamed: $disk_many files/s by $((in_flight * shards)) writers (the flushes $shards shards keep in flight), $disk_one files/s by $in_flight (one shard's)"
# The bound in bytes: what the shards' saves ask of the disk beside what it writes at best. A pass
# writes one label file, of the batch's mean size; its values row is left out.
report+=$'\n'$(awk -v n="$images" -v sp="$shard_passes" -v s="$shards" -v b="$pass_bytes" -v fb="$label_bytes" \
  -v shard="$shard" -v sharded="$sharded" -v many="$disk_many" -v large="$disk_large" '
function w(x) { split(x, a, " "); return a[1] }
BEGIN {
  one = sp / w(shard); all = n / w(sharded)
  printf "the disk'"'"'s bound, MB = 10^6 bytes, %d bytes a pass (the mean): %d shards flushed wrote %.0f MB/s (%.1f passes/s); %d times one shard (%.1f passes/s) would need %.0f MB/s; the disk writes %.0f MB/s as these files flushed one by one, %.0f MB/s as %d large files flushed once",
    b, s, all * b / 1e6, all, 6, one, 6 * one * b / 1e6, many * fb / 1e6, large, s
}')
echo "$report"
mkdir -p bench/results
out=bench/results/batch-$(date +%F)${cores:+-cores$cores}.txt
echo "$report" >"$out"
echo "written to $out"
