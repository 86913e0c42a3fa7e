#!/usr/bin/env python3
"""The disk's own rate for a batch's saves, without any image work: WRITERS processes each write
their share of COUNT files of SIZE bytes into FOLDER as a save does (a new hidden file, its bytes,
fdatasync, rename over the target), and it prints files=, seconds=, files_per_s= and mb_per_s=
(10^6 bytes). Beside a batch's sharded run it tells whether the flushes bound the shards. The files
are removed at the end.

With --large the same bytes go to one file a writer instead, in writes of a MiB, flushed once at the
end: what the disk writes when no file's flush waits for its own small write, the ceiling for any
way of saving these bytes. It prints bytes=, seconds= and mb_per_s=.

Usage: flush_rate.py FOLDER --count N --size BYTES --writers S [--no-sync] [--large]
"""
import argparse
import os
import time

CHUNK = 1 << 20


def write_file(hidden, target, pieces, sync):
    fd = os.open(hidden, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
    try:
        for piece in pieces:
            view = memoryview(piece)
            while view:
                view = view[os.write(fd, view):]
        if sync:
            os.fdatasync(fd)
    finally:
        os.close(fd)
    os.rename(hidden, target)


def target_name(folder, k):
    return os.path.join(folder, f"flush{k:06d}.bin")


def write_share(folder, writer, writers, count, size, sync, large):
    if large:
        total = size * len(range(writer, count, writers))
        data = os.urandom(CHUNK)
        pieces = (data[:min(CHUNK, total - at)] for at in range(0, total, CHUNK))
        write_file(os.path.join(folder, f".flush{writer:06d}.bin.tmp"), target_name(folder, writer), pieces, sync)
        return
    data = os.urandom(size)
    for k in range(writer, count, writers):
        write_file(os.path.join(folder, f".flush{k:06d}.bin.tmp"), target_name(folder, k), [data], sync)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("folder")
    parser.add_argument("--count", type=int, required=True)
    parser.add_argument("--size", type=int, required=True)
    parser.add_argument("--writers", type=int, default=1)
    parser.add_argument("--no-sync", action="store_true")
    parser.add_argument("--large", action="store_true", help="one large file a writer")
    a = parser.parse_args()
    os.makedirs(a.folder, exist_ok=True)
    start = time.perf_counter()
    children = []
    for w in range(a.writers):
        pid = os.fork()
        if pid == 0:
            code = 1
            try:
                write_share(a.folder, w, a.writers, a.count, a.size, not a.no_sync, a.large)
                code = 0
            finally:
                os._exit(code)
        children.append(pid)
    failed = 0
    for pid in children:
        _, status = os.waitpid(pid, 0)
        failed += status != 0
    seconds = time.perf_counter() - start
    for k in range(max(a.count, a.writers)):
        try:
            os.remove(target_name(a.folder, k))
        except FileNotFoundError:
            pass
    if failed:
        raise SystemExit(f"{failed} writers failed")
    total = a.count * a.size
    if a.large:
        print(f"bytes={total}")
    else:
        print(f"files={a.count}")
    print(f"seconds={seconds:.4f}")
    if not a.large:
        print(f"files_per_s={a.count / seconds:.1f}")
    print(f"mb_per_s={total / seconds / 1e6:.1f}")


if __name__ == "__main__":
    main()
