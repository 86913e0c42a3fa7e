#!/usr/bin/env python3
"""Writes a batch to run headless: COUNT grey 8-bit images of bright spots on an uneven background,
their list (one path a line) and the six-step project that the batch benchmark and the batch engine
tests run (5 x 5 median, the median subtracted from the image, a threshold by a value, 8-neighbour
labels, their count, the labels saved).

Usage: batch_fixture.py OUT [--count N] [--size W H] [--format tif|txt] [--seed S] [--threshold T]
       batch_fixture.py --check-counts VALUES.csv   (each count against its saved labels image)
Writes OUT/images/img0000.tif ..., OUT/list.txt and OUT/spots.ozj; the labels of image img0000 are
saved as img0000_l7.tif beside it. Only the standard library: the tests run it on a bare machine;
numpy, when present, makes large batches quickly.
"""
import argparse
import os
import random
import struct

# The project as the workbench records it: the file batch on operand 1, the values typed in, and
# the steps in the order of the menus' commands. Rectangles place the boxes on the project view.
PROJECT = """<?xml version="1.0" ?>
<Proj>
<OpLog>
<Op>
<OpCode>122</OpCode>
<OpdIdDest1>1</OpdIdDest1>
<OpdPathDest1>{first}</OpdPathDest1>
<OpdListDest1>
{files}
</OpdListDest1>
<OpdTopDest1>10</OpdTopDest1>
<OpdLeftDest1>10</OpdLeftDest1>
<OpdBotDest1>100</OpdBotDest1>
<OpdRghtDest1>130</OpdRghtDest1>
</Op>
{value_2}
{step_3}
{step_4}
{value_5}
{step_6}
{step_7}
{step_8}
{save}
</OpLog>
<OpdLog>
</OpdLog>
</Proj>
"""


def rect(kind, index, row, column):
    top, left = 10 + row * 120, 10 + column * 170
    return (f"<OpdTop{kind}{index}>{top}</OpdTop{kind}{index}>\n"
            f"<OpdLeft{kind}{index}>{left}</OpdLeft{kind}{index}>\n"
            f"<OpdBot{kind}{index}>{top + 90}</OpdBot{kind}{index}>\n"
            f"<OpdRght{kind}{index}>{left + 120}</OpdRght{kind}{index}>")


PLACES = {1: (0, 0), 2: (1, 0), 3: (0, 1), 4: (0, 2), 5: (1, 2), 6: (0, 3), 7: (0, 4), 8: (1, 4)}


def value(operand, number):
    return (f"<Op>\n<OpCode>21</OpCode>\n<OpdIdDest1>{operand}</OpdIdDest1>\n<OpdVal>{number}</OpdVal>\n"
            f"{rect('Dest', 1, *PLACES[operand])}\n</Op>")


def step(code, sources, destination):
    lines = ["<Op>", f"<OpCode>{code}</OpCode>"]
    lines += [f"<OpdIdSrc{i}>{s}</OpdIdSrc{i}>" for i, s in enumerate(sources, 1)]
    lines.append(f"<OpdIdDest1>{destination}</OpdIdDest1>")
    lines += [rect("Src", i, *PLACES[s]) for i, s in enumerate(sources, 1)]
    lines += [rect("Dest", 1, *PLACES[destination]), "</Op>"]
    return "\n".join(lines)


def save(operand, path):
    return (f"<Op>\n<OpCode>2</OpCode>\n<OpdIdSrc1>{operand}</OpdIdSrc1>\n<OpdPathSrc1>{path}</OpdPathSrc1>\n"
            f"{rect('Src', 1, *PLACES[operand])}\n<FType>1</FType>\n</Op>")


def project(paths, threshold):
    first = paths[0]
    base = first.rsplit(".", 1)[0]
    return PROJECT.format(
        first=first, files="\n".join(paths),
        value_2=value(2, 5),
        step_3=step(33, (1, 2), 3),        # median with square kernel, 5 x 5
        step_4=step(12, (1, 3), 4),        # the image less its median (differences stop at 0)
        value_5=value(5, threshold),
        step_6=step(15, (4, 5), 6),        # 1 above the threshold
        step_7=step(30, (6,), 7),          # labels, 8 neighbours
        step_8=step(89, (6,), 8),          # number of blobs, 8 neighbours
        save=save(7, base + "_l7"))        # the labels beside the pass's image


def spots(width, height, rng):
    """Bytes of one image: a sloped background with noise, and bright squares of 2 to 5 pixels."""
    try:
        import numpy as np
        g = np.random.default_rng(rng.getrandbits(32))
        y, x = np.mgrid[0:height, 0:width]
        image = 40 + 60 * x / max(width - 1, 1) + g.integers(0, 12, (height, width))
        for _ in range(max(3, width * height // 2000)):
            r, c, s = g.integers(0, height), g.integers(0, width), g.integers(2, 6)
            image[r:r + s, c:c + s] += 90
        return np.clip(image, 0, 255).astype(np.uint8).tobytes()
    except ImportError:
        pixels = bytearray(width * height)
        for r in range(height):
            for c in range(width):
                pixels[r * width + c] = 40 + 60 * c // max(width - 1, 1) + rng.randrange(12)
        for _ in range(max(3, width * height // 2000)):
            r0, c0, s = rng.randrange(height), rng.randrange(width), rng.randrange(2, 6)
            for r in range(r0, min(r0 + s, height)):
                for c in range(c0, min(c0 + s, width)):
                    pixels[r * width + c] = min(255, pixels[r * width + c] + 90)
        return bytes(pixels)


def write_tif(path, width, height, pixels):
    """Baseline grey TIFF, one strip, no compression."""
    entries = [(256, 3, 1, width), (257, 3, 1, height), (258, 3, 1, 8), (259, 3, 1, 1), (262, 3, 1, 1),
               (273, 4, 1, 8), (277, 3, 1, 1), (278, 3, 1, height), (279, 4, 1, width * height),
               (284, 3, 1, 1)]
    ifd_offset = 8 + len(pixels)
    ifd = struct.pack("<H", len(entries))
    for tag, kind, count, number in entries:
        ifd += struct.pack("<HHI", tag, kind, count)
        ifd += struct.pack("<HH", number, 0) if kind == 3 else struct.pack("<I", number)
    ifd += struct.pack("<I", 0)
    with open(path, "wb") as f:
        f.write(b"II*\0" + struct.pack("<I", ifd_offset) + pixels + ifd)


def read_tif(path):
    """(width, height, pixels) of an uncompressed 8-bit single-sample TIFF (little-endian)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"II*\0":
        raise ValueError(f"{path}: not a little-endian TIFF")
    ifd = struct.unpack_from("<I", data, 4)[0]
    tags = {}
    for i in range(struct.unpack_from("<H", data, ifd)[0]):
        tag, kind, count, value = struct.unpack_from("<HHII", data, ifd + 2 + 12 * i)
        size = {3: 2, 4: 4}.get(kind)
        if size is None:
            continue
        at = ifd + 2 + 12 * i + 8 if count * size <= 4 else value
        tags[tag] = list(struct.unpack_from(f"<{count}{'H' if size == 2 else 'I'}", data, at))
    if tags.get(259, [1])[0] != 1 or tags.get(258, [8])[0] != 8 or tags.get(277, [1])[0] != 1:
        raise ValueError(f"{path}: not an uncompressed 8-bit grey or palette TIFF")
    pixels = b"".join(data[o:o + n] for o, n in zip(tags[273], tags[279]))
    return tags[256][0], tags[257][0], pixels


def check_counts(table):
    """Each row's last value, the count of blobs, equals the distinct labels of that pass's saved
    labels image; prints the rows that differ and answers whether none did."""
    import csv
    good = True
    with open(table, newline="") as f:
        rows = list(csv.reader(f))
    # The count is the last value, before the pass's status.
    count = rows[0].index("status") - 1 if "status" in rows[0] else len(rows[0]) - 1
    for row in rows[1:]:
        if "status" in rows[0] and row[-1] != "ok":
            print(f"pass {row[0]}: {row[-1]}")
            good = False
            continue
        _, _, pixels = read_tif(row[1].rsplit(".", 1)[0] + "_l7.tif")
        labels = len(set(pixels) - {0})
        if float(row[count]) != labels:
            print(f"pass {row[0]}: count {row[count]}, {labels} labels saved")
            good = False
    return good


def write_txt(path, width, height, pixels):
    with open(path, "w") as f:
        for r in range(height):
            f.write(" ".join(str(p) for p in pixels[r * width:(r + 1) * width]) + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("out", help="the folder to write, or with --check-counts a values table")
    parser.add_argument("--check-counts", action="store_true",
                        help="check a values table's counts against the labels images saved")
    parser.add_argument("--count", type=int, default=8)
    parser.add_argument("--size", type=int, nargs=2, default=(48, 32), metavar=("W", "H"))
    parser.add_argument("--format", choices=("tif", "txt"), default="tif")
    parser.add_argument("--seed", type=int, default=85)
    parser.add_argument("--threshold", type=float, default=40)
    a = parser.parse_args()
    if a.check_counts:
        raise SystemExit(0 if check_counts(a.out) else 1)
    out = os.path.abspath(a.out)
    images = os.path.join(out, "images")
    os.makedirs(images, exist_ok=True)
    rng = random.Random(a.seed)
    width, height = a.size
    paths = []
    for i in range(a.count):
        path = os.path.join(images, f"img{i:04d}.{a.format}")
        (write_tif if a.format == "tif" else write_txt)(path, width, height, spots(width, height, rng))
        paths.append(path)
    with open(os.path.join(out, "list.txt"), "w") as f:
        f.write("\n".join(paths) + "\n")
    with open(os.path.join(out, "spots.ozj"), "w") as f:
        f.write(project(paths, a.threshold))


if __name__ == "__main__":
    main()
