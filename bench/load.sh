#!/bin/sh
# Loading a dictionary of 16,383 words, with checks and without: the whole
# wordfix process, driven through a pipe, against `LC_ALL=C sort -c -u` of
# the same file in the same run. Prints the times and the ratios (goal for
# the load with checks: at most 1.25 x).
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
# The same without checks.
printf 'bench.dny\nn\nn\nn\nn\n' > "$work/plain.keys"

# The run must really load and check every word, and end normally.
cd "$work"
if ! "$wordfix" < keys > out.txt 2>&1; then
  echo "wordfix failed:" >&2; cat out.txt >&2; exit 1
fi
grep -q "NO FATAL ERRORS IN DICTIONARY, LOADED 16383 WORDS" out.txt || {
  echo "wordfix did not load the dictionary:" >&2; cat out.txt >&2; exit 1; }
"$wordfix" < plain.keys > out.txt 2>&1
grep -q "^LOADED 16383 WORDS" out.txt || {
  echo "wordfix did not load the dictionary:" >&2; cat out.txt >&2; exit 1; }
LC_ALL=C sort -c -u bench.dny

load="'$wordfix' < keys > /dev/null"
plain="'$wordfix' < plain.keys > /dev/null"
check="LC_ALL=C sort -c -u bench.dny"
# The start-up alone (the help screen), to tell the load from the rest.
startup="'$wordfix' '?' > /dev/null"

# The runs are interleaved, round after round, so that a machine whose speed
# drifts slows them all alike, and the medians compared. Each run goes
# through the shell; the shell's own start, timed in the same rounds, is
# taken off every median.
python3 - "$here" "$load" "$check" "$startup" "$plain" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from timing import interleaved, median
load, check, startup, plain = sys.argv[2:]
times = interleaved({"wordfix": load, "plain": plain, "sort": check, "startup": startup,
                     "shell": ":"}, rounds=101)
medians = {name: median(t[1:]) for name, t in times.items()}
shell = medians.pop("shell")
w, p, s, u = (medians[name] - shell for name in ("wordfix", "plain", "sort", "startup"))
print(f"wordfix load with checks:    {w * 1000:.2f} ms")
print(f"wordfix load without checks: {p * 1000:.2f} ms")
print(f"sort -c -u:                  {s * 1000:.2f} ms")
print(f"wordfix start-up alone:      {u * 1000:.2f} ms")
print(f"ratio with checks:    {w / s:.2f} x (goal at most 1.25 x)")
print(f"ratio without checks: {p / s:.2f} x")
PY
