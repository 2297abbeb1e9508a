#!/usr/bin/env python3
"""Checks results-sessions.csv against the records it describes, as pandas or R
would read it: one header, one line per record of the given files in order, each
keyed by the record's start tick, local time and lab number.

usage: check_session_log.py LOG VERSION KIND:RESULTS_FILE...
KIND is "saved" (lines with the program's own facts: maskface, VERSION, a display
of 1280 x 1024 at 96 dpi, timer-paced, a refresh rate if any) or "recovered" (lines with the record's key
only). Prints one line per checked line; exits 1 with FAULT lines on any mismatch.
"""
import csv
import re
import struct
import sys

RECORD = 18030
DISPLAY = {"display_width": "1280", "display_height": "1024", "display_dpi": "96"}


def keys(path):
    data = open(path, "rb").read()
    for offset in range(0, len(data) - RECORD + 1, RECORD):
        tick, = struct.unpack_from("<I", data, offset + 0x04)
        year, month, _, day, hour, minute, second, ms = struct.unpack_from("<8H", data, offset + 0x3C)
        lab = data[offset + 0x10C:offset + 0x10C + 129].split(b"\0")[0].decode("cp1252")
        condition, = struct.unpack_from("<I", data, offset)
        yield {"start_tick": str(tick),
               "local_time": "%04d-%02d-%02dT%02d:%02d:%02d.%03d" % (year, month, day, hour,
                                                                     minute, second, ms),
               "lab": lab, "condition": str(condition)}


def main():
    log, version, files = sys.argv[1], sys.argv[2], sys.argv[3:]
    raw = open(log, "rb").read()
    faults = []
    if not raw.endswith(b"\r\n"):
        faults.append("the log does not end with CR LF")
    with open(log, encoding="utf-8", newline="") as f:
        lines = list(csv.DictReader(f))
    expected = []
    for named in files:
        kind, path = named.split(":", 1)
        expected += [(kind, key) for key in keys(path)]
    if len(lines) != len(expected):
        faults.append("%d lines for %d records" % (len(lines), len(expected)))
    for number, (line, (kind, key)) in enumerate(zip(lines, expected), 2):
        want = dict(key, recorded=kind)
        if kind == "saved":
            want.update(DISPLAY, program="maskface", version=version, frame_locked="0")
            # The rate the system states, where the program notes one.
            if not re.fullmatch(r"(\d+\.\d{3})?", line.get("refresh_hz", "")):
                faults.append("line %d: refresh_hz is %r" % (number, line.get("refresh_hz")))
        else:
            want.update(program="", version="", display_width="", refresh_hz="", frame_locked="")
        for column, value in want.items():
            if line.get(column) != value:
                faults.append("line %d: %s is %r, not %r" % (number, column, line.get(column), value))
        if kind == "saved" and not line.get("stimuli_origin"):
            faults.append("line %d names no stimulus origin" % number)
        if any(line.get("missed_refreshes_block_%d" % b) for b in range(1, 13)):
            faults.append("line %d counts missed refreshes in a timer-paced run" % number)
        print("line %d: %s, start tick %s, lab %r, %s %s, %sx%s at %s dpi" % (
            number, line.get("recorded"), line.get("start_tick"), line.get("lab"),
            line.get("program"), line.get("version"), line.get("display_width"),
            line.get("display_height"), line.get("display_dpi")))
    for fault in faults:
        print("FAULT: " + fault)
    return 1 if faults else 0


sys.exit(main())
