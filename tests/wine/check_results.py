#!/usr/bin/env python3
"""Checks the results files of one complete run against what the scripted
participant did (its trial log from participant.py and the answers it gave).

  check_results.py FOLDER --condition C --lab 485 --age 34 --gender 1
                   --handedness 2 --trials LOG --feedback FILE

FILE holds one line per block: the block's number, a tab, the feedback box's
text as the probe printed it. Prints what it measured; exits non-zero with
the list of faults otherwise. Standard library only.
"""
import argparse
import json
import os
import statistics
import struct
import sys

RECORD_SIZE = 18030
AREAS_AT = 0x241
AREA_TRIALS = [16] * 4 + [24] * 22

# The participant's moments are windows, never points, so that a slow
# screenshot or a slow start of xdotool on a busy machine is no fault. A prompt's
# onset lies between the start of the last screenshot that did not show it and
# the end of the first that did; a key reached X between the start of its
# xdotool and that program's end. The program's first reaction time lies between
# the earliest key and the latest onset and the latest key and the earliest
# onset: a few ms earlier covers the two clocks' reading; later, the key's way
# from X into the program, and the drawing of the prompt after its onset is
# stamped.
RT_EARLY_SLACK, RT_LATE_SLACK = 5, 50
# The time between the wrong key and the correcting one, as the program measured
# it, within the two keys' windows; the slack covers the keys' way from X into
# the program, which may differ between the two.
CORRECTION_SLACK = 40


def area_offset(area):
    return AREAS_AT + sum(7 * (n + 1) * 4 for n in AREA_TRIALS[:area - 1])


def block_areas(condition):
    """The results area (1 to 26) of block positions 1 to 12 of a condition."""
    slow = (1, 2) if condition <= 3 else (3, 4)
    fast = {1: 5, 4: 5, 2: 11, 5: 11, 3: 17, 6: 17}[condition]
    return [slow[0], fast, fast + 1, fast + 2, slow[1], fast + 3, fast + 4, fast + 5,
            23, 24, 25, 26]


def family(area):
    if area >= 23:
        return "recognition"
    if area <= 4:
        return "c" if area <= 2 else "i"
    return "ciu"[(area - 5) // 6]


def expected_trial(area, t):
    """(face in the stream, prompt, correct key) of trial index t of an area."""
    n = AREA_TRIALS[area - 1]
    quarter = t // (n // 4)
    key = quarter % 2
    faces = {
        "c": ["happy_low", "angry_low", None, None],
        "i": ["angry_low", "happy_low", None, None],
        "u": ["neutral_low", "neutral_low", None, None],
        "recognition": ["happy_low", "angry_low", "happy_low", "angry_low"],
    }[family(area)]
    prompt = "press" if family(area) == "recognition" else ("happy", "angry")[key]
    return faces[quarter], prompt, key


class Record:
    def __init__(self, data):
        self.data = data

    def u32(self, offset):
        return struct.unpack_from("<I", self.data, offset)[0]

    def text(self, offset):
        field = self.data[offset:offset + 129]
        return field.split(b"\0", 1)[0].decode("cp1252")

    def arrays(self, area):
        n = AREA_TRIALS[area - 1]
        base = area_offset(area)
        names = ("response", "onset", "firstRt", "correctedRt", "order", "correctKey", "correct")
        return {name: [self.u32(base + (j * (n + 1) + i) * 4) for i in range(n + 1)]
                for j, name in enumerate(names)}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--condition", type=int, required=True)
    parser.add_argument("--lab", required=True)
    parser.add_argument("--age", required=True)
    parser.add_argument("--gender", type=int, required=True)
    parser.add_argument("--handedness", type=int, required=True)
    parser.add_argument("--trials", required=True)
    parser.add_argument("--feedback", required=True)
    args = parser.parse_args()
    faults = []

    def check(ok, what):
        if not ok:
            faults.append(what)
        return ok

    data = open(os.path.join(args.folder, "results.bin"), "rb").read()
    text = open(os.path.join(args.folder, "results.txt"), "rb").read()
    if not check(len(data) == RECORD_SIZE, "results.bin is %d bytes, not %d"
                 % (len(data), RECORD_SIZE)):
        return report(faults)
    record = Record(data)

    # The text: 150 lines, each ended by CR LF, the last one empty.
    check(text.endswith(b"\r\n"), "results.txt does not end with CR LF")
    lines = text.split(b"\r\n")[:-1]
    check(len(lines) == 150, "results.txt has %d lines, not 150" % len(lines))
    check(b"\n" not in text.replace(b"\r\n", b"") and b"\r" not in text.replace(b"\r\n", b""),
          "results.txt has a line break that is not CR LF")
    check(lines[-1] == b"", "the 150th line is not empty")

    # The form answers.
    check(record.u32(0) == args.condition, "condition %d" % record.u32(0))
    check(lines[0] == b"%3d" % args.condition, "line 1 is %r" % lines[0])
    check(record.text(0x10C) == args.lab, "lab number %r" % record.text(0x10C))
    check(lines[1] == args.lab.encode(), "line 2 is %r" % lines[1])
    check(record.text(0x45E9) == args.age, "age %r" % record.text(0x45E9))
    check(lines[147] == args.age.encode(), "line 148 is %r" % lines[147])
    check(record.u32(0x45D9) == args.gender, "gender %d" % record.u32(0x45D9))
    check(record.u32(0x45E1) == args.handedness, "handedness %d" % record.u32(0x45E1))
    check(lines[145] == b"%1d%11d" % (args.gender, record.u32(0x45DD)), "line 146 is %r" % lines[145])
    check(lines[146] == b"%1d%11d" % (args.handedness, record.u32(0x45E5)),
          "line 147 is %r" % lines[146])
    check(record.u32(0x34) == 0 and record.u32(0x38) == 0 and record.u32(0x104) == 0,
          "a reserved field is not 0")
    # The run's context as the system told it: Windows 10 (as the prefix is set up)
    # and the 1280 x 1024 desktop at 96 dpi.
    check(record.u32(0x70) == 148 and record.u32(0x74) == 10,
          "the record stores Windows %d.%d (size %d), not 10"
          % (record.u32(0x74), record.u32(0x78), record.u32(0x70)))
    check(struct.unpack_from("<8i", data, 0x0C) == (128, 128, 1024, 768, 0, 0, 1280, 1024),
          "layout box and client rectangle %s" % (struct.unpack_from("<8i", data, 0x0C),))

    # Every title and introduction answered by its button, after its delay.
    screens = [("title %d" % k, 0x191 + 8 * (k - 1), 100) for k in range(1, 13)]
    screens += [("intro %d" % k, 0x1F1 + 8 * (k - 1), 5000) for k in range(1, 9)]
    screens += [("Intro Demography", 0x231, 5000), ("Goodbye", 0x239, 5000)]
    for name, offset, least in screens:
        answer, time = record.u32(offset), record.u32(offset + 4)
        check(answer == 0, "%s: answer %d, not 0" % (name, answer))
        check(least <= time <= 60000, "%s: %d ms on the screen" % (name, time))
    for name, offset in (("condition", 0x108), ("lab", 0x18D), ("gender", 0x45DD),
                         ("handedness", 0x45E5), ("age", 0x466A)):
        check(0 < record.u32(offset) <= 60000, "%s: %d ms on the screen"
              % (name, record.u32(offset)))
    titles = b"".join(b"%11d" % record.u32(0x195 + 8 * k) for k in range(11))
    check(lines[13] == titles, "line 14 (title times) is %r" % lines[13])

    # The trial blocks.
    trials = [json.loads(line) for line in open(args.trials)]
    feedback = {}
    for line in open(args.feedback, encoding="utf-8"):
        block, _, shown = line.rstrip("\n").partition("\t")
        feedback[int(block)] = shown
    areas = block_areas(args.condition)
    early, late, unbounded, correction_errors, corrections, caught = [], [], 0, [], 0, []
    for area in range(1, 27):
        a = record.arrays(area)
        n = AREA_TRIALS[area - 1]
        first_line = 15 + 5 * (area - 1)
        rows = [(a["onset"], 11), (a["firstRt"], 11), (a["correctedRt"], 11), (a["order"], 3),
                (a["correct"], 1)]
        for i, (values, width) in enumerate(rows):
            row = b"".join(b"%*d" % (width, v) for v in values[:n])
            check(lines[first_line + i] == row, "area %d: line %d of the text is %r, not %r"
                  % (area, first_line + i + 1, lines[first_line + i][:40], row[:40]))
        if area not in areas:
            check(all(v == 0 for values in a.values() for v in values),
                  "area %d, which condition %d does not run, is not all 0" % (area, args.condition))
            continue
        block = areas.index(area) + 1
        fb = block <= 8
        log = [t for t in trials if t["block"] == block]
        check(len(log) == n, "block %d: the participant answered %d trials, not %d"
              % (block, len(log), n))
        check(sorted(a["order"][:n]) == list(range(n)) and a["order"][n] == n,
              "block %d: order %s is not a permutation with its end mark" % (block, a["order"]))
        for name in ("response", "onset", "firstRt", "correctedRt", "correctKey", "correct"):
            check(a[name][n] == 0, "block %d: element %d of %s is not 0" % (block, n, name))
        onsets = [a["onset"][a["order"][p]] for p in range(n)]
        check(all((later - earlier) % 2**32 > 3000 for earlier, later in zip(onsets, onsets[1:])),
              "block %d: onsets less than 3 s apart: %s" % (block, onsets))
        closing = []
        with_face = [t for t in log[:n] if expected_trial(area, a["order"][t["pos"]])[0]]
        caught.append("%d:%d/%d" % (block, sum(1 for t in with_face if t["face"]), len(with_face)))
        for trial in log[:n]:
            p = trial["pos"]
            t = a["order"][p]
            face, prompt, key = expected_trial(area, t)
            where = "block %d, position %d (trial %d)" % (block, p, t)
            check(a["correctKey"][t] == key, "%s: correct key %d, not %d"
                  % (where, a["correctKey"][t], key))
            check(trial["prompt"] == prompt, "%s: the participant saw the prompt %s, not %s"
                  % (where, trial["prompt"], prompt))
            check(trial["face"] in (None, face), "%s: the participant saw %s in the stream, "
                  "the trial has %s" % (where, trial["face"], face))
            keys = trial["keys"]
            first = "dk".index(keys[0]["key"])
            check(a["response"][t] == first, "%s: response %d, the first key was %s"
                  % (where, a["response"][t], keys[0]["key"]))
            check(a["correct"][t] == int(first == key), "%s: correct %d for key %s"
                  % (where, a["correct"][t], keys[0]["key"]))
            if prompt != "press":
                check(a["correct"][t] == int(not trial["wrongFirst"]),
                      "%s: correct %d, the participant meant %s" % (where, a["correct"][t],
                                                                     "wrong" if trial["wrongFirst"] else "right"))
            shortest = keys[0]["k0"] - trial["grabAfter"]
            early.append(a["firstRt"][t] - shortest)
            check(a["firstRt"][t] >= shortest - RT_EARLY_SLACK,
                  "%s: first reaction time %d ms, but the participant's key came %.0f ms "
                  "after it saw the prompt" % (where, a["firstRt"][t], shortest))
            if trial["previousGrabBefore"] is None:
                unbounded += 1
            else:
                longest = keys[0]["k1"] - trial["previousGrabBefore"]
                late.append(a["firstRt"][t] - longest)
                check(a["firstRt"][t] <= longest + RT_LATE_SLACK,
                      "%s: first reaction time %d ms, but the participant's key came %.0f ms "
                      "after its last screenshot without the prompt began"
                      % (where, a["firstRt"][t], longest))
            if len(keys) > 1:
                corrections += 1
                shortest_gap = keys[1]["k0"] - keys[0]["k1"]
                longest_gap = keys[1]["k1"] - keys[0]["k0"]
                gap = a["correctedRt"][t] - a["firstRt"][t]
                correction_errors.append((gap - shortest_gap, gap - longest_gap))
                check(shortest_gap - CORRECTION_SLACK <= gap <= longest_gap + CORRECTION_SLACK,
                      "%s: corrected %d ms after the first key, the participant %.0f to %.0f ms"
                      % (where, gap, shortest_gap, longest_gap))
                closing.append(a["correctedRt"][t])
            else:
                check(a["correctedRt"][t] == 0, "%s: corrected reaction time %d without a "
                      "second key" % (where, a["correctedRt"][t]))
                closing.append(a["firstRt"][t])
            check(fb or len(keys) == 1, "%s: two keys in a block without feedback" % where)
        if len(closing) == n:
            firsts = sum(a["correct"][:n])
            expected = "Korrekt: %d%%\\nGjennomsnittlig responstid: %d millisekunder" % (
                firsts * 100 // n, sum(closing) // n)
            check(feedback.get(block) == expected, "block %d: the feedback read %r, not %r"
                  % (block, feedback.get(block), expected))

    if early:
        print("first reaction times, program minus the participant's key after the first "
              "screenshot with the prompt: min %d, median %d, max %d ms over %d trials "
              "(at least -%d)" % (min(early), statistics.median(early), max(early), len(early),
                                 RT_EARLY_SLACK))
    if late:
        print("first reaction times, program minus the participant's key after the start of "
              "the last screenshot without it: min %d, median %d, max %d ms over %d trials "
              "(at most %d; %d trials without such a screenshot)"
              % (min(late), statistics.median(late), max(late), len(late), RT_LATE_SLACK,
                 unbounded))
    print("masked faces the participant caught in its screenshots, by block: " + " ".join(caught))
    if correction_errors:
        print("corrections: %d; program's time between the keys minus the participant's "
              "shortest: min %d ms, minus its longest: max %d ms (slack %d)"
              % (corrections, min(e[0] for e in correction_errors),
                 max(e[1] for e in correction_errors), CORRECTION_SLACK))
    return report(faults)


def report(faults):
    for fault in faults[:40]:
        print("FAULT: " + fault)
    if len(faults) > 40:
        print("... and %d more" % (len(faults) - 40))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
