#!/usr/bin/env python3
"""The disk's own rate for a batch's saves, without any image work: WRITERS processes each write
their share of COUNT files of SIZE bytes into FOLDER as a save does (a new hidden file, its bytes,
fdatasync, rename over the target), and it prints files=, seconds= and files_per_s=. Beside a batch's
sharded run it tells whether the flushes bound the shards. The files are removed at the end.

Usage: flush_rate.py FOLDER --count N --size BYTES --writers S [--no-sync]
"""
import argparse
import os
import time


def write_share(folder, writer, writers, count, size, sync):
    data = os.urandom(size)
    for k in range(writer, count, writers):
        target = os.path.join(folder, f"flush{k:06d}.bin")
        hidden = os.path.join(folder, f".flush{k:06d}.bin.tmp")
        fd = os.open(hidden, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
        try:
            os.write(fd, data)
            if sync:
                os.fdatasync(fd)
        finally:
            os.close(fd)
        os.rename(hidden, target)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("folder")
    parser.add_argument("--count", type=int, required=True)
    parser.add_argument("--size", type=int, required=True)
    parser.add_argument("--writers", type=int, default=1)
    parser.add_argument("--no-sync", action="store_true")
    a = parser.parse_args()
    os.makedirs(a.folder, exist_ok=True)
    start = time.perf_counter()
    children = []
    for w in range(a.writers):
        pid = os.fork()
        if pid == 0:
            try:
                write_share(a.folder, w, a.writers, a.count, a.size, not a.no_sync)
            finally:
                os._exit(0)
        children.append(pid)
    failed = 0
    for pid in children:
        _, status = os.waitpid(pid, 0)
        failed += status != 0
    seconds = time.perf_counter() - start
    for k in range(a.count):
        try:
            os.remove(os.path.join(a.folder, f"flush{k:06d}.bin"))
        except FileNotFoundError:
            pass
    if failed:
        raise SystemExit(f"{failed} writers failed")
    print(f"files={a.count}")
    print(f"seconds={seconds:.4f}")
    print(f"files_per_s={a.count / seconds:.1f}")


if __name__ == "__main__":
    main()
