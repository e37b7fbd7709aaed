#!/usr/bin/env python3
"""Draws the height-map figures of a scripts/bench run (--only height_maps) as ratios to the
smallest map, with the goals as dashed lines. Usage: bench/plot_height_maps.py FOLDER OUT.png"""
import glob
import json
import os
import re
import statistics
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

folder, target = sys.argv[1], sys.argv[2]
first = {k: v["median_ms"] for k, v in json.load(open(os.path.join(folder, "height-maps-first-frame.json"))).items()}
sides = sorted({int(re.search(r"height-maps-(\d+)-", p).group(1))
                for p in glob.glob(os.path.join(folder, "height-maps-[0-9]*-*.json"))})


def median(side, key):
    return statistics.median(json.load(open(p))[key]
                             for p in glob.glob(os.path.join(folder, "height-maps-%d-*.json" % side)))


figures = {
    "start to first frame": [first["r16-%d" % s] for s in sides],
    "frame median": [median(s, "frame_median_ms") for s in sides],
    "peak resident memory": [median(s, "peak_resident_kb") for s in sides],
}
fig, ax = plt.subplots(figsize=(7, 4), dpi=100)
for (label, values), marker in zip(figures.items(), "osd"):
    ax.plot(sides, [v / values[0] for v in values], marker=marker, label=label)
ax.axhline(1.1, color="grey", linestyle="--", linewidth=0.8)
ax.axhline(1.25, color="grey", linestyle=":", linewidth=0.8)
ax.text(sides[0], 1.105, " goal for frame and memory: 1.1x", fontsize=8, color="grey")
ax.text(sides[0], 1.255, " goal for the first frame: 1.25x", fontsize=8, color="grey")
ax.set_xscale("log", base=2)
ax.set_xticks(sides)
ax.set_xticklabels(["%d\n(%s)" % (s, "%.0f MiB" % (s * s * 2 / 2**20) if s * s * 2 >= 2**20 else
                                  "%.0f KiB" % (s * s * 2 / 2**10)) for s in sides])
ax.set_ylim(0.5, 1.5)
ax.set_xlabel("r16 map side (file size)")
ax.set_ylabel("ratio to the %d map" % sides[0])
ax.set_title("The same flight over height maps of growing size")
ax.legend(loc="lower right", fontsize=9)
fig.tight_layout()
fig.savefig(target)
