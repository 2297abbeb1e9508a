#!/usr/bin/env python3
"""Figures of the frame schedule from traces of maskface-bench.

Each trace line is one step of one trial: block trial step delay fired started
armed drawn onsetMs onsetAt, times in performance-counter counts (the frequency
is on the '#' lines). A step's achieved duration runs from the end of its
drawing to the end of the next step's drawing; the next event was due at
armed + delay (armed: when the event was set, after the drawing was flushed).
Traces with nine columns have no armed column: there armed is drawn. A step
whose armed time is 0 was not measured for the timer and is left out there.

Usage: analyse_trace.py LABEL=TRACE [LABEL=TRACE ...]
Prints, per trace, for every kind of step: the signed mean and the median, p95,
p99 and maximum of |achieved - nominal| in ms; the stream from the "+" to the
prompt against 1600 ms; and where each step's lateness goes (timer, message,
drawing). Percentiles are nearest-rank, as in the timing check.
"""
import math
import sys

KINDS = ["cross", "blank", "mask", "face", "last mask"]


def kind_of(step):
    if step == 0:
        return "cross"
    if step == 1:
        return "blank"
    if step < 22:
        return "mask" if step % 2 == 0 else "face"
    return "last mask" if step == 22 else "prompt"


def read_trace(path):
    freq = None
    rows = []
    with open(path) as f:
        for line in f:
            if line.startswith("#"):
                freq = int(line.split()[-1])
                continue
            fields = [int(x) for x in line.split()]
            if len(fields) == 9:
                fields.insert(6, fields[6])
            if len(fields) == 10:
                # kept as: block trial step delay fired started drawn onsetMs onsetAt armed
                rows.append(fields[:6] + fields[7:] + [fields[6]])
    if freq is None:
        raise SystemExit(f"{path}: no counter frequency")
    return freq, rows


def spread(values):
    a = sorted(abs(v) for v in values)
    n = len(a)
    if n == 0:
        return None

    def pct(p):
        return a[max(0, math.ceil(p * n / 100) - 1)]

    return {"n": n, "mean": sum(values) / n, "median": pct(50), "p95": pct(95),
            "p99": pct(99), "max": a[-1]}


def analyse(freq, rows):
    ms = 1000.0 / freq
    groups = {}
    timer, message, drawing, stream, onset = [], [], [], [], []
    unarmed = 0
    for cur, nxt in zip(rows, rows[1:]):
        block, trial, step, delay, fired, started, drawn = cur[:7]
        if delay == 0 or nxt[0] != block or nxt[1] != trial or nxt[2] != step + 1:
            continue
        groups.setdefault((kind_of(step), delay), []).append((nxt[6] - drawn) * ms - delay)
        # Without its arming time a step has no due time to measure the timer against.
        if cur[9] == 0:
            unarmed += 1
        else:
            timer.append((nxt[4] - cur[9]) * ms - delay)
        message.append((nxt[5] - nxt[4]) * ms)
        drawing.append((nxt[6] - nxt[5]) * ms)
    for i, r in enumerate(rows):
        if r[2] == 0 and i + 23 < len(rows):
            p = rows[i + 23]
            if p[2] == 23 and p[0] == r[0] and p[1] == r[1]:
                stream.append((p[6] - r[6]) * ms - 1600)
        if r[2] == 23:
            onset.append((r[6] - r[8]) * ms)
    # What arming each event against the trial's start (a catch-up) would give,
    # estimated from the same latencies: step c would end L(c) after its due time,
    # L(c) being the latency measured for it here (L(0) = 0, the anchor), so a
    # step would be off by L(c + 1) - L(c) and the stream by L(23).
    catch = {}
    catch_stream = []
    for i, r in enumerate(rows):
        if r[2] != 0 or i + 23 >= len(rows):
            continue
        trial = rows[i:i + 24]
        if any(t[0] != r[0] or t[1] != r[1] or t[2] != c for c, t in enumerate(trial)):
            continue
        if any(t[9] == 0 for t in trial[:23]):
            continue
        late = [0.0] + [(trial[c][6] - trial[c - 1][9]) * ms - trial[c - 1][3]
                        for c in range(1, 24)]
        for c in range(23):
            key = (kind_of(c), trial[c][3])
            catch.setdefault(key, []).append(late[c + 1] - late[c])
        catch_stream.append(late[23])
    ordered = sorted(groups, key=lambda k: (KINDS.index(k[0]), k[1]))
    return {
        "steps": [(f"{k} {d} ms", spread(groups[(k, d)])) for k, d in ordered],
        "stream": spread(stream),
        "parts": [("timer after due", spread(timer)), ("message to draw", spread(message)),
                  ("drawing", spread(drawing)), ("onset to flushed", spread(onset))],
        "trials": len(stream),
        "unarmed": unarmed,
        "catch_up": [(f"{k} {d} ms", spread(catch[(k, d)])) for k, d in ordered if (k, d) in catch]
        + [("stream 1600 ms", spread(catch_stream))],
    }


def line(label, s, verdict=""):
    if s is None:
        return f"  {label:<22} (none)"
    return (f"  {label:<22} {s['n']:6d} {s['mean']:+8.3f} {s['median']:8.3f} {s['p95']:8.3f}"
            f" {s['p99']:8.3f} {s['max']:8.3f}  {verdict}")


def report(label, path, goal_p99):
    freq, rows = read_trace(path)
    a = analyse(freq, rows)
    out = [f"{label}: {a['trials']} trials, {len(rows)} steps ({path})",
           f"  {'step':<22} {'count':>6} {'mean':>8} {'median':>8} {'p95':>8} {'p99':>8}"
           f" {'max':>8}   (ms; mean signed, the rest |achieved - nominal|)"]
    for name, s in a["steps"]:
        ok = s is not None and s["p99"] <= goal_p99
        out.append(line(name, s, f"p99 {'<=' if ok else '>'} {goal_p99:g} ms"))
    s = a["stream"]
    ok = s is not None and s["p99"] <= 2
    out.append(line("stream 1600 ms", s, f"p99 {'<=' if ok else '>'} 2 ms"))
    out.append("  where a step's lateness goes (ms after due / after the callback / in drawing):")
    for name, s in a["parts"]:
        out.append(line(name, s))
    if a["unarmed"]:
        out.append(f"  {a['unarmed']} steps have no arming time: left out of the timer and"
                   " catch-up figures")
    out.append("  estimated with a catch-up (each event armed against the trial's start):")
    for name, s in a["catch_up"]:
        out.append(line(name, s))
    return "\n".join(out)


def main(argv):
    if len(argv) < 2:
        raise SystemExit(__doc__)
    for arg in argv[1:]:
        label, _, path = arg.partition("=")
        goal = 2.0 if "loaded" in label else 1.0
        print(report(label, path, goal))
        print()


if __name__ == "__main__":
    main(sys.argv)
