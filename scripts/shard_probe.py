#!/usr/bin/env python3
"""Runs a command and appends to LOG one line of where its wall time went, read from the kernel
before the process is reaped, so that the machine's other load does not blur it:

  start end wall run_delay main_run cpu minflt majflt vcsw ivcsw status

start and end are CLOCK_MONOTONIC seconds; wall, run_delay (time ready but waiting for a processor),
main_run (on a processor) are the main thread's, from /proc/<pid>/schedstat; the main thread's
blocked time is wall - main_run - run_delay. cpu is user + system of all its threads; the faults and
the voluntary (blocked) and involuntary (preempted) context switches are all its threads'.

Usage: shard_probe.py LOG COMMAND...   (exits with the command's status)
"""
import os
import sys
import time


def main():
    log, command = sys.argv[1], sys.argv[2:]
    start = time.monotonic()
    pid = os.fork()
    if pid == 0:
        try:
            os.execvp(command[0], command)
        finally:
            os._exit(127)
    # WNOWAIT keeps the zombie, whose schedstat still holds the main thread's totals.
    os.waitid(os.P_PID, pid, os.WEXITED | os.WNOWAIT)
    end = time.monotonic()
    try:
        with open(f"/proc/{pid}/schedstat") as f:
            run_ns, delay_ns, _ = (int(x) for x in f.read().split())
    except OSError:
        run_ns = delay_ns = 0
    _, status, used = os.wait4(pid, 0)
    code = os.waitstatus_to_exitcode(status)
    with open(log, "a") as f:
        f.write(f"{start:.6f} {end:.6f} {end - start:.6f} {delay_ns / 1e9:.6f} {run_ns / 1e9:.6f} "
                f"{used.ru_utime + used.ru_stime:.6f} {used.ru_minflt} {used.ru_majflt} {used.ru_nvcsw} "
                f"{used.ru_nivcsw} {code}\n")
    sys.exit(code if code >= 0 else 128 - code)


if __name__ == "__main__":
    main()
