#!/usr/bin/env python3
"""A trigger interface for the Wine tests: a pseudo-terminal linked into the
Wine prefix as COMn (dosdevices/comN, Wine's device map of the COM ports),
which logs each byte the program writes as a line "CODE SECONDS" (the wall
clock as it arrived) until it is ended.

usage: trigger_interface.py WINEPREFIX N LOG
Prints the terminal's name once the link is in place.
"""
import os
import select
import sys
import tty


def main():
    prefix, number, log = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    master, slave = os.openpty()
    # Raw: no echo, no line ends changed; the bytes as the program wrote them.
    # The slave stays open here, so that the terminal outlives the program's
    # handle and its settings stay.
    tty.setraw(slave)
    link = os.path.join(prefix, "dosdevices", "com%d" % number)
    if os.path.lexists(link):
        os.remove(link)
    os.symlink(os.ttyname(slave), link)
    print(os.ttyname(slave), flush=True)
    import time
    with open(log, "w") as out:
        while True:
            ready, _, _ = select.select([master], [], [], 1.0)
            if not ready:
                continue
            try:
                data = os.read(master, 256)
            except OSError:
                continue
            for byte in data:
                out.write("%d %.6f\n" % (byte, time.time()))
            out.flush()


main()
