#!/usr/bin/env python3
"""The frame time of 1000 boxes drawn as shapes over the terrain against the terrain alone,
from the runs scripts/bench leaves in its folder (bodies-draw-N.json, bodies-draw-hidden-N.json):
the median of each run's medians, and their ratio. Writes bodies-draw.json beside them.
Usage: bench/bodies_draw.py FOLDER"""
import glob
import json
import os
import statistics
import sys

folder = sys.argv[1]


def medians(pattern):
    return [json.load(open(path))["draw_median_ms"] for path in sorted(glob.glob(os.path.join(folder, pattern)))]


shown, hidden = medians("bodies-draw-[0-9]*.json"), medians("bodies-draw-hidden-*.json")
if not shown or not hidden:
    sys.exit("bodies_draw.py: no runs in %s" % folder)
figures = {"bodies_ms": shown, "terrain_alone_ms": hidden,
           "ratio": statistics.median(shown) / statistics.median(hidden)}
json.dump(figures, open(os.path.join(folder, "bodies-draw.json"), "w"), indent=1)
print("frame with 1000 boxes as shapes: %s ms; terrain alone: %s ms; ratio of medians %.2f" % (
    " / ".join("%.2f" % v for v in shown), " / ".join("%.2f" % v for v in hidden), figures["ratio"]))
