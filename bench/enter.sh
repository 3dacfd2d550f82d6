#!/bin/sh
# Entering 16,383 distinct words from a word file into an empty dictionary
# and saving it: the whole wordfix run through a pipe, against
# `LC_ALL=C sort -u` of the same words in the same run.
#
#   bench/enter.sh [BUILD_DIR]     (default: build)
#
# Measure an optimised build (the default preset's Release -O2); an
# unoptimised one spends most of its time scrolling the screen model.
#
# Prints both mean times, the ratio and the whole wordfix run. Uses
# hyperfine when it is installed, a plain timing loop otherwise.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-${WORDKIT_BUILD:-$here/../build}}
wordfix=$(cd "$build" && pwd)/wordfix
[ -x "$wordfix" ] || { echo "no wordfix in $build" >&2; exit 2; }

work=$(mktemp -d /tmp/wk-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"

# 16,383 distinct words of 3 to 16 letters in random order, CR LF ends.
python3 - <<'PY'
import random
random.seed(16383)
words = set()
while len(words) < 16383:
    n = random.randint(3, 16)
    words.add("".join(random.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(n)))
words = list(words)
random.shuffle(words)
with open("words.txt", "wb") as f:
    f.write("".join(w + "\r\n" for w in words).encode())
with open("words.lf", "wb") as f:
    f.write("".join(w + "\n" for w in words).encode())
PY
: > empty.dny
# The dictionary, no check, enter from the file, no deletion, save, no again.
printf 'english.dny\n\n\nn\nwords.txt\n\n\n\n' > keys

# The run must have saved every word, in order.
LC_ALL=C sort -u words.lf > sorted.lf
cp empty.dny english.dny
rm -f english.bck
"$wordfix" < keys > transcript
tr -d '\r' < english.dny | cmp -s - sorted.lf || { echo "wordfix saved other words" >&2; exit 1; }

python3 - "$here" "'$wordfix' < keys > transcript" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from timing import measure
t = measure([("wordfix", sys.argv[2], "cp empty.dny english.dny; rm -f english.bck"),
             ("sort", "LC_ALL=C sort -u words.lf > sorted.lf", None)], runs=10, warmup=2)
fix, sort = t["wordfix"], t["sort"]
print(f"wordfix, 16383 words entered and saved: {fix * 1000:.1f} ms")
print(f"LC_ALL=C sort -u of the same words:     {sort * 1000:.1f} ms")
print(f"ratio wordfix / sort -u: {fix / sort:.1f}")
print("goal, the whole run well under one second:", "met" if fix < 0.5 else "NOT met")
PY
