#!/bin/sh
# Merging two dictionaries of 3 million words each: the whole wordjoin
# process, driven through a pipe, against `LC_ALL=C sort -m -u` and `cat`
# of the same two files in the same run, each writing its result to a new
# file beside them. Every run of every program writes a name of its own, as
# the usual merge makes a new dictionary: writing over an earlier output
# would charge the freeing of its pages to whichever program truncates or
# renames over it. Measured twice: on tmpfs, and on a disk, where wordjoin
# flushes its merged file to the disk before it renames it into place, so
# sort and cat there sync their output too. The runs of the three are
# interleaved, the outputs of a round removed after it, untimed, and the
# medians compared. Prints the times and the four ratios (goals: on tmpfs
# at most 0.35 x sort and 2.5 x cat, on the disk at most 0.45 x sort and
# 2 x cat), then the peak memory of a merge of 1 MB and of 60 MB of input
# (goal: the same, at most 4 MB).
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
cp first.dny second.dny "$disk"

python3 - "$here" "$wordjoin" "$tmpfs" "$disk" "$rounds" <<'PY'
import os, subprocess, sys

sys.path.insert(0, sys.argv[1])
from timing import median, run_once

wordjoin, tmpfs, disk, rounds = sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5])


def keys(merged):
    """The answers for a merged dictionary of a new name: the three names,
    no echo, no second cycle. A new name gets no OVERWRITE question, so
    there is no yes to give it."""
    with open("keys", "wb") as f:
        f.write(f"first.dny\rsecond.dny\r{merged}\rn\rn\r".encode())


# Each command writes the output named for its run; the wordjoin one reads
# the answers that name it, written just before it runs.
join = (keys, f"'{wordjoin}' < keys > /dev/null")
sort = (None, "LC_ALL=C sort -m -u first.dny second.dny > {out}")
cat = (None, "cat first.dny second.dny > {out}")
synced = lambda command: (command[0], command[1] + " && sync {out}")
places = (
    ("tmpfs", tmpfs, {"wordjoin": join, "sort": sort, "cat": cat}, (0.35, 2.5)),
    ("disk", disk, {"wordjoin": join, "sort": synced(sort), "cat": synced(cat)}, (0.45, 2.0)),
)


def run(name, command, round):
    """One timed run of `command`, into a file that no run wrote before."""
    prepare, text = command
    out = f"{name[0]}{round}.dny"
    if prepare:
        prepare(out)
    return out, run_once(text.format(out=out))


for place, directory, commands, (sort_goal, cat_goal) in places:
    os.chdir(directory)
    # The first round warms the caches and checks that the merge really
    # merges, and gives what sort gives.
    outputs = {name: run(name, command, 0)[0] for name, command in commands.items()}
    if subprocess.run(["cmp", outputs["wordjoin"], outputs["sort"]]).returncode != 0:
        sys.exit(f"{place}: wordjoin and sort differ")
    for out in outputs.values():
        os.unlink(out)
    # Round after round, so that a machine whose speed drifts slows them
    # all alike.
    times = {name: [] for name in commands}
    for round in range(1, rounds + 1):
        outputs = []
        for name, command in commands.items():
            out, seconds = run(name, command, round)
            outputs.append(out)
            times[name].append(seconds)
        for out in outputs:
            os.unlink(out)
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
# size of the inputs. Each merge writes a new file, with the answers as
# above.
keys() {
  printf '%s\r%s\r%s\rn\rn\r' "$1" "$2" "$3"
}
peak() {
  keys "$1" "$2" "$3" > peak-keys
  /usr/bin/time -f '%M' -o peak.txt "$wordjoin" < peak-keys > /dev/null
  rm -f "$3"
  cat peak.txt
}
if [ -x /usr/bin/time ]; then
  small=$(peak small1.dny small2.dny peak1.dny)
  large=$(peak first.dny second.dny peak2.dny)
  total=$(( ($(wc -c < first.dny) + $(wc -c < second.dny)) / 1000000 ))
  echo "peak memory: ${small} KB for 1 MB of input, ${large} KB for ${total} MB" \
    "(goal: the same, at most 4096 KB)"
else
  echo "no /usr/bin/time: peak memory not measured"
fi
