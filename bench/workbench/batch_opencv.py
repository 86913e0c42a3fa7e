#!/usr/bin/env python3
"""The peer of the batch benchmark: the script a user would write instead of an OZO project, the
same six steps with OpenCV in one process over a list of 8-bit images (5 x 5 median, the median
subtracted from the image, a threshold by a value, 8-neighbour labels, their count, the labels
saved beside the image as <name>_cv.tif). Writes a values table (pass, file, count) and prints, as
key=value lines, the start-up (interpreter and imports), the time per image and the whole time.

With --like-ozo the labels are saved as OZO saves them, for a like-for-like peer of its flushed
saves: 8-bit and uncompressed while they fit (16-bit LZW above 255 labels), written to a hidden name
beside the target, flushed (fdatasync) and renamed over it, so that a file appears under its name
only once its bytes are on the disk.

Usage: batch_opencv.py LIST VALUES.csv [--threshold T] [--threads N] [--like-ozo]
"""
import time

started = time.perf_counter()
import argparse  # noqa: E402
import os  # noqa: E402

import cv2  # noqa: E402
import numpy  # noqa: E402


def save_like_ozo(path, labels, count):
    if count <= 256:
        ok, encoded = cv2.imencode(".tif", labels.astype(numpy.uint8), [cv2.IMWRITE_TIFF_COMPRESSION, 1])
    else:
        ok, encoded = cv2.imencode(".tif", labels, [cv2.IMWRITE_TIFF_COMPRESSION, 5])
    if not ok:
        raise SystemExit(f"cannot encode {path}")
    folder, name = os.path.split(path)
    hidden = os.path.join(folder, f".{name}.{os.getpid()}")
    fd = os.open(hidden, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    try:
        view = memoryview(encoded)
        while view:
            view = view[os.write(fd, view):]
        os.fdatasync(fd)
    finally:
        os.close(fd)
    os.rename(hidden, path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("list")
    parser.add_argument("values")
    parser.add_argument("--threshold", type=float, default=40)
    parser.add_argument("--threads", type=int, default=-1, help="OpenCV's threads (default: its own)")
    parser.add_argument("--like-ozo", action="store_true", help="8-bit uncompressed labels, flushed before their rename")
    a = parser.parse_args()
    if a.threads >= 0:
        cv2.setNumThreads(a.threads)
    with open(a.list) as f:
        paths = [line.strip() for line in f if line.strip()]
    first = time.perf_counter()
    with open(a.values, "w") as table:
        table.write("pass,file,count\n")
        for k, path in enumerate(paths):
            image = cv2.imread(path, cv2.IMREAD_UNCHANGED)
            if image is None:
                raise SystemExit(f"cannot read {path}")
            median = cv2.medianBlur(image, 5)
            difference = cv2.subtract(image, median)  # differences stop at 0, as OZO's do
            _, binary = cv2.threshold(difference, a.threshold, 1, cv2.THRESH_BINARY)
            count, labels = cv2.connectedComponents(binary, connectivity=8, ltype=cv2.CV_16U)
            target = os.path.splitext(path)[0] + "_cv.tif"
            if a.like_ozo:
                save_like_ozo(target, labels, count)
            else:
                cv2.imwrite(target, labels)
            table.write(f"{k},{path},{count - 1}\n")
    end = time.perf_counter()
    print(f"startup_s={first - started:.4f}")
    print(f"per_image_s={(end - first) / max(len(paths), 1):.6f}")
    print(f"images={len(paths)}")
    print(f"total_s={end - started:.3f}")


if __name__ == "__main__":
    main()
