#!/usr/bin/env python3
"""GL calls per frame from an apitrace trace: every call between two buffer swaps counts, the
swap that ends a frame included, and the calls before the first swap (the start-up: GLFW
clears and swaps a new window once) are left out. The calls apitrace adds to record client arrays kept in the program's
memory (marked "fake" by `apitrace dump`: a pointer call for each array before each draw that
reads one) are counted, as a trace shows them, and also told apart. Writes the figures as JSON.
Usage: bench/gl_calls.py TRACE OUT.json"""
import collections
import json
import re
import statistics
import subprocess
import sys

trace, out = sys.argv[1], sys.argv[2]
dump = subprocess.Popen(["apitrace", "dump", "--call-nos=no", "--arg-names=no", "--multiline=no",
                         "--color=never", trace], stdout=subprocess.PIPE, text=True, errors="replace")
name = re.compile(r"([A-Za-z_][A-Za-z0-9_]*)\(")
frames = []
fakes = []
by_name = collections.Counter()
current = None  # the frame being counted; None before the first swap
current_names = collections.Counter()
current_fakes = 0
for line in dump.stdout:
    match = name.match(line)
    if not match:
        continue
    function = match.group(1)
    swap = function in ("glXSwapBuffers", "eglSwapBuffers")
    if current is not None:
        current += 1
        current_names[function] += 1
        current_fakes += line.rstrip().endswith("// fake")
    if swap:
        if current is not None:
            frames.append(current)
            fakes.append(current_fakes)
            by_name.update(current_names)
        current = 0
        current_fakes = 0
        current_names = collections.Counter()
if dump.wait() != 0:
    sys.exit("gl_calls.py: apitrace dump failed on %s" % trace)
if not frames:
    sys.exit("gl_calls.py: no two swaps in %s" % trace)
figures = {
    "frames": len(frames),
    "median": statistics.median(frames),
    "mean": sum(frames) / len(frames),
    "max": max(frames),
    "median_without_fakes": statistics.median(f - k for f, k in zip(frames, fakes)),
    "per_frame_by_call": {k: v / len(frames) for k, v in by_name.most_common(25)},
}
json.dump(figures, open(out, "w"), indent=1)
print("GL calls per frame over %d frames: median %g, mean %.1f, max %d; median %g without apitrace's own" % (
    len(frames), figures["median"], figures["mean"], figures["max"], figures["median_without_fakes"]))
for k, v in by_name.most_common(12):
    print("  %-28s %10.1f" % (k, v / len(frames)))
