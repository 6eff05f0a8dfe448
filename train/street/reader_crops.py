"""Reader inputs cut from the repository's own road-scene generator (tools/scene_gen): its
plates in stroke fonts, seen small, smeared and from above, as the benchmark sees them.

python3 train/street/reader_crops.py OUT_DIR FIRST_SEED COUNT [--jobs N] [--scene-gen build/bin/scene_gen]

Every EVERY-th frame, each plate shown whole (not hidden, not cut by the picture's edge) and at
least MIN_WIDTH pixels wide gives JITTERS inputs, each from a box moved and scaled as a finder's
(reader/data.jitter_box). Seeds divisible by 5 are held out (OUT_DIR/reader/val.npz), the rest
train (OUT_DIR/reader/train.npz); x uint8 N x READER_H x READER_W, t texts; the seeds drawn are
in OUT_DIR/reader/seeds.json. The benchmark's seeds
stay below frames.LOWEST_TRAINING_SEED.
"""
import argparse
import json
import os
import shutil
import sys
import tempfile

import cv2
import numpy as np

TRAIN = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, TRAIN)
sys.path.insert(0, os.path.join(TRAIN, "reader"))
import common  # noqa: E402
import data  # noqa: E402
import frames  # noqa: E402

EVERY = 2
MIN_WIDTH = 24
JITTERS = 2


def scene_inputs(scene_gen, seed):
    """(inputs, texts) of one scene."""
    work = tempfile.mkdtemp(prefix="ovn-reader-street-")
    rng = np.random.default_rng(seed)
    xs, ts = [], []
    try:
        truth = frames.render_scene(scene_gen, seed, work, EVERY)
        by_frame = {}
        for v in truth["vehicles"]:
            for s in v["sightings"]:
                if s["frame"] % EVERY == 0 and not s["occluded"] and s["box"][2] >= MIN_WIDTH:
                    by_frame.setdefault(s["frame"], []).append((s["box"], v["text"]))
        for frame, plates in sorted(by_frame.items()):
            grey = cv2.imread(os.path.join(work, "frame_%05d.png" % frame), cv2.IMREAD_GRAYSCALE)
            if grey is None:
                continue
            for box, text in plates:
                for _ in range(JITTERS):
                    xs.append(common.reader_input(grey, data.jitter_box(rng, box), False))
                    ts.append(text)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return xs, ts


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out_dir")
    ap.add_argument("first_seed", type=int)
    ap.add_argument("count", type=int)
    ap.add_argument("--jobs", type=int, default=1)
    ap.add_argument("--scene-gen", default=os.path.join(common.REPO, "build", "bin", "scene_gen"))
    a = ap.parse_args()
    if a.first_seed < frames.LOWEST_TRAINING_SEED:
        sys.exit("seeds below %d are the benchmark's" % frames.LOWEST_TRAINING_SEED)
    seeds = list(range(a.first_seed, a.first_seed + a.count))
    jobs = [(a.scene_gen, s) for s in seeds]
    if a.jobs > 1:
        import multiprocessing
        with multiprocessing.Pool(a.jobs) as pool:
            results = pool.starmap(scene_inputs, jobs)
    else:
        results = [scene_inputs(*j) for j in jobs]
    os.makedirs(os.path.join(a.out_dir, "reader"), exist_ok=True)
    with open(os.path.join(a.out_dir, "reader", "seeds.json"), "w") as f:
        json.dump({"first": a.first_seed, "count": a.count}, f)
    for name, keep in (("train", lambda s: s % 5 != 0), ("val", lambda s: s % 5 == 0)):
        xs = [x for s, (sx, _) in zip(seeds, results) if keep(s) for x in sx]
        ts = [t for s, (_, st) in zip(seeds, results) if keep(s) for t in st]
        path = os.path.join(a.out_dir, "reader", name + ".npz")
        tmp = path + ".tmp.npz"
        np.savez(tmp, x=np.stack(xs), t=np.array(ts))
        os.replace(tmp, path)
        print("%s: %d inputs" % (path, len(xs)), flush=True)


if __name__ == "__main__":
    main()
