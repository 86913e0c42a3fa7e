#!/usr/bin/env bash
# Makes docs/workbench.png, the picture of the workbench in README.md: builds the Release program as
# run.sh does, replays a small project on a virtual X screen (Xvfb) and takes the screen. The project
# opens an image of cells made here as a text image, finds their edges and saves them as a TIFF, and
# in a second row opens the cells with a 3 x 3 kernel and inverts them. Installs what is missing, the
# virtual screen (xvfb), xwd (x11-apps) and the converter to PNG (netpbm) included.
#
# scripts/screenshot.sh --windows instead pictures the image windows and their dialogs (region
# selection, gamma, neighbourhood view, calibration) with sample content, one PNG each in
# build/window-shots/: it builds scripts/window_shots.cpp (the program ozo_window_shots, in the test
# build as scripts/test.sh configures it) and runs it on the virtual screen, then
# scripts/viewer_shots.cpp (ozo_viewer_shots), which adds the viewer's analysis windows (histograms,
# line profile, neighbourhood, information, grain-size results).
set -euo pipefail
cd "$(dirname "$0")/.."
windows=0
[[ "${1:-}" == "--windows" ]] && windows=1
# --viewer-windows: the viewer's analysis windows alone (ozo_viewer_shots).
[[ "${1:-}" == "--viewer-windows" ]] && windows=2
scripts/install-deps.sh xvfb x11-apps netpbm

work=$(mktemp -d)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; --i)); do kill "${pids[i]}" 2>/dev/null || true; wait "${pids[i]}" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# A screen of the frame's own size; Xvfb picks a free display and writes its number.
start_screen() {
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  pids+=($!)
  for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
  [[ -s "$work/display" ]] || { cat "$work/xvfb.log" >&2; echo "Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$(head -n1 "$work/display")"
}

if ((windows == 2)); then
  cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="-O1" -DOZO_SANITIZE=ON \
    -DOZO_TESTS=ON -DOZO_WERROR=ON
  cmake --build build/test --target ozo_viewer_shots
  start_screen
  mkdir -p build/window-shots
  # As for --windows below: the X keyboard library's strndup and the font library's last words.
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}intercept_strndup=0:detect_leaks=0" QT_QPA_PLATFORM=xcb TMPDIR="$work" \
    build/test/tests/ozo_viewer_shots "$PWD/build/window-shots"
  ls build/window-shots/*.png
  exit 0
fi

if ((windows)); then
  cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="-O1" -DOZO_SANITIZE=ON \
    -DOZO_TESTS=ON -DOZO_WERROR=ON
  cmake --build build/test --target ozo_window_shots ozo_viewer_shots
  start_screen
  mkdir -p build/window-shots
  # The X keyboard library reads past a string ASan copies (strndup): not ours.
  # What the font library keeps to the end is no leak of ours.
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}intercept_strndup=0:detect_leaks=0" QT_QPA_PLATFORM=xcb TMPDIR="$work" \
    build/test/tests/ozo_window_shots "$PWD/build/window-shots"
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}intercept_strndup=0:detect_leaks=0" QT_QPA_PLATFORM=xcb TMPDIR="$work" \
    build/test/tests/ozo_viewer_shots "$PWD/build/window-shots"
  ls build/window-shots/*.png
  exit 0
fi

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DOZO_TESTS=OFF
cmake --build build/release --target OZO

# 192 x 144 grey levels: bright round cells on a dark, noisy ground that brightens to the right.
awk 'BEGIN {
  srand(7); w = 192; h = 144; n = 14
  for (k = 0; k < n; ++k) { cx[k] = 14 + rand() * (w - 28); cy[k] = 14 + rand() * (h - 28); r[k] = 7 + rand() * 8 }
  for (y = 0; y < h; ++y) {
    line = ""
    for (x = 0; x < w; ++x) {
      v = 35 + 20 * rand() + 0.15 * x
      for (k = 0; k < n; ++k) {
        d = sqrt((x - cx[k]) ^ 2 + (y - cy[k]) ^ 2)
        if (d < r[k]) v += 150 * (1 - (d / r[k]) ^ 4)
      }
      line = line (x ? " " : "") int(v > 255 ? 255 : v)
    }
    print line
  }
}' > "$work/cells.txt"

# The project as the workbench writes it: each operation's block with its operands' ids and places.
place() {  # id top left: the operand's place in the diagram, as source (Src1) or destination (Dest1)
  echo "<OpdTop$1>$2</OpdTop$1>"
  echo "<OpdLeft$1>$3</OpdLeft$1>"
  echo "<OpdBot$1>$(($2 + 90))</OpdBot$1>"
  echo "<OpdRght$1>$(($3 + 120))</OpdRght$1>"
}
unary() {  # code source source-top source-left destination top left
  echo "<Op>"; echo "<OpCode>$1</OpCode>"; echo "<OpdIdSrc1>$2</OpdIdSrc1>"; echo "<OpdIdDest1>$5</OpdIdDest1>"
  place Src1 "$3" "$4"; place Dest1 "$6" "$7"; echo "</Op>"
}
{
  echo '<?xml version="1.0" ?>'; echo "<Proj>"; echo "<OpLog>"
  echo "<Op>"; echo "<OpCode>1</OpCode>"; echo "<OpdIdDest1>1</OpdIdDest1>"
  echo "<OpdPathDest1>$work/cells.txt</OpdPathDest1>"; place Dest1 45 60; echo "</Op>"
  unary 45 1 45 60 2 45 240     # Sobel edge filter
  unary 50 1 45 60 3 195 240    # opening with a 3 x 3 kernel
  unary 5 3 195 240 4 195 420   # invert
  echo "<Op>"; echo "<OpCode>2</OpCode>"; echo "<OpdIdSrc1>2</OpdIdSrc1>"  # save the edges as TIFF
  echo "<OpdPathSrc1>$work/cells_S2</OpdPathSrc1>"; place Src1 45 240; echo "<FType>1</FType>"; echo "</Op>"
  echo "</OpLog>"; echo "<OpdLog>"; echo "</OpdLog>"; echo "</Proj>"
} > "$work/cells.ozj"

start_screen

# Its own temporary and settings folders: no lock, swap file or recent file of the user's is touched.
mkdir -p "$work/tmp" "$work/config"
TMPDIR="$work/tmp" XDG_CONFIG_HOME="$work/config" build/release/bin/OZO "$work/cells.ozj" &
pids+=($!)
# The save is the last step: once its file is there, the replay has ended.
for _ in $(seq 600); do [[ -s "$work/cells_S2.tif" ]] && break; sleep 0.1; done
[[ -s "$work/cells_S2.tif" ]] || { echo "The project did not replay" >&2; exit 1; }
sleep 2
mkdir -p docs
xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng > docs/workbench.png
echo "docs/workbench.png"
