#!/usr/bin/env python3
"""Times whole processes: runs each command RUNS times, alternating between them so that a
change in the machine's load falls on all alike, and writes the median wall time of each.

  time_processes.py RUNS OUT.json NAME -- COMMAND ... [NAME -- COMMAND ...]
"""
import json
import statistics
import subprocess
import sys
import time


def parse(args):
    commands, name, command = {}, None, None
    for arg in args:
        if command is None and name is not None and arg == "--":
            command = []
        elif command is None:
            name = arg
        elif arg == "---":
            commands[name], name, command = command, None, None
        else:
            command.append(arg)
    if name is not None and command:
        commands[name] = command
    return commands


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    runs, out = int(sys.argv[1]), sys.argv[2]
    commands = parse(sys.argv[3:])
    times = {name: [] for name in commands}
    failures = {name: 0 for name in commands}
    for _ in range(runs):
        for name, command in commands.items():
            start = time.perf_counter()
            done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            times[name].append((time.perf_counter() - start) * 1000)
            failures[name] += done.returncode not in (0, 1)
    result = {name: {"median_ms": statistics.median(t), "min_ms": min(t), "max_ms": max(t), "runs": len(t),
                     "crashed_runs": failures[name]} for name, t in times.items()}
    with open(out, "w") as f:
        json.dump(result, f, indent=1)
    for name, r in result.items():
        print(f"{name}: median {r['median_ms']:.1f} ms over {r['runs']} runs")


main()
