#!/usr/bin/env python3
"""A scripted participant for one trial block of maskface under Wine.

It watches the 171x256 image area through screenshots of the X display
(ImageMagick's import), tells the frames apart by comparing them with the
stimulus bitmaps the program was built with (--res), and answers each prompt
with real key presses (xdotool): "d" for the happy face, "k" for the angry one; on a "Trykk na!"
prompt the key of the masked face it caught in the stream, if any.

Every trial is appended to --log as one JSON line, with the participant's own
clock (time.monotonic, ms): when the grab that first showed the prompt began
and ended, when the grab before it began, and when each key was sent.

Standard library only.
"""
import argparse
import json
import os
import struct
import subprocess
import sys
import time
import zlib

WIDTH, HEIGHT = 171, 256


def now_ms():
    return time.monotonic() * 1000.0


def load_bmp(path):
    """The pixels of a 24-bit bottom-up BMP as top-down RGB bytes."""
    with open(path, "rb") as f:
        data = f.read()
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height = struct.unpack_from("<ii", data, 18)
    bits = struct.unpack_from("<H", data, 28)[0]
    if (width, abs(height), bits) != (WIDTH, HEIGHT, 24):
        raise SystemExit("%s: not a %dx%d 24-bit bitmap" % (path, WIDTH, HEIGHT))
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(HEIGHT):
        source = HEIGHT - 1 - y if height > 0 else y
        row = data[offset + source * stride: offset + source * stride + width * 3]
        rgb = bytearray(len(row))
        rgb[0::3], rgb[1::3], rgb[2::3] = row[2::3], row[1::3], row[0::3]
        rows.append(bytes(rgb))
    return b"".join(rows)


# The pictures the image area can show, by name, and their resource files.
PICTURES = {
    "blank": "stimulus_1000_blank.bmp",
    "mask1002": "stimulus_1002_noise.bmp",
    "mask1004": "stimulus_1004_noise.bmp",
    "press": "stimulus_2001_press_now.bmp",
    "happy_low": "stimulus_2002_happy_low.bmp",
    "happy": "stimulus_2003_happy_full.bmp",
    "angry_low": "stimulus_2004_angry_low.bmp",
    "angry": "stimulus_2005_angry_full.bmp",
    "neutral_low": "stimulus_2006_neutral_low.bmp",
}
PROMPTS = ("happy", "angry", "press")
STREAM_FACES = {"happy_low": "d", "angry_low": "k", "neutral_low": None}


class Screen:
    def __init__(self, size, image_at):
        self.width, self.height = size
        self.image_x, self.image_y = image_at

    def grab(self):
        """The whole display as RGB bytes, with the times just before and after."""
        before = now_ms()
        frame = subprocess.run(
            ["import", "-window", "root", "-depth", "8", "rgb:-"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=False).stdout
        after = now_ms()
        if len(frame) != self.width * self.height * 3:
            raise SystemExit("participant: screenshot of %d bytes, not %dx%d RGB"
                             % (len(frame), self.width, self.height))
        return frame, before, after

    def crop(self, frame, x, y, w, h):
        stride = self.width * 3
        return b"".join(frame[(y + row) * stride + x * 3:(y + row) * stride + (x + w) * 3]
                        for row in range(h))

    def image_area(self, frame):
        return self.crop(frame, self.image_x, self.image_y, WIDTH, HEIGHT)

    def red_mark(self, frame):
        """Whether a red X is drawn below the image area (where the mark control is)."""
        area = self.crop(frame, self.image_x, self.image_y + HEIGHT, WIDTH, 90)
        red = 0
        for i in range(0, len(area), 3):
            if area[i] > 200 and area[i + 1] < 60 and area[i + 2] < 60:
                red += 1
        return red > 30

    def write_png(self, path, frame):
        raw = b"".join(b"\0" + frame[y * self.width * 3:(y + 1) * self.width * 3]
                       for y in range(self.height))

        def chunk(kind, body):
            return (struct.pack(">I", len(body)) + kind + body
                    + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n")
            f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)))
            f.write(chunk(b"IDAT", zlib.compress(raw, 1)))
            f.write(chunk(b"IEND", b""))
        print("participant: screenshot %s" % path, file=sys.stderr)


def classify(area, pictures):
    """Name of the picture the image area shows: one of the stimulus pictures, "cross"
    (the blank with a black + on it), "grey" (the light grey fill) or "other"."""
    for name, picture in pictures.items():
        if area == picture:
            return name
    # Nearly equal counts too, in case a few pixels differ (sampled, for speed).
    step = 7
    sample = area[::step]
    for name, picture in pictures.items():
        differing = sum(1 for a, b in zip(sample, picture[::step]) if abs(a - b) > 8)
        if differing < len(sample) // 100:
            if name == "blank":
                break
            return name
    if all(b == 192 for b in sample):
        return "grey"
    # The cross is black text, smoothed at its edges: darker pixels on a small part of white.
    blank_differing = [a for a in area if a != 255]
    if blank_differing and len(blank_differing) < len(area) // 10 and \
            min(blank_differing) < 64:
        return "cross"
    return "other"


def press(key):
    before = now_ms()
    subprocess.run(["xdotool", "key", "--delay", "0", key], check=True)
    return {"key": key, "k0": before, "k1": now_ms()}


def wait_for(screen, pictures, done, timeout_ms, what):
    deadline = now_ms() + timeout_ms
    while True:
        frame, before, after = screen.grab()
        if done(frame):
            return frame, before, after
        if after > deadline:
            raise SystemExit("participant: %s did not come within %d ms (the image area shows %s)"
                             % (what, timeout_ms, classify(screen.image_area(frame), pictures)))


def run_trial(args, screen, pictures, pos, shots, pending_shots):
    """One trial: waits for the prompt, answers it, waits until it is gone."""
    seen_face = None
    kinds_seen = []
    previous_before = None
    deadline = now_ms() + args.trial_timeout * 1000
    while True:
        frame, before, after = screen.grab()
        kind = classify(screen.image_area(frame), pictures)
        if not kinds_seen or kinds_seen[-1] != kind:
            kinds_seen.append(kind)
        if kind in STREAM_FACES:
            seen_face = kind
        for shot in ("cross", "mask"):
            if shot in shots and (kind == shot or kind.startswith(shot)):
                pending_shots.append((shots.pop(shot), frame))
        if kind in PROMPTS:
            break
        previous_before = before
        if after > deadline:
            raise SystemExit("participant: no prompt in trial %d within %d s (the image area "
                             "shows %s; seen %s)" % (pos, args.trial_timeout, kind, kinds_seen))
    if "prompt" in shots:
        pending_shots.append((shots.pop("prompt"), frame))

    if kind == "happy":
        right = "d"
    elif kind == "angry":
        right = "k"
    else:
        right = STREAM_FACES.get(seen_face) or ("d" if pos % 3 else "k")
    wrong_first = pos in args.wrong
    rt = args.rt[pos % len(args.rt)]
    delay = rt - (now_ms() - after)
    if delay > 0:
        time.sleep(delay / 1000.0)
    keys = [press(("k" if right == "d" else "d") if wrong_first else right)]
    mark_seen = None
    if wrong_first and args.feedback:
        # The prompt stays and the red X shows until the right key comes.
        frame, _, _ = wait_for(screen, pictures, screen.red_mark, 2000, "the red X")
        mark_seen = classify(screen.image_area(frame), pictures)
        if mark_seen != kind:
            raise SystemExit("participant: after a wrong key the image area shows %s, not the "
                             "prompt %s" % (mark_seen, kind))
        if "mark" in shots:
            pending_shots.append((shots.pop("mark"), frame))
        delay = args.correction - (now_ms() - keys[0]["k0"])
        if delay > 0:
            time.sleep(delay / 1000.0)
        keys.append(press(right))
    # The closing key puts the blank back at once.
    wait_for(screen, pictures,
             lambda f: classify(screen.image_area(f), pictures) not in PROMPTS,
             2000, "the end of trial %d (the prompt stayed after the key)" % pos)
    return {
        "block": args.block, "pos": pos, "prompt": kind, "face": seen_face, "right": right,
        "wrongFirst": wrong_first, "plannedRt": rt, "keys": keys,
        "grabBefore": before, "grabAfter": after, "previousGrabBefore": previous_before,
        "seen": kinds_seen,
    }


def positions(text):
    return {int(p) for p in text.split(",") if p != ""}


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--trials", type=int, required=True)
    parser.add_argument("--block", type=int, default=1)
    parser.add_argument("--feedback", type=int, default=1,
                        help="1: a wrong key shows the X and is corrected")
    parser.add_argument("--wrong", type=positions, default=set(),
                        help="trial positions (0-based) whose first key is the wrong one")
    parser.add_argument("--rt", type=lambda t: [int(v) for v in t.split(",")], default=[400],
                        help="reaction times in ms, by position, repeated")
    parser.add_argument("--correction", type=int, default=500,
                        help="ms from the wrong key to the correcting one")
    parser.add_argument("--image-at", required=True, help="X,Y of the image area on the screen")
    parser.add_argument("--screen", default="1280x1024")
    parser.add_argument("--res", required=True, help="folder of the stimulus bitmaps")
    parser.add_argument("--log", required=True)
    parser.add_argument("--shots", default="",
                        help="PREFIX: save PREFIX-cross.png, -mask, -prompt and -mark")
    parser.add_argument("--trial-timeout", type=float, default=10.0)
    args = parser.parse_args()

    width, height = (int(v) for v in args.screen.split("x"))
    x, y = (int(v) for v in args.image_at.split(","))
    screen = Screen((width, height), (x, y))
    pictures = {name: load_bmp(os.path.join(args.res, file)) for name, file in PICTURES.items()}
    shots = {}
    if args.shots:
        shots = {kind: "%s-%s.png" % (args.shots, kind)
                 for kind in ("cross", "mask", "prompt", "mark")}
    for pos in range(args.trials):
        pending = []
        trial = run_trial(args, screen, pictures, pos, shots, pending)
        with open(args.log, "a") as log:
            log.write(json.dumps(trial) + "\n")
        for path, frame in pending:
            screen.write_png(path, frame)
    missing = [kind for kind in shots if kind != "mark" or (args.wrong and args.feedback)]
    if missing:
        raise SystemExit("participant: never saw %s" % ", ".join(missing))


if __name__ == "__main__":
    main()
