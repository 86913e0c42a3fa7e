#!/usr/bin/env python3
"""Draws the operation cursors of the project view as PNG files beside this script.

While an operation waits for its further sources, the view shows a cursor that says which source
the next double-click gives: an arrow with the source's number (2, 3 or 4) on a round tile beside
it. The tile has the colour the diagram gives operation icons (hue H, saturation 150, value 185 of
255, outlined in the same colour darkened by a half), its hue taken from the cursor id so that the
cursors of different operations differ. Each picture is 32 x 32, its hot spot the arrow's tip at
(0, 0), every pixel covered by 8 x 8 samples, and is written as <id>-source-<n>.png: the workbench
finds a cursor by its id and the tests read the source from the name. Only the standard library is
used: python3 resources/cursors/draw_cursors.py
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from picture_drawing import BLACK, WHITE, disc, polygon, rect, render, tile_colours, write_png  # noqa: E402

SIZE = 32

# The cursor ids the operation catalogue names, with the source each one is shown for (the first id
# of an operation while source 2 is awaited, the second while source 3, the third while source 4).
CURSORS = {
    104: 2, 105: 2, 203: 2, 210: 2, 219: 2, 248: 2, 249: 3, 260: 2, 271: 2, 286: 2, 288: 2, 303: 3,
    304: 2, 346: 2, 352: 2, 353: 2, 356: 2, 357: 2, 358: 2, 388: 3, 409: 2, 457: 2, 467: 2, 468: 2,
    476: 2, 477: 3, 478: 4, 483: 2, 490: 3, 494: 2, 504: 2, 511: 2, 512: 2, 513: 2, 541: 2, 542: 2,
    545: 3, 554: 2,
}


def arrow():
    """The pointer: white, outlined in black, its tip on the hot spot."""
    outline = polygon((0, 0), (0, 18), (4, 14), (7, 20), (10, 19), (7, 13), (12, 13))
    body = polygon((1, 2.4), (1, 15.6), (4.3, 12.3), (7.5, 18.7), (8.7, 18.2), (5.5, 12), (9.6, 12))
    return [(BLACK, outline), (WHITE, body)]


# Digits as segments of a seven-segment figure, in a cell of 7 x 12 pixels whose top-left is (x, y).
SEGMENTS = {
    2: "abged",
    3: "abgcd",
    4: "fgbc",
}


def digit(n, x, y):
    w, h, t = 7.0, 12.0, 2.0
    m = (h - t) / 2
    bars = {
        "a": rect(x, y, x + w, y + t),
        "g": rect(x, y + m, x + w, y + m + t),
        "d": rect(x, y + h - t, x + w, y + h),
        "f": rect(x, y, x + t, y + m + t),
        "b": rect(x + w - t, y, x + w, y + m + t),
        "e": rect(x, y + m, x + t, y + h),
        "c": rect(x + w - t, y + m, x + w, y + h),
    }
    return [(WHITE, bars[s]) for s in SEGMENTS[n]]


def cursor(cursor_id, source):
    fill, edge = tile_colours((cursor_id * 47) % 360)
    cx, cy, r = 22.5, 22.0, 9.5
    return arrow() + [(edge, disc(cx, cy, r)), (fill, disc(cx, cy, r - 1))] + digit(source, cx - 3.5, cy - 6)


def main():
    folder = os.path.dirname(os.path.abspath(__file__))
    for name in os.listdir(folder):
        if name.endswith(".png"):
            os.remove(os.path.join(folder, name))
    for cursor_id, source in sorted(CURSORS.items()):
        write_png(os.path.join(folder, f"{cursor_id}-source-{source}.png"), SIZE, SIZE,
                  render(cursor(cursor_id, source), SIZE, SIZE))


if __name__ == "__main__":
    main()
