"""Times shell commands as whole processes, with hyperfine when it is
installed and a plain timing loop otherwise; gives the mean seconds of each.

    from timing import measure
    means = measure([("wordfix", "wordfix < keys", None), ("sort", "sort -c x", None)])

Each command is (name, shell command, preparation or None); a preparation
runs before every run of its command and is not timed."""

import json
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
            start = time.perf_counter()
            subprocess.run(command, shell=True, check=True)
            if n >= warmup:
                total += time.perf_counter() - start
        means[name] = total / runs
    return means
