#!/usr/bin/env python3
"""Checks results-frames.csv as pandas or R would read it: one row per trial of
each block, the counts given on the command line (block:trials ...), one run
key, and each row's refresh clock; prints what the rows say of the frames."""
import csv
import sys


def main():
    path, counts = sys.argv[1], sys.argv[2:]
    with open(path, newline="", encoding="utf-8") as f:
        rows = list(csv.DictReader(f))
    wanted = {int(b): int(n) for b, n in (c.split(":") for c in counts)}
    faults = []
    by_block = {}
    for row in rows:
        by_block.setdefault(int(row["block"]), []).append(row)
    for block, n in wanted.items():
        got = by_block.get(block, [])
        if len(got) != n:
            faults.append("block %d: %d rows, not %d" % (block, len(got), n))
        elif [int(r["trial"]) for r in got] != list(range(1, n + 1)):
            faults.append("block %d: trials not 1 to %d" % (block, n))
    keys = {(r["start_tick"], r["local_time"], r["lab"]) for r in rows}
    if len(keys) != 1:
        faults.append("%d run keys, not one" % len(keys))
    clocks = sorted({r["refresh_clock"] for r in rows})
    exact = sum(1 for r in rows if r["frames_exact"] == "1")
    print("%d rows, refresh clock %s, %d with every face and mask frame exact"
          % (len(rows), "/".join(clocks), exact))
    for fault in faults:
        print("FAULT: " + fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
