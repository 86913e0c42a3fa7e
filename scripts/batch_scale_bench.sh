#!/usr/bin/env bash
# The batch at scale: N tiny images (16 x 16, 8-bit; 100,000 unless said) through invert and save,
# run headless by `OZO --run` on one core, saves unflushed (OZO_IMAGE_SAVE_SYNC=0). Each pass saves one file, so the saved files' times give
# the time of every pass: prints the time per pass of the first and of the last 1,000 passes, their
# ratio (goal at most 1.2), and the whole batch's time against N times the time per pass of a run
# of 1,000 images (goal at most 1.2), with the load average at start and end. Not part of the tests.
# Usage: scripts/batch_scale_bench.sh [--images N] [--core C] [--program OZO] [--out FILE]
set -euo pipefail
cd "$(dirname "$0")/.."
images=100000
core=0
ozo=
out=
while (($#)); do
  case $1 in
    --images) images=$2; shift 2 ;;
    --core) core=$2; shift 2 ;;
    --program) ozo=$(realpath "$2"); shift 2 ;;
    --out) out=$2; shift 2 ;;
    *) echo "usage: $0 [--images N] [--core C] [--program OZO] [--out FILE]" >&2; exit 2 ;;
  esac
done
if [[ -z $ozo ]]; then
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DOZO_TESTS=OFF >/dev/null
  cmake --build build/release --target OZO
  ozo=$PWD/build/release/bin/OZO
fi
data=$PWD/build/batch-scale
load_start=$(cut -d' ' -f1-3 /proc/loadavg)

# make N: N images (kept between runs), their list and the project.
make_batch() {
  /usr/bin/python3 - "$data" "$1" <<'PY'
import os, struct, sys
out, n = sys.argv[1], int(sys.argv[2])
images = os.path.join(out, "images")
os.makedirs(images, exist_ok=True)
entries = [(256, 3, 16), (257, 3, 16), (258, 3, 8), (259, 3, 1), (262, 3, 1), (273, 4, 8), (277, 3, 1),
           (278, 3, 16), (279, 4, 256), (284, 3, 1)]
ifd = struct.pack("<H", len(entries))
for tag, kind, number in entries:
    ifd += struct.pack("<HHI", tag, kind, 1)
    ifd += struct.pack("<HH", number, 0) if kind == 3 else struct.pack("<I", number)
ifd += struct.pack("<I", 0)
paths = []
for i in range(n):
    path = os.path.join(images, f"t{i:06d}.tif")
    if not os.path.exists(path):
        pixels = bytes((i + k) & 255 for k in range(256))
        with open(path, "wb") as f:
            f.write(b"II*\0" + struct.pack("<I", 8 + 256) + pixels + ifd)
    paths.append(path)
with open(os.path.join(out, f"list{n}.txt"), "w") as f:
    f.write("\n".join(paths) + "\n")
rect = lambda kind, top, left: (f"<OpdTop{kind}1>{top}</OpdTop{kind}1>\n<OpdLeft{kind}1>{left}</OpdLeft{kind}1>\n"
                                f"<OpdBot{kind}1>{top + 90}</OpdBot{kind}1>\n<OpdRght{kind}1>{left + 120}</OpdRght{kind}1>")
first = paths[0]
with open(os.path.join(out, f"invert{n}.ozj"), "w") as f:
    f.write(f"""<?xml version="1.0" ?>
<Proj>
<OpLog>
<Op>
<OpCode>122</OpCode>
<OpdIdDest1>1</OpdIdDest1>
<OpdPathDest1>{first}</OpdPathDest1>
<OpdListDest1>
""" + "\n".join(paths) + f"""
</OpdListDest1>
{rect("Dest", 10, 10)}
</Op>
<Op>
<OpCode>5</OpCode>
<OpdIdSrc1>1</OpdIdSrc1>
<OpdIdDest1>2</OpdIdDest1>
{rect("Src", 10, 10)}
{rect("Dest", 10, 180)}
</Op>
<Op>
<OpCode>2</OpCode>
<OpdIdSrc1>2</OpdIdSrc1>
<OpdPathSrc1>{first.rsplit(".", 1)[0]}_inv</OpdPathSrc1>
{rect("Src", 10, 180)}
<FType>1</FType>
</Op>
</OpLog>
<OpdLog>
</OpdLog>
</Proj>
""")
PY
}
clean() { find "$data/images" -name '*_i2.tif' -delete 2>/dev/null || true; }

# run N: runs the batch of N images; prints "wall first last" seconds: the whole run, and the time
# per pass of its first and last 1,000 passes (from the saved files' times).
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
    printf "%.3f %.6f %.6f %d\n", e - s, (t[k] - t[1]) / (k - 1), (t[NR] - t[NR - k + 1]) / (k - 1), NR }' "$data/times.txt"
}

make_batch 1000
[[ $images -ne 1000 ]] && make_batch "$images"
small=$(run 1000)
big=$(run "$images")
clean
load_end=$(cut -d' ' -f1-3 /proc/loadavg)
report=$(awk -v n="$images" -v small="$small" -v big="$big" -v l0="$load_start" -v l1="$load_end" -v core="$core" 'BEGIN {
  split(small, s, " "); split(big, b, " ")
  printf "Batch at scale: %d images of 16 x 16 8-bit, invert and save, one core (%s)\n", n, core
  printf "load average at start %s, at end %s\n\n", l0, l1
  printf "1,000 images: whole run %.2f s, %.3f ms a pass\n", s[1], 1000 * s[1] / 1000
  printf "%d images: whole run %.2f s, %d files saved\n", n, b[1], b[4]
  printf "  first 1,000 passes %.3f ms a pass, last 1,000 passes %.3f ms a pass\n", 1000 * b[2], 1000 * b[3]
  printf "last / first = %.2f (goal at most 1.2)\n", b[3] / b[2]
  printf "whole / (%d x the pass of the 1,000-image run) = %.2f (goal at most 1.2)\n", n, b[1] / (n * s[1] / 1000)
}')
echo "$report"
[[ -n $out ]] && echo "$report" >"$out"
exit 0
