#!/usr/bin/env python3
"""Draws the workbench toolbar's button pictures as PNG files beside this script.

Each picture is a white sign on a rounded tile, as the diagram's operation icons are: the tile in a
colour of hue H, saturation 150 and value 185 (of 255), outlined in the same colour darkened by a
half. The signs are laid out on the 16 x 15 button grid and drawn at 16 x 15 and 32 x 30, each pixel
covered by 8 x 8 samples. Only the standard library is used, so the pictures can be drawn again on
any machine: python3 resources/toolbar/draw_icons.py
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from picture_drawing import WHITE, disc, polygon, rect, render, tile_colours, write_png  # noqa: E402

WIDTH, HEIGHT = 16, 15


# Shapes: functions of a point (x, y) in grid units telling whether it is inside.
def rounded(x0, y0, x1, y1, radius):
    def inside(x, y):
        if not (x0 <= x < x1 and y0 <= y < y1):
            return False
        cx = min(max(x, x0 + radius), x1 - radius)
        cy = min(max(y, y0 + radius), y1 - radius)
        return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius
    return inside


def tile(hue, pixel):
    """The rounded tile with its one-pixel outline; pixel is one device pixel in grid units."""
    fill, edge = tile_colours(hue)
    return [(edge, rounded(0, 0, WIDTH, HEIGHT, 3)),
            (fill, rounded(pixel, pixel, WIDTH - pixel, HEIGHT - pixel, 3 - pixel))]


def new_page(hue, pixel):
    fill, _ = tile_colours(hue)
    return tile(hue, pixel) + [
        (WHITE, polygon((4, 2), (9, 2), (12, 5), (12, 13), (4, 13))),
        (fill, polygon((9, 2), (12, 5), (9, 5))),           # the folded corner, seen from behind
        (fill, rect(5, 7, 11, 8)),                            # lines of text
        (fill, rect(5, 10, 11, 11)),
    ]


def open_folder(hue, pixel):
    fill, _ = tile_colours(hue)
    return tile(hue, pixel) + [
        (WHITE, polygon((2, 4), (6, 4), (7, 5), (12, 5), (12, 12), (2, 12))),
        (fill, polygon((3, 7), (14, 7), (12, 12.6), (2, 12.6))),   # shadow under the open flap
        (WHITE, polygon((4, 7.8), (14, 7.8), (12, 12), (2.6, 12))),
    ]


def save_disk(hue, pixel):
    fill, _ = tile_colours(hue)
    return tile(hue, pixel) + [
        (WHITE, polygon((2, 2), (12, 2), (14, 4), (14, 13), (2, 13))),
        (fill, rect(5, 2, 11, 6)),                            # the shutter
        (WHITE, rect(9, 3, 10, 5)),                           # its window
        (fill, rect(4, 8, 12, 13)),                           # the label
        (WHITE, rect(5, 9, 11, 10)),
        (WHITE, rect(5, 11, 11, 12)),
    ]


def printer(hue, pixel):
    fill, _ = tile_colours(hue)
    return tile(hue, pixel) + [
        (WHITE, rect(4, 2, 12, 4)),                           # paper going in
        (WHITE, rounded(2, 5, 14, 11, 1)),                    # the body
        (fill, rect(4, 9, 12, 10)),                           # the slot
        (WHITE, rect(5, 10, 11, 13)),                         # the printed sheet
        (fill, rect(6, 11, 10, 12)),
    ]


def about(hue, pixel):
    fill, _ = tile_colours(hue)
    return tile(hue, pixel) + [
        (WHITE, disc(8, 7.5, 5.6)),
        (fill, disc(8, 4.6, 1.05)),                           # the information sign, cut out
        (fill, rect(7, 6.5, 9, 11)),
    ]


def rewind(hue, pixel):
    return tile(hue, pixel) + [
        (WHITE, rect(3, 3, 5, 12)),
        (WHITE, polygon((9.2, 3), (9.2, 12), (5, 7.5))),
        (WHITE, polygon((13.4, 3), (13.4, 12), (9.2, 7.5))),
    ]


def run(hue, pixel):
    return tile(hue, pixel) + [
        (WHITE, polygon((5, 2.5), (5, 12.5), (12.5, 7.5))),
    ]


def run_one_file(hue, pixel):
    return tile(hue, pixel) + [
        (WHITE, polygon((3, 2.5), (3, 12.5), (10, 7.5))),
        (WHITE, rect(11, 3, 13, 12)),                         # and a stop at the end
    ]


# name, hue, drawing: the file commands blue, printing and the about box violet, the run buttons green.
ICONS = [
    ("new", 210, new_page),
    ("open", 210, open_folder),
    ("save", 210, save_disk),
    ("print", 275, printer),
    ("about", 275, about),
    ("rewind", 130, rewind),
    ("run", 130, run),
    ("run-one-file", 130, run_one_file),
]


def main():
    folder = os.path.dirname(os.path.abspath(__file__))
    for name, hue, draw in ICONS:
        for scale in (1, 2):
            width, height = WIDTH * scale, HEIGHT * scale
            rows = render(draw(hue, 1.0 / scale), width, height, scale)
            write_png(os.path.join(folder, f"{name}-{width}x{height}.png"), width, height, rows)


if __name__ == "__main__":
    main()
