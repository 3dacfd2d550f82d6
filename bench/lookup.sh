#!/bin/sh
# Names in a big directory: 100,000 files whose names share a stem
# (english-words-000001.txt ...), so that their aliases collide. Times the
# whole wordfix process for a name that is not there (reported, then the
# dialogue aborted) and for a first save with backup of a dictionary typed
# by its alias, against `LC_ALL=C ls` of the same directory (one pass over
# it plus sorting) in the same run. Prints the times and the ratios.
#
# Usage: bench/lookup.sh [build directory] [number of files]
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-${WORDKIT_BUILD:-$here/../build}}
count=${2:-100000}
wordfix=$(cd "$build" && pwd)/wordfix
[ -x "$wordfix" ] || { echo "no wordfix in $build" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
mkdir "$work/dir"
python3 - "$work/dir" "$count" <<'PY'
import os, sys
for n in range(int(sys.argv[2])):
    open(os.path.join(sys.argv[1], f"english-words-{n:06d}.txt"), "wb").close()
PY
printf 'cat\r\n' > "$work/dir/english-words.dny"
# A missing name, then Ctrl-C and TAB to abort.
printf 'missing.dny\n\003\t' > "$work/missing.keys"
# The dictionary by its alias, no check, one word, save, no second cycle.
printf 'englis~1.dny\n\n\n\ndog\n/end\n\n\n\n' > "$work/save.keys"
reset="printf 'cat\\r\\n' > '$work/dir/english-words.dny'; rm -f '$work/dir/english-words.bck'"

# Each run must do what it is timed for.
cd "$work/dir"
"$wordfix" < ../missing.keys > ../out.txt 2>&1
grep -q 'missing.dny NOT FOUND' ../out.txt || { cat ../out.txt >&2; exit 1; }
"$wordfix" < ../save.keys > ../out.txt 2>&1
grep -q 'CONTAINS 2 WORDS' ../out.txt && [ -f english-words.bck ] || { cat ../out.txt >&2; exit 1; }

python3 - "$here" "$count" "'$wordfix' < ../missing.keys > /dev/null" \
  "'$wordfix' < ../save.keys > /dev/null" "$reset" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from timing import measure
count, missing, save, reset = sys.argv[2:]
t = measure([("ls", "LC_ALL=C ls > /dev/null", None),
             ("missing", missing, None),
             ("save", save, reset)], runs=10, warmup=2)
print(f"{count} files sharing a stem")
print(f"LC_ALL=C ls:             {t['ls'] * 1000:8.1f} ms")
print(f"missing name reported:   {t['missing'] * 1000:8.1f} ms  ({t['missing'] / t['ls']:.2f} x ls,"
      " goal at most 1.2 x)")
print(f"first save with backup:  {t['save'] * 1000:8.1f} ms  ({t['save'] / t['ls']:.2f} x ls,"
      " goal at most 1.5 x)")
PY
