#!/bin/sh
# Merging two dictionaries of 3 million words each: the whole wordjoin
# process, driven through a pipe, against `LC_ALL=C sort -m -u` and `cat`
# of the same two files in the same run, each writing its result to a file
# beside them. Prints the times and the ratios (goals: at most 0.4 x sort,
# at most 3 x cat), then the peak memory of a merge of 1 MB and of 60 MB of
# input (goal: the same).
#
# Usage: bench/merge.sh [build directory] [words]
#        (default: $WORDKIT_BUILD or build; 3000000 words in each file)
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-${WORDKIT_BUILD:-$here/../build}}
count=${2:-3000000}
wordjoin=$(cd "$build" && pwd)/wordjoin
[ -x "$wordjoin" ] || { echo "no wordjoin in $build" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
cd "$work"
echo "making two dictionaries of $count words each..."
python3 "$here/make_merge_pair.py" first.dny second.dny "$count"
# 1 MB of input in all.
python3 "$here/make_merge_pair.py" small1.dny small2.dny 50000
ls -l first.dny second.dny small1.dny small2.dny | awk '{print "  " $5 " bytes  " $9}'

# The three names, no echo, no second cycle. merged.dny is removed before
# every run, so no OVERWRITE question comes.
printf 'first.dny\rsecond.dny\rmerged.dny\rn\rn\r' > keys
printf 'small1.dny\rsmall2.dny\rmerged.dny\rn\rn\r' > small-keys

# The run must really merge, and give what sort gives.
rm -f merged.dny
cat keys | "$wordjoin" > transcript.txt 2>&1 || {
  echo "wordjoin failed:" >&2; cat transcript.txt >&2; exit 1; }
LC_ALL=C sort -m -u first.dny second.dny > sorted.dny
cmp merged.dny sorted.dny || { echo "wordjoin and sort differ" >&2; exit 1; }
grep "^CONTAINS" transcript.txt

join="cat keys | '$wordjoin' > /dev/null"
sort="LC_ALL=C sort -m -u first.dny second.dny > sorted.dny"
cat="cat first.dny second.dny > both.dny"

if command -v hyperfine > /dev/null; then
  hyperfine --warmup 2 --min-runs 10 --export-json times.json \
    --prepare 'rm -f merged.dny' --prepare true --prepare true \
    -n wordjoin "$join" -n sort "$sort" -n cat "$cat" > /dev/null
  python3 - times.json <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
w, s, c = results["wordjoin"], results["sort"], results["cat"]
for name, r in (("wordjoin", w), ("sort -m -u", s), ("cat", c)):
    print(f"{name + ':':12} {r['mean'] * 1000:8.1f} ms +- {r['stddev'] * 1000:.1f}")
print(f"wordjoin / sort: {w['mean'] / s['mean']:.2f} x (goal at most 0.4 x)")
print(f"wordjoin / cat:  {w['mean'] / c['mean']:.2f} x (goal at most 3 x)")
PY
else
  # Without hyperfine: the mean of 10 runs of each, through the same shell.
  python3 - "$join" "$sort" "$cat" <<'PY'
import os, subprocess, sys, time
def mean(cmd, runs=10):
    total = 0
    for i in range(runs + 2):
        if os.path.exists("merged.dny"):
            os.unlink("merged.dny")
        start = time.perf_counter()
        subprocess.run(cmd, shell=True, check=True)
        if i >= 2:
            total += time.perf_counter() - start
    return total / runs
w, s, c = (mean(cmd) for cmd in sys.argv[1:])
print(f"wordjoin:   {w * 1000:8.1f} ms")
print(f"sort -m -u: {s * 1000:8.1f} ms")
print(f"cat:        {c * 1000:8.1f} ms")
print(f"wordjoin / sort: {w / s:.2f} x (goal at most 0.4 x)")
print(f"wordjoin / cat:  {w / c:.2f} x (goal at most 3 x)")
PY
fi

# Peak memory: the merge holds three buffers and three lines, whatever the
# size of the inputs.
peak() {
  rm -f merged.dny
  cat "$1" | /usr/bin/time -f '%M' -o peak.txt "$wordjoin" > /dev/null
  cat peak.txt
}
if [ -x /usr/bin/time ]; then
  small=$(peak small-keys)
  large=$(peak keys)
  total=$(( ($(wc -c < first.dny) + $(wc -c < second.dny)) / 1000000 ))
  echo "peak memory: ${small} KB for 1 MB of input, ${large} KB for ${total} MB (goal: the same)"
else
  echo "no /usr/bin/time: peak memory not measured"
fi
