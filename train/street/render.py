"""Training material cut from the repository's own road-scene generator (tools/scene_gen):
finder inputs with every plate's box, and patches around the plates for the reader.

python3 train/street/render.py OUT_DIR FIRST_SEED COUNT [--jobs N] [--scene-gen build/bin/scene_gen]

The generator's street (shop lettering, sign boards, cabinet labels with plate-like codes,
railings) is where the finder and reader still err on generated video, so its frames are the
hard negatives and its plates (stroke fonts, steep views, smear) the positives. The benchmark's
seeds (100-107, 200-215, 300-307) and the demo's are never used: the seeds drawn here start at
FIRST_SEED, far above them. Even seeds render 1280x720, odd ones 1920x1080, 300 frames of 8
vehicles, as the benchmark does; every EVERY-th frame is kept.

Writes OUT_DIR/finder/chunkNNNNN.npz (x, valid, boxes as render.py of the finder: boxes of
plates partly hidden or cut by the picture's edge have class IGNORE, neither plate nor
background) and OUT_DIR/reader/chunkNNNNN.pkl (a pickled list of patches around the whole plates that are at
least READER_MIN_WIDTH pixels wide, their boxes in the patch and texts). Resumable per chunk.
"""
import argparse
import json
import os
import pickle
import shutil
import subprocess
import sys
import tempfile
import time

import cv2
import numpy as np

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import common  # noqa: E402

EVERY = 6
FRAMES, VEHICLES = 300, 8
CHUNK = 10  # scenes
MAX_PLATES = 8
IGNORE = -2
READER_MIN_WIDTH = 30
# The benchmark's and demo's seeds stay below this.
LOWEST_TRAINING_SEED = 1000


def scene_size(seed):
    return (1280, 720) if seed % 2 == 0 else (1920, 1080)


def render_scene(scene_gen, seed, work):
    w, h = scene_size(seed)
    subprocess.run([scene_gen, work, "--seed", str(seed), "--width", str(w), "--height", str(h),
                    "--frames", str(FRAMES), "--vehicles", str(VEHICLES), "--every", str(EVERY)],
                   check=True, stdout=subprocess.DEVNULL)
    with open(os.path.join(work, "truth.json")) as f:
        truth = json.load(f)
    by_frame = {}
    for v in truth["vehicles"]:
        for s in v["sightings"]:
            if s["frame"] % EVERY == 0:
                by_frame.setdefault(s["frame"], []).append((s["box"], bool(s["occluded"]), v["text"]))
    finder, reader = [], []
    for frame in range(0, FRAMES, EVERY):
        grey = cv2.imread(os.path.join(work, "frame_%05d.png" % frame), cv2.IMREAD_GRAYSCALE)
        if grey is None:
            break
        x, s = common.finder_input(grey)
        valid = (max(1, round(grey.shape[1] * s)), max(1, round(grey.shape[0] * s)))
        boxes = np.full((MAX_PLATES, 5), -1, np.float32)
        for k, ((bx, by, bw, bh), occluded, text) in enumerate(by_frame.get(frame, [])[:MAX_PLATES]):
            boxes[k] = ((bx + bw / 2) * s, (by + bh / 2) * s, bw * s, bh * s, IGNORE if occluded else 0)
            if not occluded and bw >= READER_MIN_WIDTH:
                px0, py0 = max(0, int(bx - 0.6 * bw)), max(0, int(by - 1.0 * bh))
                px1, py1 = min(grey.shape[1], int(bx + 1.6 * bw)), min(grey.shape[0], int(by + 2.0 * bh))
                reader.append((np.ascontiguousarray(grey[py0:py1, px0:px1]),
                               (bx - px0, by - py0, bw, bh), text))
        finder.append((np.round(x * 255).astype(np.uint8), valid, boxes))
    return finder, reader


def save(path, write):
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        write(f)
    os.replace(tmp, path)


def render_chunk(out_dir, scene_gen, first_seed, count, c0):
    name = "chunk%05d" % (c0 // CHUNK)
    fpath = os.path.join(out_dir, "finder", name + ".npz")
    rpath = os.path.join(out_dir, "reader", name + ".pkl")
    if os.path.exists(fpath) and os.path.exists(rpath):
        return
    t0 = time.time()
    finder, reader = [], []
    for seed in range(first_seed + c0, first_seed + min(count, c0 + CHUNK)):
        work = tempfile.mkdtemp(prefix="ovn-street-")
        try:
            f, r = render_scene(scene_gen, seed, work)
        finally:
            shutil.rmtree(work, ignore_errors=True)
        finder += f
        reader += r
    save(fpath, lambda f: np.savez(f, x=np.stack([s[0] for s in finder]),
                                   valid=np.array([s[1] for s in finder], np.int32),
                                   boxes=np.stack([s[2] for s in finder])))
    save(rpath, lambda f: pickle.dump(reader, f, protocol=4))
    print("%s  %d frames  %d plates  %.0f s" % (name, len(finder), len(reader), time.time() - t0), flush=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out_dir")
    ap.add_argument("first_seed", type=int)
    ap.add_argument("count", type=int)
    ap.add_argument("--jobs", type=int, default=1, help="chunks rendered at once")
    ap.add_argument("--scene-gen", default=os.path.join(common.REPO, "build", "bin", "scene_gen"))
    a = ap.parse_args()
    if a.first_seed < LOWEST_TRAINING_SEED:
        sys.exit("seeds below %d are the benchmark's" % LOWEST_TRAINING_SEED)
    for sub in ("finder", "reader"):
        os.makedirs(os.path.join(a.out_dir, sub), exist_ok=True)
    with open(os.path.join(a.out_dir, "meta.json"), "w") as f:
        json.dump({"firstSeed": a.first_seed, "count": a.count, "every": EVERY, "frames": FRAMES,
                   "vehicles": VEHICLES}, f)
    jobs = [(a.out_dir, a.scene_gen, a.first_seed, a.count, c0) for c0 in range(0, a.count, CHUNK)]
    if a.jobs > 1:
        import multiprocessing
        with multiprocessing.Pool(a.jobs) as pool:
            pool.starmap(render_chunk, jobs)
    else:
        for job in jobs:
            render_chunk(*job)


if __name__ == "__main__":
    main()
