#!/bin/sh
# Start-up beside a big directory: wordfix in a subdirectory of a directory
# of 100,000 entries against the same in a subdirectory of a small one, in
# the same rounds. Times a whole session (lookup.sh's: a dictionary typed by
# its alias, one word, saved with backup) and `wordfix --version` in each,
# and `sort --version`. Prints the medians and the ratios (goals: the
# session at most 1.3 x, --version at most 1.05 x the same under the small
# directory and at most 1.15 x sort --version).
#
# Usage: bench/parent.sh [build directory] [number of entries]
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-${WORDKIT_BUILD:-$here/../build}}
count=${2:-100000}
wordfix=$(cd "$build" && pwd)/wordfix
[ -x "$wordfix" ] || { echo "no wordfix in $build" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
mkdir -p "$work/big/sub" "$work/small/sub"
python3 - "$work/big" "$count" <<'PY'
import os, sys
for n in range(int(sys.argv[2])):
    open(os.path.join(sys.argv[1], f"entry-{n:06d}.txt"), "wb").close()
PY
# The dictionary by its alias, no check, one word, save, no second cycle.
printf 'englis~1.dny\n\n\n\ndog\n/end\n\n\n\n' > "$work/save.keys"
for parent in big small; do
  printf 'cat\r\n' > "$work/$parent/sub/english-words.dny"
  # The run must do what it is timed for.
  (cd "$work/$parent/sub" && "$wordfix" < ../../save.keys > ../../out.txt 2>&1)
  grep -q 'CONTAINS 2 WORDS' "$work/out.txt" && [ -f "$work/$parent/sub/english-words.bck" ] ||
    { cat "$work/out.txt" >&2; exit 1; }
done

# Each session starts from the one-word dictionary again; that reset is
# timed alone in the same rounds and taken off, as the shell's start is.
reset="printf 'cat\\r\\n' > english-words.dny; rm -f english-words.bck"
session() { echo "cd '$work/$1/sub' && $reset && '$wordfix' < ../../save.keys > /dev/null"; }
version() { echo "cd '$work/$1/sub' && '$wordfix' --version > /dev/null"; }
python3 - "$here" "$count" "$(session big)" "$(session small)" "$(version big)" \
  "$(version small)" "cd '$work/small/sub' && $reset" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from timing import interleaved, median
count, big, small, vbig, vsmall, reset = sys.argv[2:]
times = interleaved({"big": big, "small": small, "vbig": vbig, "vsmall": vsmall,
                     "sort": "sort --version > /dev/null", "reset": reset, "shell": ":"},
                    rounds=101)
m = {name: median(t[1:]) for name, t in times.items()}
shell = m.pop("shell")
for name in m:
    m[name] -= shell
for name in ("big", "small"):
    m[name] -= m["reset"]
print(f"a subdirectory of a directory of {count} entries, against one of a small one")
print(f"session, big parent:      {m['big'] * 1000:7.2f} ms")
print(f"session, small parent:    {m['small'] * 1000:7.2f} ms")
print(f"--version, big parent:    {m['vbig'] * 1000:7.2f} ms")
print(f"--version, small parent:  {m['vsmall'] * 1000:7.2f} ms")
print(f"sort --version:           {m['sort'] * 1000:7.2f} ms")
print(f"session:   {m['big'] / m['small']:.2f} x the small parent's (goal at most 1.3 x)")
print(f"--version: {m['vbig'] / m['vsmall']:.2f} x the small parent's (goal at most 1.05 x)")
print(f"--version: {m['vbig'] / m['sort']:.2f} x sort --version (goal at most 1.15 x)")
PY
