#!/usr/bin/env python3
"""Writes two valid dictionaries for the merge benchmark: N words each
(default 3,000,000), lower-case words of 1 to 16 letters, strictly
ascending, CR LF after each. Half the words of each also stand in the
other, so the merge meets equal words as well as new ones. The words come
from a fixed seed, so every run writes the same files.

Usage: make_merge_pair.py FIRST SECOND [N]"""

import os
import random
import subprocess
import sys


def distinct_words(rng, count):
    letters = bytes(ord("a") + i % 26 for i in range(256))
    # Mostly ordinary lengths, now and then a long one.
    lengths = range(1, 17)
    weights = [1, 2, 4, 8, 12, 14, 14, 13, 11, 9, 7, 5, 4, 3, 2, 2]
    words = set()
    while len(words) < count:
        need = count - len(words)
        sizes = rng.choices(lengths, weights, k=need)
        text = rng.randbytes(sum(sizes)).translate(letters)
        at = 0
        for size in sizes:
            words.add(text[at:at + size])
            at += size
    # A set's order changes from one run of Python to the next; sorted and
    # then shuffled from the seed, the words come in the same order always.
    words = sorted(words)
    rng.shuffle(words)
    return words


def main():
    first, second = sys.argv[1], sys.argv[2]
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 3_000_000
    rng = random.Random(1991)
    pool = distinct_words(rng, count * 3 // 2)
    both, only_first, only_second = pool[0::3], pool[1::3], pool[2::3]
    # The byte order of sort is the word order, also with the CR kept on
    # each line: it sorts before every letter, as the end of a word does.
    env = dict(os.environ, LC_ALL="C")
    for name, words in ((first, both + only_first), (second, both + only_second)):
        subprocess.run(["sort", "-o", name], input=b"\r\n".join(words[:count]) + b"\r\n",
                       env=env, check=True)


if __name__ == "__main__":
    main()
