"""Times shell commands as whole processes, with hyperfine when it is
installed and a plain timing loop otherwise; gives the mean seconds of each.

    from timing import measure
    means = measure([("wordfix", "wordfix < keys", None), ("sort", "sort -c x", None)])

Each command is (name, shell command, preparation or None); a preparation
runs before every run of its command and is not timed.

    from timing import interleaved
    times = interleaved({"wordjoin": "...", "sort": "..."}, rounds=11)

runs the commands in turn, round after round, so that a machine whose speed
drifts slows them all alike; it gives every run's seconds, for medians."""

import json
import statistics
import os
import shutil
import subprocess
import tempfile
import time


def measure(commands, runs=20, warmup=3):
    if shutil.which("hyperfine"):
        return _hyperfine(commands, runs, warmup)
    return _loop(commands, runs, warmup)


def _hyperfine(commands, runs, warmup):
    means = {}
    with tempfile.TemporaryDirectory() as work:
        for name, command, prepare in commands:
            out = os.path.join(work, "times.json")
            args = ["hyperfine", "--warmup", str(warmup), "--min-runs", str(runs),
                    "--export-json", out, "-n", name]
            if prepare:
                args += ["--prepare", prepare]
            subprocess.run(args + [command], check=True, stdout=subprocess.DEVNULL)
            with open(out) as f:
                means[name] = json.load(f)["results"][0]["mean"]
    return means


def _loop(commands, runs, warmup):
    means = {}
    for name, command, prepare in commands:
        total = 0.0
        for n in range(warmup + runs):
            if prepare:
                subprocess.run(prepare, shell=True, check=True)
            seconds = run_once(command)
            if n >= warmup:
                total += seconds
        means[name] = total / runs
    return means


def run_once(command):
    """The seconds one run of a shell command takes."""
    start = time.perf_counter()
    subprocess.run(command, shell=True, check=True)
    return time.perf_counter() - start


def interleaved(commands, rounds):
    times = {name: [] for name in commands}
    for _ in range(rounds):
        for name, command in commands.items():
            times[name].append(run_once(command))
    return times


def median(times):
    return statistics.median(times)
