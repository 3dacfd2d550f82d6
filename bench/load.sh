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

python3 - "$here" "$load" "$check" "$startup" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from timing import measure
t = measure([("wordfix", sys.argv[2], None), ("sort", sys.argv[3], None),
             ("startup", sys.argv[4], None)], runs=30, warmup=5)
w, s, u = t["wordfix"], t["sort"], t["startup"]
print(f"wordfix load with checks: {w * 1000:.2f} ms")
print(f"sort -c -u:               {s * 1000:.2f} ms")
print(f"wordfix start-up alone:   {u * 1000:.2f} ms")
print(f"ratio: {w / s:.2f} x (goal at most 2 x)")
PY
