"""Frames of the repository's road-scene generator (tools/scene_gen) with every plate's box,
for the networks that learn from its streets.

Even seeds render 1280x720, odd ones 1920x1080, 300 frames of 8 vehicles, as the benchmark
does. The benchmark's seeds (100-107, 200-215, 300-307) and the demo's stay below
LOWEST_TRAINING_SEED.
"""
import json
import os
import subprocess

import cv2

FRAMES, VEHICLES = 300, 8
LOWEST_TRAINING_SEED = 1000


def scene_size(seed):
    return (1280, 720) if seed % 2 == 0 else (1920, 1080)


def render_scene(scene_gen, seed, work, every):
    """Renders the scene's every every-th frame into the folder work; returns its truth."""
    w, h = scene_size(seed)
    subprocess.run([scene_gen, work, "--seed", str(seed), "--width", str(w), "--height", str(h),
                    "--frames", str(FRAMES), "--vehicles", str(VEHICLES), "--every", str(every)],
                   check=True, stdout=subprocess.DEVNULL)
    with open(os.path.join(work, "truth.json")) as f:
        return json.load(f)


def scene_frames(scene_gen, seed, work, every):
    """Renders the scene into the folder work and yields every every-th frame as (grey,
    plates), plates as [(x, y, w, h, hidden)] with (x, y) the box's top-left corner."""
    truth = render_scene(scene_gen, seed, work, every)
    by_frame = {}
    for v in truth["vehicles"]:
        for s in v["sightings"]:
            if s["frame"] % every == 0:
                by_frame.setdefault(s["frame"], []).append((*s["box"], bool(s["occluded"])))
    for frame in range(0, FRAMES, every):
        grey = cv2.imread(os.path.join(work, "frame_%05d.png" % frame), cv2.IMREAD_GRAYSCALE)
        if grey is None:
            return
        yield grey, by_frame.get(frame, [])
