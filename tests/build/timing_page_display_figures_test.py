#!/usr/bin/env python3
"""The whole-run display tables of docs/timing.md are maskface-display-figures' output.

Each table follows a comment that names the runs it shows:

    <!-- maskface-display-figures --rate 60 | --rate 100 -->

The table (up to the first blank line) must be the tool's output for the
first run with its header and the rows of the others, byte for byte.

    timing_page_display_figures_test.py TOOL PAGE
"""
import difflib
import re
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

MARK = re.compile(r"^<!-- maskface-display-figures (.+) -->$")


def tables(readme):
    lines = readme.split("\n")
    for i, line in enumerate(lines):
        match = MARK.match(line)
        if not match:
            continue
        runs = [run.split() for run in match.group(1).split(" | ")]
        table = []
        for row in lines[i + 1:]:
            if not row.strip():
                break
            table.append(row + "\n")
        yield i + 1, runs, "".join(table)


def output(tool, args):
    done = subprocess.run([tool] + args, capture_output=True, text=True, check=False)
    if done.returncode != 0:
        raise SystemExit(f"{' '.join([tool] + args)} failed ({done.returncode}):\n{done.stderr}")
    return done.stdout


def main():
    tool, readme_path = sys.argv[1], sys.argv[2]
    with open(readme_path, encoding="utf-8") as f:
        readme = f.read()
    found = list(tables(readme))
    if not found:
        raise SystemExit("the page shows no table of maskface-display-figures")
    failed = False
    for line, runs, table in found:
        calls = [runs[0]] + [run + ["--no-header"] for run in runs[1:]]
        with ThreadPoolExecutor(max_workers=4) as pool:
            printed = "".join(pool.map(lambda args: output(tool, args), calls))
        if printed != table:
            failed = True
            print(f"page line {line}: the table is not the tool's output:")
            sys.stdout.writelines(difflib.unified_diff(table.splitlines(True), printed.splitlines(True),
                                                       "page", "maskface-display-figures"))
    if failed:
        sys.exit(1)
    print(f"{len(found)} tables as the tool prints them")


if __name__ == "__main__":
    main()
