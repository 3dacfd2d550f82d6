#!/usr/bin/env python3
"""Writes a valid dictionary of N distinct words (default 16383) to standard
output: lower-case words of 1 to 16 letters, strictly ascending, CR LF
after each. The words are drawn from a fixed seed, so every run writes the
same file."""

import random
import sys


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 16383
    rng = random.Random(1996)
    letters = "abcdefghijklmnopqrstuvwxyz"
    words = set()
    while len(words) < count:
        # Mostly ordinary lengths, now and then a long one.
        length = min(16, max(1, int(rng.gauss(8, 3))))
        words.add("".join(rng.choice(letters) for _ in range(length)))
    out = sys.stdout.buffer
    out.write(b"".join(w.encode() + b"\r\n" for w in sorted(words)))


if __name__ == "__main__":
    main()
