#!/usr/bin/env python3
"""Runs one shard of a GoogleTest executable, the shards balanced by the measured cost of its tests.

    gtest-shard.py <executable> <shards> <index> <cost file> [arguments...]

The executable's own list of tests (--gtest_list_tests) is split into <shards> pieces of about equal
cost: test suites whole where they are light, the tests of a heavy suite one by one, each next piece
to the shard with the least cost so far (heaviest first, ties by name). Every shard computes the same
split, so every test runs in exactly one shard. The cost file holds lines "<suite> <seconds>" or
"<suite>.<test> <seconds>" (a test's own line wins over its suite's); a test it does not name costs
DEFAULT_COST. `--write-costs <json>...` prints a cost file from GoogleTest's JSON reports
(--gtest_output=json) instead: each test at the least time of the reports that hold it, so that a
test slowed by a loaded machine in one run counts as in its quickest.
"""
import hashlib
import json
import os
import subprocess
import sys
import tempfile
import time

DEFAULT_COST = 0.2
# The longest filter GoogleTest is given on its command line (a single argument is at most 128 KiB).
MAX_FILTER = 100_000
# The folder, under the one the shard runs in, of the lists the shards of one CTest run share.
LISTINGS = ".gtest-shard-lists"


def listing_key(executable):
    """What the executable's list of tests may depend on within one CTest run: the executable file,
    the folder it runs in, its environment and the CTest process that runs the shards (a list is
    shared by the shards of one run only, never kept for the next)."""
    parent = os.getppid()
    try:
        with open(f"/proc/{parent}/stat", encoding="utf-8") as f:
            parent_start = f.read().rsplit(")", 1)[1].split()[19]
    except (OSError, IndexError):
        return None
    st = os.stat(executable)
    key = repr((os.path.realpath(executable), st.st_ino, st.st_size, st.st_mtime_ns, os.getcwd(),
                sorted(os.environ.items()), parent, parent_start))
    return hashlib.sha256(key.encode("utf-8")).hexdigest()[:32]


def run_listing(executable):
    """The output of --gtest_list_tests. The shards of one executable in one CTest run share it: a
    sanitized executable takes a noticeable part of a second to start and list its tests, and each
    shard would list them again."""
    key = listing_key(executable)
    if key is None:
        return subprocess.run([executable, "--gtest_list_tests"], check=True, capture_output=True, text=True).stdout
    folder = os.path.join(os.getcwd(), LISTINGS)
    path = os.path.join(folder, key + ".txt")
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except OSError:
        pass
    out = subprocess.run([executable, "--gtest_list_tests"], check=True, capture_output=True, text=True).stdout
    try:
        os.makedirs(folder, exist_ok=True)
        # Lists of earlier runs are of no further use.
        now = time.time()
        for name in os.listdir(folder):
            old = os.path.join(folder, name)
            if now - os.path.getmtime(old) > 3600:
                os.remove(old)
        fd, tmp = tempfile.mkstemp(dir=folder, suffix=".tmp")
        with os.fdopen(fd, "w", encoding="utf-8") as f:
            f.write(out)
        os.replace(tmp, path)
    except OSError:
        pass
    return out


def list_tests(executable):
    out = run_listing(executable)
    tests = []
    suite = None
    for line in out.splitlines():
        if not line.strip() or line.startswith("Running main"):
            continue
        name = line.split("#", 1)[0].rstrip()
        if not line.startswith(" "):
            suite = name.strip().rstrip(".")
        else:
            tests.append((suite, name.strip()))
    return tests


def read_costs(path):
    costs = {}
    if path and os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            for line in f:
                line = line.split("#", 1)[0].split()
                if len(line) == 2:
                    costs[line[0]] = float(line[1])
    return costs


def split(tests, shards, costs):
    suites = {}
    for suite, test in tests:
        suites.setdefault(suite, []).append(test)
    suite_cost = {}
    test_cost = {}
    for suite, names in suites.items():
        total = 0.0
        for t in names:
            c = costs.get(f"{suite}.{t}")
            if c is None:
                c = costs.get(suite, DEFAULT_COST * len(names)) / len(names)
            test_cost[(suite, t)] = c
            total += c
        suite_cost[suite] = total
    overall = sum(suite_cost.values())
    limit = overall / shards / 4
    pieces = []  # (cost, filter pattern)
    for suite, names in suites.items():
        if suite_cost[suite] <= limit or len(names) == 1:
            pieces.append((suite_cost[suite], f"{suite}.*"))
        else:
            pieces.extend((test_cost[(suite, t)], f"{suite}.{t}") for t in names)
    pieces.sort(key=lambda p: (-p[0], p[1]))
    loads = [0.0] * shards
    assigned = [[] for _ in range(shards)]
    for cost, pattern in pieces:
        k = min(range(shards), key=lambda i: (loads[i], i))
        loads[k] += cost
        assigned[k].append(pattern)
    return assigned, loads


def write_costs(reports):
    costs = {}
    for path in reports:
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
        for suite in data.get("testsuites", []):
            for test in suite.get("testsuite", []):
                seconds = float(str(test.get("time", "0s")).rstrip("s"))
                key = f"{suite['name']}.{test['name']}"
                costs[key] = min(costs.get(key, seconds), seconds)
    for key in sorted(costs):
        print(f"{key} {costs[key]:.3f}")


def main(argv):
    if len(argv) >= 2 and argv[1] == "--write-costs":
        write_costs(argv[2:])
        return 0
    if len(argv) < 5:
        print(__doc__, file=sys.stderr)
        return 2
    executable, shards, index, cost_file = argv[1], int(argv[2]), int(argv[3]), argv[4]
    assigned, loads = split(list_tests(executable), shards, read_costs(cost_file))
    patterns = assigned[index]
    if not patterns:
        print(f"shard {index} of {shards}: no tests")
        return 0
    print(f"shard {index} of {shards}: {len(patterns)} patterns, estimated {loads[index]:.1f} s", flush=True)
    # A long list runs in several calls of the executable, each with a filter GoogleTest accepts.
    batches = [[]]
    length = 0
    for p in patterns:
        if length + len(p) + 1 > MAX_FILTER and batches[-1]:
            batches.append([])
            length = 0
        batches[-1].append(p)
        length += len(p) + 1
    status = 0
    for batch in batches:
        r = subprocess.run([executable, "--gtest_filter=" + ":".join(batch)] + argv[5:])
        if r.returncode != 0:
            status = r.returncode
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
