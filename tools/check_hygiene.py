"""The formatter's and clang-tidy's checks over the project's sources.

    check_hygiene.py format CLANG_FORMAT SOURCE_DIR
    check_hygiene.py tidy CLANG_TIDY SOURCE_DIR BUILD_DIR

`format` lists every C++ file that .clang-format would change; `tidy` runs
the checks of .clang-tidy over every source file the build compiles (from
its compile_commands.json). Exit status 1 on any finding."""

import concurrent.futures
import json
import os
import subprocess
import sys

FOLDERS = ("base", "terminal", "drive", "process", "dictionary", "console", "editor", "merger", "tests", "tools")


def sources(root):
    out = []
    for folder in FOLDERS:
        for dirpath, _, names in os.walk(os.path.join(root, folder)):
            out += [os.path.join(dirpath, n) for n in names if n.endswith((".cc", ".h"))]
    return sorted(out)


def check_format(clang_format, root):
    bad = []
    for path in sources(root):
        proc = subprocess.run([clang_format, "--dry-run", "--Werror", path],
                              capture_output=True, text=True, cwd=root, timeout=60)
        if proc.returncode != 0:
            bad.append(os.path.relpath(path, root))
    for path in bad:
        print(f"{path}: not formatted as .clang-format says (run clang-format -i)")
    return 1 if bad else 0


def check_tidy(clang_tidy, root, build):
    with open(os.path.join(build, "compile_commands.json")) as f:
        files = sorted({os.path.realpath(e["file"]) for e in json.load(f)})
    files = [p for p in files if p.startswith(os.path.realpath(root) + os.sep)]

    def tidy(path):
        proc = subprocess.run([clang_tidy, "-p", build, "--quiet", path],
                              capture_output=True, text=True, cwd=root, timeout=300)
        return path, proc.returncode, proc.stdout

    failed = 0
    with concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 2) as pool:
        for path, code, out in pool.map(tidy, files):
            if code != 0:
                failed += 1
                print(out, end="")
    print(f"clang-tidy: {len(files)} files, {failed} with findings")
    return 1 if failed else 0


def main(argv):
    if len(argv) == 4 and argv[1] == "format":
        return check_format(argv[2], argv[3])
    if len(argv) == 5 and argv[1] == "tidy":
        return check_tidy(argv[2], argv[3], argv[4])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
