#!/bin/sh
# Entering 16,383 distinct words from a word file into an empty dictionary
# and saving it: the whole wordfix run through a pipe, against
# `LC_ALL=C sort -u` of the same words in the same run.
#
#   bench/enter.sh [BUILD_DIR]     (default: build)
#
# Measure an optimised build (the default preset's RelWithDebInfo); an
# unoptimised one spends most of its time scrolling the screen model.
#
# Prints both mean times, the ratio and the whole wordfix run. Needs
# hyperfine and python3.
set -eu

build=${1:-build}
wordfix=$(cd "$build" && pwd)/wordfix
command -v hyperfine >/dev/null || { echo "hyperfine is not installed" >&2; exit 2; }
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

hyperfine --warmup 2 --min-runs 10 --export-json result.json \
  --prepare 'cp empty.dny english.dny; rm -f english.bck' \
  -n wordfix "$wordfix < keys > transcript" \
  -n "sort -u" 'LC_ALL=C sort -u words.lf > sorted.lf' >&2

# The run must have saved every word, in order.
cp empty.dny english.dny
rm -f english.bck
"$wordfix" < keys > transcript
tr -d '\r' < english.dny | cmp -s - sorted.lf || { echo "wordfix saved other words" >&2; exit 1; }

python3 - <<'PY'
import json
r = {x["command"]: x for x in json.load(open("result.json"))["results"]}
fix, sort = r["wordfix"]["mean"], r["sort -u"]["mean"]
print(f"wordfix, 16383 words entered and saved: {fix * 1000:.1f} ms "
      f"(+/- {r['wordfix']['stddev'] * 1000:.1f} ms)")
print(f"LC_ALL=C sort -u of the same words:     {sort * 1000:.1f} ms")
print(f"ratio wordfix / sort -u: {fix / sort:.1f}")
print("goal, the whole run well under one second:", "met" if fix < 0.5 else "NOT met")
PY
