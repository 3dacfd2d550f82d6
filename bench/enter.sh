#!/bin/sh
# Entering 16,383 distinct words from a word file into an empty dictionary
# and saving it: the whole wordfix run through a pipe, against
# `LC_ALL=C sort -u` of the same words in the same run. Three orders of the
# word file: reverse (every word goes in front of all the others, the
# worst case of a table that moves its words to make room; goal: at most
# 3 x sort -u), forward (every word goes behind all the others) and
# random.
#
#   bench/enter.sh [BUILD_DIR]     (default: build)
#
# Measure an optimised build (the default preset's Release -O2); an
# unoptimised one spends most of its time scrolling the screen model.
#
# Prints both median times and their ratio for each order.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-${WORDKIT_BUILD:-$here/../build}}
wordfix=$(cd "$build" && pwd)/wordfix
[ -x "$wordfix" ] || { echo "no wordfix in $build" >&2; exit 2; }

work=$(mktemp -d /tmp/wk-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"

# 16,383 distinct words of 3 to 16 letters, CR LF ends, in the three
# orders; the same words with LF ends for sort.
python3 - <<'PY'
import random
random.seed(16383)
words = set()
while len(words) < 16383:
    n = random.randint(3, 16)
    words.add("".join(random.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(n)))
words = list(words)
random.shuffle(words)
orders = {"random": words, "forward": sorted(words), "reverse": sorted(words, reverse=True)}
for name, order in orders.items():
    with open(name + ".txt", "wb") as f:
        f.write("".join(w + "\r\n" for w in order).encode())
    with open(name + ".lf", "wb") as f:
        f.write("".join(w + "\n" for w in order).encode())
PY
: > empty.dny
reset="cp empty.dny english.dny; rm -f english.bck"

for order in reverse forward random; do
  # The dictionary, no check, enter from the file, no deletion, save, no
  # again.
  printf 'english.dny\n\n\nn\n%s.txt\n\n\n\n' "$order" > "$order.keys"
  # The run must have saved every word, in order.
  LC_ALL=C sort -u "$order.lf" > sorted.lf
  sh -c "$reset"
  "$wordfix" < "$order.keys" > transcript
  tr -d '\r' < english.dny | cmp -s - sorted.lf ||
    { echo "wordfix saved other words ($order)" >&2; exit 1; }
done

# For each order the runs are interleaved, round after round, with the
# reset before each wordfix run untimed, and the medians compared. Each run
# goes through the shell; the shell's own start, timed in the same rounds,
# is taken off both medians.
python3 - "$here" "$wordfix" "$reset" <<'PY'
import subprocess, sys
sys.path.insert(0, sys.argv[1])
from timing import median, run_once
wordfix, reset = sys.argv[2], sys.argv[3]
goals = {"reverse": 3.0}
for order in ("reverse", "forward", "random"):
    commands = {"wordfix": f"'{wordfix}' < {order}.keys > transcript",
                "sort": f"LC_ALL=C sort -u {order}.lf > sorted.lf", "shell": ":"}
    times = {name: [] for name in commands}
    for _ in range(16):
        subprocess.run(reset, shell=True, check=True)
        for name, command in commands.items():
            times[name].append(run_once(command))
    # The first round warms the caches.
    shell = median(times["shell"][1:])
    fix, sort = (median(times[name][1:]) - shell for name in ("wordfix", "sort"))
    goal = f" (goal at most {goals[order]:.0f} x)" if order in goals else ""
    print(f"{order + ' order:':15} wordfix {fix * 1000:6.1f} ms, sort -u {sort * 1000:5.1f} ms,"
          f" ratio {fix / sort:4.1f} x{goal}")
PY
