#!/usr/bin/python3
"""Plots step time against bodies from bench_physics_scale's figures (its Google Benchmark JSON):
our terrain collider beside the physics library's heightfield, the whole step and its collision
pass, and the step of 1000 bodies on 4 contacts a pair, asleep and awake. The times are CPU times (medians): on a shared
machine the clock on the wall also counts the time the run waited for a core. The collision
pass is timed on the wall clock inside the step; its share of the step is applied to the
step's CPU time. Usage: plot_physics_scale.py FIGURES.json OUT.png (Debian's python3, which
carries matplotlib.)"""
import json
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

UNIT_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def medians(path):
    runs = {}
    for b in json.load(open(path))["benchmarks"]:
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        runs[b["run_name"]] = {"step": b["real_time"] * UNIT_MS[b.get("time_unit", "ns")],
                               "cpu": b["cpu_time"] * UNIT_MS[b.get("time_unit", "ns")],
                               "collision": b.get("collision_ms"), "world": b.get("world_ms")}
    return runs


def main():
    runs = medians(sys.argv[1])
    counts = sorted({int(name.split("/")[1]) for name in runs if name.startswith("BM_ScaleStep_Collider/")})
    fig, ax = plt.subplots(figsize=(7, 4.5), dpi=100)
    for ground, colour, label in (("Collider", "tab:blue", "our terrain collider"),
                                  ("Heightfield", "tab:orange", "ODE's heightfield, same samples")):
        got = [runs.get("BM_ScaleStep_%s/%d" % (ground, n)) for n in counts]
        shown = [(n, r) for n, r in zip(counts, got) if r]
        ax.plot([n for n, _ in shown], [r["cpu"] for _, r in shown], "o-", color=colour,
                label=label + ": whole step")
        ax.plot([n for n, _ in shown], [r["cpu"] * r["collision"] / r["step"] for _, r in shown], "s--",
                color=colour, label=label + ": collision pass")
    sleeping = runs.get("BM_ScaleStep_ColliderSleeping/1000")
    if sleeping:
        ax.plot([1000], [sleeping["cpu"]], "*", color="tab:green", markersize=14,
                label="our collider, 4 contacts a pair, sleep on: whole step")
    four = runs.get("BM_ScaleStep_ColliderFourContacts/1000")
    if four:
        ax.plot([1000], [four["cpu"]], "^", color="tab:green", markersize=9,
                label="our collider, 4 contacts a pair, sleep off: whole step")
    ax.set_xlabel("resting boxes on the game's terrain")
    ax.set_ylabel("CPU time per step (ms, median)")
    ax.set_title("Physics step against bodies")
    ax.set_xticks(counts)
    ax.grid(True, alpha=0.3)
    ax.legend(fontsize=8)
    fig.tight_layout()
    fig.savefig(sys.argv[2])


main()
