#!/usr/bin/env python3
"""Reads what scripts/bench wrote into a folder and prints the tables of BENCHMARKS.md,
ratios first. Usage: bench/report.py FOLDER"""
import glob
import json
import os
import re
import statistics
import sys

folder = sys.argv[1]
UNIT_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def suite(name):
    """Median real and CPU times in ms by run name, counters, and the context of one suite."""
    path = os.path.join(folder, name + ".json")
    if not os.path.exists(path):
        return None
    data = json.load(open(path))
    runs = {}
    for b in data["benchmarks"]:
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        scale = UNIT_MS[b.get("time_unit", "ns")]
        counters = {k: v for k, v in b.items() if k not in (
            "name", "run_name", "run_type", "repetitions", "repetition_index", "threads",
            "iterations", "real_time", "cpu_time", "time_unit", "aggregate_name",
            "aggregate_unit", "family_index", "per_family_instance_index")}
        runs[b["run_name"]] = {"real": b["real_time"] * scale, "cpu": b["cpu_time"] * scale,
                               "counters": counters}
    return runs, data.get("context", {})


def fmt(ms):
    if ms >= 100:
        return "%.0f ms" % ms
    if ms >= 1:
        return "%.2f ms" % ms
    if ms >= 0.01:
        return "%.0f us" % (ms * 1e3)
    return "%.2f us" % (ms * 1e3)


def ratio(a, b):
    return "%.2f" % (a / b) if a and b else "n/a"


def machine():
    cpu = "unknown CPU"
    for line in open("/proc/cpuinfo"):
        if line.startswith("model name"):
            cpu = line.split(":", 1)[1].strip()
            break
    renderer = "unknown"
    for name in ("bench_terrain",):
        got = suite(name)
        if got and "gl_renderer" in got[1]:
            renderer = got[1]["gl_renderer"]
    saved = os.path.join(folder, "loadavg")
    load = open(saved if os.path.exists(saved) else "/proc/loadavg").read().split()[:3]
    return "%d cores, %s, Mesa renderer %s; load average before the run %s" % (
        os.cpu_count(), cpu, renderer, " ".join(load))


def whole_processes(name):
    """Median wall times in ms of the whole-process runs time_processes.py wrote, by program."""
    path = os.path.join(folder, name + ".json")
    if not os.path.exists(path):
        return {}
    return {program: r["median_ms"] for program, r in json.load(open(path)).items()}


def frame_runs(pattern):
    return [json.load(open(p)) for p in sorted(glob.glob(os.path.join(folder, pattern)))]


def field(runs, *keys):
    """The median over runs of a figure of autoplay's JSON, or None where a run lacks it."""
    values = []
    for r in runs:
        for key in keys:
            r = r.get(key) if isinstance(r, dict) else None
        if not isinstance(r, (int, float)):
            return None
        values.append(r)
    return statistics.median(values) if values else None


def verdict(value, goal):
    if value is None:
        return "n/a"
    return "met" if value <= goal else "missed"


def targets():
    """The five figures the engine is held to, ours beside its yardstick, in one table."""
    rows = ["## Targets\n",
            "| figure | ours | yardstick | ratio | goal | |", "|---|---|---|---|---|---|"]

    def row(figure, ours, theirs, value, goal, goal_text):
        shown = "%.2f" % value if value is not None else "n/a"
        rows.append("| %s | %s | %s | %s | %s | %s |" % (figure, ours, theirs, shown, goal_text,
                                                         verdict(value, goal)))

    def quotient(a, b):
        return a / b if a is not None and b else None

    dump = whole_processes("3dsinfo")
    ours, theirs = dump.get("3dsinfo"), dump.get("lib3ds_dump")
    corpus = os.path.join(folder, "3ds-corpus.txt")
    files = len(open(corpus).read().split()) if os.path.exists(corpus) else 0
    row("`3dsinfo` over %d 3DS files, whole process / the same JSON through lib3ds" % files,
        fmt(ours) if ours else "n/a", fmt(theirs) if theirs else "n/a", quotient(ours, theirs), 0.5,
        "at most 0.5")

    got = suite("bench_terrain_collider")
    runs = got[0] if got else {}
    collider = [(runs.get("BM_TerrainStep_Collider/%d" % n, {}).get("real"),
                 runs.get("BM_TerrainStep_Heightfield/%d" % n, {}).get("real")) for n in (1, 10, 100)]
    ratios = [quotient(a, b) for a, b in collider]
    worst = None if None in ratios else max(ratios)
    rows.append("| terrain collider `Step`, 1 / 10 / 100 resting boxes / ODE's heightfield | %s | %s | %s | "
                "at most 0.8 at each | %s |" % (
                    " / ".join(fmt(a) if a else "n/a" for a, _ in collider),
                    " / ".join(fmt(b) if b else "n/a" for _, b in collider),
                    " / ".join("%.2f" % r if r is not None else "n/a" for r in ratios),
                    verdict(worst, 0.8)))

    first = whole_processes("first-frame")
    ours, theirs = first.get("autoplay"), first.get("bare_glfw_window")
    row("process start to first frame, `autoplay --frames 1` / a bare window, one clear, one swap",
        fmt(ours) if ours else "n/a", fmt(theirs) if theirs else "n/a", quotient(ours, theirs), 1.25,
        "at most 1.25")

    hover, flight = frame_runs("hover-*.json"), frame_runs("frame-*.json")
    hover_median = field(hover, "allocations_per_frame", "median")
    hover_max = field(hover, "allocations_per_frame", "max")
    flight_median = field(flight, "allocations_per_frame", "median")
    flight_max = field(flight, "allocations_per_frame", "max")

    def count(median, most):
        return "n/a" if median is None else "%g (max %g)" % (median, most)

    met = "n/a" if hover_median is None or flight_median is None else (
        "met" if hover_median <= 0 and flight_median <= 2 else "missed")
    rows.append("| C++ allocations (`operator new`) per frame, steady state, hovering / flying the soak flight "
                "| %s / %s | none needed | - | 0 hovering, at most 2 flying | %s |" % (
                    count(hover_median, hover_max), count(flight_median, flight_max), met))

    frame = field(flight, "frame", "median_ms")
    bare = field(flight, "bare_frame", "median_ms")
    measured = field(flight, "frame_to_bare_frame")
    row("frame time, soak flight (median) / a bare clear + swap frame of the same window",
        fmt(frame) if frame else "n/a", fmt(bare) if bare else "n/a",
        measured if measured is not None else quotient(frame, bare), 5, "at most 5")

    calls = gl_call_figures()
    if calls:
        rows.append("| GL calls per frame, soak flight (apitrace, swap to swap, median of %d frames) | %s | - | - "
                    "| at most 1,500 | %s |" % (calls["frames"], "{:,}".format(round(calls["median"])),
                                               verdict(calls["median"], 1500)))
    return rows


def gl_call_figures():
    path = os.path.join(folder, "gl-calls.json")
    return json.load(open(path)) if os.path.exists(path) else None


def gl_calls():
    """GL calls per frame from the apitrace run, with the calls made most often."""
    calls = gl_call_figures()
    if not calls:
        return []
    rows = ["### GL calls per frame (apitrace, the soak flight's first %d frames)\n" % calls["frames"],
            "| figure | calls |", "|---|---|",
            "| median | {:,} |".format(round(calls["median"])),
            "| mean | {:,.1f} |".format(calls["mean"]),
            "| most in one frame | {:,} |".format(calls["max"]),
            "| median without the array records apitrace adds (its \"fake\" calls) | {:,} |".format(
                round(calls["median_without_fakes"])),
            "", "| call | per frame |", "|---|---|"]
    for name, count in list(calls["per_frame_by_call"].items())[:12]:
        rows.append("| `%s` | %.1f |" % (name, count))
    rows.append("")
    return rows


def physics_scale():
    """Many bodies resting on the game's terrain (bench_physics_scale): our collider beside ODE's
    heightfield, the collision pass and the whole step, and 1000 bodies with sleep on. Nothing
    when the suite did not run."""
    got = suite("bench_physics_scale")
    if not got:
        return []
    runs, _ = got

    def run(name):
        return runs.get(name, {})

    rows = ["### Physics at scale (time per Step, boxes resting on the game's terrain)\n",
            "| boxes | collision pass, ours / heightfield | ratio (goal at most 0.8) | CPU estimate ratio | "
            "whole step, ours / heightfield | ratio (goal at most 1.0) | CPU time ratio |",
            "|---|---|---|---|---|---|---|"]

    def cpu_share(r, ms):
        # The collision pass is timed by the clock on the wall; its share of the step's wall time,
        # applied to the step's CPU time, leaves out the time the run waited for a core.
        return r["cpu"] * ms / r["real"] if ms and r["real"] else None

    for n in (100, 500, 1000, 2000):
        ours, theirs = run("BM_ScaleStep_Collider/%d" % n), run("BM_ScaleStep_Heightfield/%d" % n)
        if not ours or not theirs:
            continue
        a, b = ours["counters"].get("collision_ms"), theirs["counters"].get("collision_ms")
        rows.append("| %d | %s / %s | %s | %s | %s / %s | %s | %s |" % (
            n, fmt(a or 0), fmt(b or 0), ratio(a, b), ratio(cpu_share(ours, a), cpu_share(theirs, b)),
            fmt(ours["real"]), fmt(theirs["real"]), ratio(ours["real"], theirs["real"]),
            ratio(ours["cpu"], theirs["cpu"])))
    # The sleeping world asks 4 contacts of a pair: beside the game's world awake (1 contact a
    # pair, the goal's yardstick) and the same 4-contact world awake.
    sleeping, awake = run("BM_ScaleStep_ColliderSleeping/1000"), run("BM_ScaleStep_Collider/1000")
    four = run("BM_ScaleStep_ColliderFourContacts/1000")
    if sleeping and awake:
        rows.append("")
        rows.append("| 1000 boxes, our collider | sleep on, 4 contacts a pair | sleep off, 1 contact a pair | "
                    "ratio (goal at most 0.2) | sleep off, 4 contacts a pair | ratio | asleep |\n"
                    "|---|---|---|---|---|---|---|")
        rows.append("| whole step (CPU) | %s | %s | %s | %s | %s | %d |" % (
            fmt(sleeping["cpu"]), fmt(awake["cpu"]), ratio(sleeping["cpu"], awake["cpu"]),
            fmt(four["cpu"]) if four else "n/a", ratio(sleeping["cpu"], four["cpu"]) if four else "n/a",
            sleeping["counters"].get("asleep", 0)))
    rows.append("")
    return rows


out = []
out.append("Machine: " + machine() + ".\n")
out.extend(targets())
out.append("")

# --- 3DS loading --------------------------------------------------------------------------
got = suite("bench_3ds_load")
if got:
    runs, _ = got
    t = {k.replace("BM_Load3DS_", ""): v for k, v in runs.items()}
    a, b, c, d, e = (t.get(k, {}).get("real") for k in
                     ("Database", "FreeForm", "Lib3ds", "Assimp", "ReadBytes"))
    out.append("### 3DS loading (time per corpus)\n")
    out.append("| ratio | value | target |\n|---|---|---|")
    out.append("| a/c: our database / lib3ds | %s | at most 1.0 |" % ratio(a, c))
    out.append("| b/d: our free-form load / assimp | %s | at most 0.5 |" % ratio(b, d))
    out.append("| a/e: our database / reading the bytes | %s | |\n" % ratio(a, e))
    out.append("| loader | median wall | median CPU | files | rejected |\n|---|---|---|---|---|")
    for key, label in (("Database", "(a) our database, every mesh and material"),
                       ("FreeForm", "(b) our load into a free form, no GL"),
                       ("Lib3ds", "(c) lib3ds_file_load"),
                       ("Assimp", "(d) assimp ReadFile, no post-processing"),
                       ("ReadBytes", "(e) reading the bytes")):
        if key in t:
            cnt = t[key]["counters"]
            out.append("| %s | %s | %s | %s | %s |" % (
                label, fmt(t[key]["real"]), fmt(t[key]["cpu"]), int(cnt.get("files", 0)),
                int(cnt.get("rejected", 0))))
    out.append("")

# --- Terrain collision --------------------------------------------------------------------
got = suite("bench_terrain_collider")
if got:
    runs, _ = got
    out.append("### Terrain collision (time per Step)\n")
    out.append("| boxes | ours / heightfield | our collider | ODE heightfield |\n|---|---|---|---|")
    for n in (1, 10, 100):
        ours = runs.get("BM_TerrainStep_Collider/%d" % n, {}).get("real")
        theirs = runs.get("BM_TerrainStep_Heightfield/%d" % n, {}).get("real")
        out.append("| %d | %s | %s | %s |" % (n, ratio(ours, theirs), fmt(ours or 0), fmt(theirs or 0)))
    out.append("")

# --- Whole frame ----------------------------------------------------------------------------
frames = [json.load(open(p)) for p in sorted(glob.glob(os.path.join(folder, "frame-*.json")))]
frame_median = None
if frames:
    def med(key, sub=None):
        values = [f[key][sub] if sub else f[key] for f in frames]
        return statistics.median(values)
    frame_median = med("frame", "median_ms")
    out.append("### The whole frame (autoplay, %d frames, fixed deltaTime, median of %d runs)\n" % (
        frames[0]["frames"], len(frames)))
    out.append("| figure | value |\n|---|---|")
    out.append("| frames per second | %.1f |" % med("frames_per_second"))
    out.append("| time from start to the first frame | %.0f ms |" % med("first_frame_ms"))
    out.append("| peak resident memory | %.1f MiB |" % (med("peak_resident_kb") / 1024))
    counts = [os.path.join(folder, "callgrind-%d.txt" % n) for n in (1, 200)]
    if all(os.path.exists(c) and open(c).read().strip() for c in counts):
        start, run = (int(open(c).read()) for c in counts)
        out.append("| instructions, start and 200 frames (callgrind) | {:,} |".format(run))
        out.append("| instructions, start and 1 frame | {:,} |".format(start))
        out.append("| instructions per frame, (200-frame run - 1-frame run) / 199 | {:,} |".format(
            (run - start) // 199))
    out.append("")
    out.append("| phase | median | 99th percentile |\n|---|---|---|")
    for phase in ("controls", "disks", "physics", "meshes", "terrain", "drawing", "swap", "frame"):
        out.append("| %s | %s | %s |" % (phase, fmt(med(phase, "median_ms")), fmt(med(phase, "p99_ms"))))
    out.append("")

# --- Terrain level of detail ----------------------------------------------------------------
got = suite("bench_terrain")
if got:
    runs, _ = got
    out.append("### Terrain level of detail (the game's view at places along the soak flight)\n")
    head = "| place | refine + emit | share of the game's frame | triangles | terrain frame | " \
           "full detail | full-detail triangles | full / LOD |"
    out.append(head + "\n|---|---|---|---|---|---|---|---|")
    for place in ("start", "out", "far", "turned", "nose_down"):
        refine = runs.get("BM_RefineAndEmit/" + place)
        lod = runs.get("BM_TerrainFrame_LOD/" + place)
        full = runs.get("BM_TerrainFrame_FullDetail/" + place)
        if not (refine and lod and full):
            continue
        share = "%.0f%%" % (100 * refine["real"] / frame_median) if frame_median else "n/a"
        out.append("| %s | %s | %s | %d | %s | %s | %d | %s |" % (
            place, fmt(refine["real"]), share, refine["counters"].get("triangles", 0),
            fmt(lod["real"]), fmt(full["real"]), full["counters"].get("triangles", 0),
            ratio(full["real"], lod["real"])))
    out.append("")

out.extend(gl_calls())

# --- Height maps ------------------------------------------------------------------------------
def height_maps():
    """The same flight over r16 maps of four sizes, each figure as a ratio to the 257 map."""
    first = whole_processes("height-maps-first-frame")
    sides = sorted({int(re.search(r"height-maps-(\d+)-", p).group(1))
                    for p in glob.glob(os.path.join(folder, "height-maps-[0-9]*-*.json"))})
    if not sides or not first:
        return []
    rows = {}
    for side in sides:
        runs = frame_runs("height-maps-%d-*.json" % side)
        rows[side] = (first.get("r16-%d" % side), field(runs, "frame_median_ms"),
                      field(runs, "peak_resident_kb"), runs[0]["frames"], len(runs))
    base = rows.get(min(sides))
    out = ["### Height maps: the same flight over r16 maps of four sizes\n",
           "%d frames, medians of %d flights; start to first frame: whole processes, medians of 20. "
           "Goals against the %d map: frame at most 1.1x, first frame at most 1.25x, memory at most "
           "1.1x + 8 MiB.\n" % (base[3], base[4], min(sides)),
           "| side | file | start to first frame | ratio | frame median | ratio | peak resident | ratio | "
           "memory over 1.1x |",
           "|---|---|---|---|---|---|---|---|---|"]
    for side in sides:
        f, frame, peak, _, _ = rows[side]
        over = (peak - 1.1 * base[2]) / 1024 if peak and base[2] else None
        out.append("| %d | %.0f MiB | %s | %s | %s | %s | %.1f MiB | %s | %s |" % (
            side, side * side * 2 / 2**20, fmt(f) if f else "n/a", ratio(f, base[0]),
            fmt(frame) if frame else "n/a", ratio(frame, base[1]), (peak or 0) / 1024,
            ratio(peak, base[2]), "%+.1f MiB" % over if over is not None else "n/a"))
    out.append("")
    return out


out.extend(height_maps())

out.extend(physics_scale())


def model_load():
    """glTF 2.0 and OBJ loading, ours against the importer: nothing when the suite did not run."""
    got = suite("bench_model_load")
    if not got:
        return []
    runs, _ = got
    t = {k.replace("BM_Load", ""): v for k, v in runs.items()}
    rows = ["### glTF 2.0 and OBJ loading (time per corpus)\n",
            "| format | ours / importer (wall) | ours / importer (CPU) | ours, median wall | importer, "
            "median wall | files | bytes | target |\n|---|---|---|---|---|---|---|---|"]
    for fmt_name, key in (("glTF 2.0 (.gltf, .glb)", "GLTF"), ("OBJ", "OBJ")):
        ours, theirs = t.get(key + "_Ours"), t.get(key + "_Assimp")
        if not (ours and theirs):
            continue
        cnt = ours["counters"]
        rows.append("| %s | %s | %s | %s | %s | %d | %d | at most 1.0 |" % (
            fmt_name, ratio(ours["real"], theirs["real"]), ratio(ours["cpu"], theirs["cpu"]),
            fmt(ours["real"]), fmt(theirs["real"]), int(cnt.get("files", 0)), int(cnt.get("bytes", 0))))
    rows.append("")
    return rows


out.extend(model_load())
print("\n".join(out))
