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
if [[ -z $ozo ]]; then
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DOZO_TESTS=OFF >/dev/null
  cmake --build build/release --target OZO
  ozo=$PWD/build/release/bin/OZO
fi
data=$PWD/build/run-fixed-cost
load_start=$(cut -d' ' -f1-3 /proc/loadavg)

/usr/bin/python3 - "$data" <<'PY'
import os, struct, sys
out = sys.argv[1]
images = os.path.join(out, "images")
os.makedirs(images, exist_ok=True)
entries = [(256, 3, 16), (257, 3, 16), (258, 3, 8), (259, 3, 1), (262, 3, 1), (273, 4, 8), (277, 3, 1),
           (278, 3, 16), (279, 4, 256), (284, 3, 1)]
ifd = struct.pack("<H", len(entries))
for tag, kind, number in entries:
    ifd += struct.pack("<HHI", tag, kind, 1)
    ifd += struct.pack("<HH", number, 0) if kind == 3 else struct.pack("<I", number)
ifd += struct.pack("<I", 0)
real = []
for i in range(1000):
    path = os.path.join(images, f"t{i:06d}.tif")
    if not os.path.exists(path):
        with open(path, "wb") as f:
            f.write(b"II*\0" + struct.pack("<I", 8 + 256) + bytes((i + k) & 255 for k in range(256)) + ifd)
    real.append(path)
def write_list(name, paths):
    with open(os.path.join(out, name), "w") as f:
        f.write("\n".join(paths) + "\n")
write_list("list1000.txt", real)
write_list("list1.txt", real[:1])
write_list("list1000000.txt", [os.path.join(images, f"m{i:07d}.tif") for i in range(999999)] + real[:1])
rect = lambda kind, top, left: (f"<OpdTop{kind}1>{top}</OpdTop{kind}1>\n<OpdLeft{kind}1>{left}</OpdLeft{kind}1>\n"
                                f"<OpdBot{kind}1>{top + 90}</OpdBot{kind}1>\n<OpdRght{kind}1>{left + 120}</OpdRght{kind}1>")
with open(os.path.join(out, "invert.ozj"), "w") as f:
    f.write(f"""<?xml version="1.0" ?>
<Proj>
<OpLog>
<Op>
<OpCode>1</OpCode>
<OpdIdDest1>1</OpdIdDest1>
<OpdPathDest1>{real[0]}</OpdPathDest1>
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
<OpdPathSrc1>{real[0][:-4]}_i2</OpdPathSrc1>
{rect("Src", 10, 180)}
<FType>1</FType>
</Op>
</OpLog>
<OpdLog>
</OpdLog>
</Proj>
""")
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
