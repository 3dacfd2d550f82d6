#!/bin/sh
# Merging two dictionaries of 3 million words each: the whole wordjoin
# process, driven through a pipe, against `LC_ALL=C sort -m -u` and `cat`
# of the same two files in the same run, each writing its result to a file
# beside them. Measured twice: on tmpfs, and on a disk, where wordjoin
# flushes its merged file to the disk before it renames it, so sort and cat
# there sync their output too. The runs of the three are interleaved and
# the medians compared. Prints the times and the four ratios (goals: on
# tmpfs at most 0.35 x sort and 2.5 x cat, on the disk at most 0.45 x sort
# and 2 x cat), then the peak memory of a merge of 1 MB and of 60 MB of
# input (goal: the same, at most 4 MB).
#
# Usage: bench/merge.sh [build directory] [words] [rounds]
#        (default: $WORDKIT_BUILD or build; 3000000 words in each file;
#        11 rounds). The tmpfs is $WORDKIT_TMPFS or /dev/shm, the disk
#        $WORDKIT_DISK or the build directory.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-${WORDKIT_BUILD:-$here/../build}}" && pwd)
count=${2:-3000000}
rounds=${3:-11}
wordjoin=$build/wordjoin
[ -x "$wordjoin" ] || { echo "no wordjoin in $build" >&2; exit 2; }

tmpfs=$(mktemp -d "${WORDKIT_TMPFS:-/dev/shm}/wordkit-merge.XXXXXX")
disk=$(mktemp -d "${WORDKIT_DISK:-$build}/wordkit-merge.XXXXXX")
trap 'rm -rf "$tmpfs" "$disk"' EXIT INT TERM
for dir in "$tmpfs" "$disk"; do
  echo "$dir: $(stat -f -c %T "$dir")"
done
[ "$(stat -f -c %T "$tmpfs")" = tmpfs ] || echo "warning: $tmpfs is not on tmpfs" >&2
[ "$(stat -f -c %T "$disk")" != tmpfs ] || echo "warning: $disk is on tmpfs" >&2

cd "$tmpfs"
echo "making two dictionaries of $count words each..."
python3 "$here/make_merge_pair.py" first.dny second.dny "$count"
# 1 MB of input in all.
python3 "$here/make_merge_pair.py" small1.dny small2.dny 50000
ls -l first.dny second.dny small1.dny small2.dny | awk '{print "  " $5 " bytes  " $9}'
# The three names, yes to overwriting the merged file of the run before,
# no echo, no second cycle. Like sort and cat, each run writes over the
# output of the one before it.
printf 'first.dny\rsecond.dny\rmerged.dny\ry\rn\rn\r' > keys
printf 'small1.dny\rsmall2.dny\rmerged.dny\ry\rn\rn\r' > small-keys
cp first.dny second.dny keys "$disk"

python3 - "$here" "$wordjoin" "$tmpfs" "$disk" "$rounds" <<'PY'
import os, subprocess, sys

sys.path.insert(0, sys.argv[1])
from timing import interleaved, median, run_once

wordjoin, tmpfs, disk, rounds = sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5])
join = f"'{wordjoin}' < keys > /dev/null"
sort = "LC_ALL=C sort -m -u first.dny second.dny > sorted.dny"
cat = "cat first.dny second.dny > both.dny"
places = (
    ("tmpfs", tmpfs, {"wordjoin": join, "sort": sort, "cat": cat}, (0.35, 2.5)),
    ("disk", disk, {"wordjoin": join, "sort": sort + " && sync sorted.dny",
                    "cat": cat + " && sync both.dny"}, (0.45, 2.0)),
)

for place, directory, commands, (sort_goal, cat_goal) in places:
    os.chdir(directory)
    # The first round warms the caches and checks that the merge really
    # merges, and gives what sort gives.
    open("merged.dny", "wb").close()
    for command in commands.values():
        run_once(command)
    if subprocess.run(["cmp", "merged.dny", "sorted.dny"]).returncode != 0:
        sys.exit(f"{place}: wordjoin and sort differ")
    times = interleaved(commands, rounds)
    medians = {name: median(t) for name, t in times.items()}
    print(f"{place}, median of {rounds} interleaved runs:")
    for name, t in times.items():
        print(f"  {name + ':':10} {medians[name] * 1000:7.1f} ms"
              f"  (fastest {min(t) * 1000:.1f}, slowest {max(t) * 1000:.1f})")
    print(f"  wordjoin / sort: {medians['wordjoin'] / medians['sort']:.2f} x"
          f" (goal at most {sort_goal} x)")
    print(f"  wordjoin / cat:  {medians['wordjoin'] / medians['cat']:.2f} x"
          f" (goal at most {cat_goal} x)")
PY

# Peak memory: the merge holds three buffers and three lines, whatever the
# size of the inputs.
peak() {
  /usr/bin/time -f '%M' -o peak.txt "$wordjoin" < "$1" > /dev/null
  cat peak.txt
}
if [ -x /usr/bin/time ]; then
  small=$(peak small-keys)
  large=$(peak keys)
  total=$(( ($(wc -c < first.dny) + $(wc -c < second.dny)) / 1000000 ))
  echo "peak memory: ${small} KB for 1 MB of input, ${large} KB for ${total} MB" \
    "(goal: the same, at most 4096 KB)"
else
  echo "no /usr/bin/time: peak memory not measured"
fi
