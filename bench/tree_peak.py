#!/usr/bin/env python3
"""Runs one command and measures it the same way for every tool compared.

    tree_peak.py [--interval SECONDS] OUTPUT -- COMMAND...

Writes "wall user system peak" to OUTPUT: wall seconds; the processor seconds
of the command and of every descendant it waited for (its converters and
helpers included), user and system; and the peak, over samples taken every
--interval seconds (default 0.02), of the memory of the command's whole
process tree in KiB: the sum of each process's proportional set size, so
that pages shared by its processes (the libraries of many converters
running at once) count once, as the kernel's smaps_rollup gives it. A child
caught between its spawn and its exec still shares its parent's memory (the
vfork of posix_spawn): it is not counted again. The command's own output goes to this
program's standard output and error; its exit status becomes this program's.
"""
import ctypes
import os
import sys
import time

LIBC = ctypes.CDLL(None, use_errno=True)
SYS_KCMP = 312  # x86-64
KCMP_VM = 1


def same_memory(first, second):
    """True when the two processes share one address space."""
    return LIBC.syscall(SYS_KCMP, first, second, KCMP_VM, 0, 0) == 0


def children_map():
    parents = {}
    for name in os.listdir('/proc'):
        if not name.isdigit():
            continue
        try:
            with open(f'/proc/{name}/stat', 'rb') as stat:
                fields = stat.read().rsplit(b')', 1)[1].split()
            parents[int(name)] = int(fields[1])
        except (OSError, IndexError, ValueError):
            pass
    children = {}
    for pid, parent in parents.items():
        children.setdefault(parent, []).append(pid)
    return children


def proportional_kib(pid):
    try:
        with open(f'/proc/{pid}/smaps_rollup', 'rb') as rollup:
            for line in rollup:
                if line.startswith(b'Pss:'):
                    return int(line.split()[1])
    except (OSError, ValueError):
        pass
    return 0


def tree_kib(root):
    children = children_map()
    total, pending = 0, [(root, None)]
    while pending:
        pid, parent = pending.pop()
        if parent is None or not same_memory(parent, pid):
            total += proportional_kib(pid)
        pending.extend((child, pid) for child in children.get(pid, []))
    return total


def main():
    arguments = sys.argv[1:]
    interval = 0.02
    if arguments[:1] == ['--interval']:
        interval = float(arguments[1])
        arguments = arguments[2:]
    if len(arguments) < 3 or arguments[1] != '--':
        sys.exit(__doc__)
    output, command = arguments[0], arguments[2:]
    start = time.monotonic()
    pid = os.fork()
    if pid == 0:
        try:
            os.execvp(command[0], command)
        finally:
            os._exit(127)
    peak = 0
    while True:
        done, status, usage = os.wait4(pid, os.WNOHANG)
        if done:
            break
        peak = max(peak, tree_kib(pid))
        time.sleep(interval)
    wall = time.monotonic() - start
    with open(output, 'w') as out:
        out.write(f'{wall:.2f} {usage.ru_utime:.2f} {usage.ru_stime:.2f} {peak}\n')
    sys.exit(os.waitstatus_to_exitcode(status))


if __name__ == '__main__':
    main()
