"""What the picture scripts of this folder share: the diagram's tile colours, shapes as functions
of a point, an antialiased painter and a PNG writer. Only the standard library is used."""
import colorsys
import struct
import zlib

SAMPLES = 8
WHITE = (255, 255, 255)
BLACK = (0, 0, 0)


def tile_colours(hue):
    """The diagram's operation-icon colours of a hue: fill at saturation 150 and value 185 (of 255),
    edge the same darkened by a half."""
    r, g, b = colorsys.hsv_to_rgb(hue / 360.0, 150 / 255.0, 185 / 255.0)
    fill = tuple(round(c * 255) for c in (r, g, b))
    r, g, b = colorsys.hsv_to_rgb(hue / 360.0, 150 / 255.0, 185 / 255.0 / 1.5)
    edge = tuple(round(c * 255) for c in (r, g, b))
    return fill, edge


# Shapes: functions of a point (x, y) telling whether it is inside.
def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x < x1 and y0 <= y < y1


def disc(cx, cy, radius):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def polygon(*points):
    def inside(x, y):
        result = False
        n = len(points)
        for i in range(n):
            (xa, ya), (xb, yb) = points[i], points[(i + 1) % n]
            if (ya > y) != (yb > y) and x < xa + (y - ya) * (xb - xa) / (yb - ya):
                result = not result
        return result
    return inside


def render(shapes, width, height, scale=1):
    """RGBA rows of width x height pixels: the shapes (in units of scale pixels) painted in order
    over a transparent ground, each pixel covered by SAMPLES x SAMPLES samples."""
    rows = []
    for py in range(height):
        row = bytearray()
        for px in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                y = (py + (sy + 0.5) / SAMPLES) / scale
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) / scale
                    colour = None
                    for c, inside in shapes:
                        if inside(x, y):
                            colour = c
                    if colour is not None:
                        acc[0] += colour[0]
                        acc[1] += colour[1]
                        acc[2] += colour[2]
                        acc[3] += 1
            alpha = acc[3] / (SAMPLES * SAMPLES)
            if alpha == 0:
                row += bytes(4)
            else:
                row += bytes([round(acc[0] / acc[3]), round(acc[1] / acc[3]), round(acc[2] / acc[3]),
                              round(alpha * 255)])
        rows.append(bytes(row))
    return rows


def write_png(path, width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + row for row in rows)
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)
