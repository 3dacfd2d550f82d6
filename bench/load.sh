#!/bin/sh
# Loading with checks a dictionary of 16,383 words: the whole wordfix
# process, driven through a pipe, against `LC_ALL=C sort -c -u` of the same
# file in the same run. Prints both times and their ratio (goal: at most 2).
#
# Usage: bench/load.sh [build directory]   (default: $WORDKIT_BUILD or build)
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-${WORDKIT_BUILD:-$here/../build}}
wordfix=$(cd "$build" && pwd)/wordfix
[ -x "$wordfix" ] || { echo "no wordfix in $build" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
python3 "$here/make_dictionary.py" 16383 > "$work/bench.dny"
# The name, Y to check it, then no new words, no deletions, no second cycle.
printf 'bench.dny\ny\nn\nn\nn\n' > "$work/keys"

# The run must really load and check every word, and end normally.
cd "$work"
if ! "$wordfix" < keys > out.txt 2>&1; then
  echo "wordfix failed:" >&2; cat out.txt >&2; exit 1
fi
grep -q "NO FATAL ERRORS IN DICTIONARY, LOADED 16383 WORDS" out.txt || {
  echo "wordfix did not load the dictionary:" >&2; cat out.txt >&2; exit 1; }
LC_ALL=C sort -c -u bench.dny

load="'$wordfix' < keys > /dev/null"
check="LC_ALL=C sort -c -u bench.dny"
# The start-up alone (the help screen), to tell the load from the rest.
startup="'$wordfix' '?' > /dev/null"

if command -v hyperfine > /dev/null; then
  hyperfine --warmup 5 --min-runs 30 --export-json times.json -n wordfix "$load" \
    -n sort "$check" -n startup "$startup" > /dev/null
  python3 - times.json <<'PY'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
w, s, u = results["wordfix"], results["sort"], results["startup"]
print(f"wordfix load with checks: {w['mean'] * 1000:.2f} ms +- {w['stddev'] * 1000:.2f}")
print(f"sort -c -u:               {s['mean'] * 1000:.2f} ms +- {s['stddev'] * 1000:.2f}")
print(f"wordfix start-up alone:   {u['mean'] * 1000:.2f} ms +- {u['stddev'] * 1000:.2f}")
print(f"ratio: {w['mean'] / s['mean']:.2f} x (goal at most 2 x)")
PY
else
  # Without hyperfine: the mean of 30 runs of each, through the same shell.
  python3 - "$load" "$check" "$startup" <<'PY'
import subprocess, sys, time
def mean(cmd, runs=30):
    for _ in range(5):
        subprocess.run(cmd, shell=True, check=True)
    start = time.perf_counter()
    for _ in range(runs):
        subprocess.run(cmd, shell=True, check=True)
    return (time.perf_counter() - start) / runs
w, s, u = mean(sys.argv[1]), mean(sys.argv[2]), mean(sys.argv[3])
print(f"wordfix load with checks: {w * 1000:.2f} ms")
print(f"sort -c -u:               {s * 1000:.2f} ms")
print(f"wordfix start-up alone:   {u * 1000:.2f} ms")
print(f"ratio: {w / s:.2f} x (goal at most 2 x)")
PY
fi
