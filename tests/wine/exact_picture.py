#!/usr/bin/env python3
"""Waits until the screen shows one of the stimulus pictures pixel for pixel.

  exact_picture.py --res DIR --at X,Y --pictures happy,angry --timeout SECS --shot PNG

Takes screenshots of the X display until its 171x256 area at X,Y equals one of
the named pictures (the names of participant.py) byte for byte, then prints
that name, saves the screenshot to PNG and exits 0. After SECS it saves the
last screenshot, prints how many pixels differ from the nearest picture and
exits 1. Standard library only.
"""
import argparse
import os
import sys
import time

from participant import PICTURES, Screen, load_bmp


def differing_pixels(area, picture):
    return sum(1 for i in range(0, len(area), 3) if area[i:i + 3] != picture[i:i + 3])


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--res", required=True)
    parser.add_argument("--at", required=True)
    parser.add_argument("--pictures", required=True)
    parser.add_argument("--timeout", type=float, default=20)
    parser.add_argument("--shot", required=True)
    parser.add_argument("--screen", default="1280,1024")
    args = parser.parse_args()
    pictures = {name: load_bmp(os.path.join(args.res, PICTURES[name]))
                for name in args.pictures.split(",")}
    screen = Screen(tuple(map(int, args.screen.split(","))), tuple(map(int, args.at.split(","))))
    deadline = time.monotonic() + args.timeout
    while True:
        frame, _, _ = screen.grab()
        area = screen.image_area(frame)
        for name, picture in pictures.items():
            if area == picture:
                screen.write_png(args.shot, frame)
                print(name)
                return 0
        if time.monotonic() > deadline:
            screen.write_png(args.shot, frame)
            nearest = min((differing_pixels(area, p), n) for n, p in pictures.items())
            print("%d of %d pixels differ from the %s picture"
                  % (nearest[0], len(area) // 3, nearest[1]))
            return 1
        time.sleep(0.1)


if __name__ == "__main__":
    sys.exit(main())
