#!/usr/bin/env python3
"""Writes a replay script of a random pointer walk: it wanders, enters, leaves and jumps
between the picture frames, leaves the window for far coordinates, and loses and regains the
focus. Usage: soakwalk.py FRAMES [SEED]"""
import random
import sys

FRAMES = [(70, 60, 190, 180), (260, 180, 380, 300), (450, 300, 570, 420)]


def main():
    frames = int(sys.argv[1])
    rng = random.Random(int(sys.argv[2]) if len(sys.argv) > 2 else 1)
    out = sys.stdout
    x, y = 320, 240
    n = 0
    while n < frames:
        roll = rng.random()
        if roll < 0.002:
            out.write("inactive\n")
            for _ in range(rng.randint(1, 20)):
                out.write(f"{rng.randint(-100, 700)} {rng.randint(-100, 500)}\n")
            out.write("active\n")
            continue
        if roll < 0.01:
            left, top, right, bottom = rng.choice(FRAMES)
            x, y = rng.randint(left, right - 1), rng.randint(top, bottom - 1)
        elif roll < 0.012:
            x, y = rng.randint(-40000, 40000), rng.randint(-40000, 40000)
        elif roll < 0.02:
            x, y = rng.randint(0, 639), rng.randint(0, 479)
        elif roll < 0.5:
            x += rng.randint(-6, 6)
            y += rng.randint(-6, 6)
        x = max(-40000, min(40000, x))
        y = max(-40000, min(40000, y))
        out.write(f"{x} {y}\n")
        n += 1


if __name__ == "__main__":
    main()
