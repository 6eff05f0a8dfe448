"""The verifier's samples: what the shipped finder finds, each cut with its surroundings and
marked plate (1), not a plate (0) or unclear (left out).

python3 train/verifier/data.py OUT.npz --seeds FIRST COUNT [--photos] [--jobs N]

Generated frames come from the repository's road-scene generator (tools/scene_gen), every
EVERY-th frame, even seeds at 1280x720 and odd ones at 1920x1080. A candidate is a plate when
it overlaps a plate in view by IoU >= 0.5, and not a plate when it overlaps none, hidden ones
included, by more than 0.1. With --photos the plates-dev photographs are added: candidates on
their labelled plate are plates; the rest of a photograph is not labelled, so it gives none.
Each candidate is cut JITTERS times with its box shifted and scaled a little.
"""
import argparse
import functools
import os
import shutil
import sys
import tempfile

import cv2
import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
TRAIN = os.path.dirname(HERE)
sys.path.insert(0, TRAIN)
sys.path.insert(0, os.path.join(TRAIN, "finder"))
sys.path.insert(0, os.path.join(TRAIN, "street"))
import common  # noqa: E402
import evaluate  # noqa: E402
import frames  # noqa: E402
from context import context_input  # noqa: E402

EVERY = 10
THRESHOLD = 0.2  # a little under the finder's own, so that near misses are seen too
JITTERS = 3


@functools.lru_cache(maxsize=None)
def finder():
    """The shipped finder, once per process."""
    return evaluate.load_net(os.path.join(common.MODELS, "plate_finder.onnx"))


def jittered(rng, box):
    x, y, w, h = box
    s = rng.uniform(0.9, 1.1)
    cx = x + w / 2 + rng.uniform(-0.06, 0.06) * w
    cy = y + h / 2 + rng.uniform(-0.15, 0.15) * h
    return cx - s * w / 2, cy - s * h / 2, s * w, s * h


def samples(net, grey, truths, rng):
    """(crops, labels) of one frame; truths: [(x, y, w, h, hidden)]."""
    inp, s = common.finder_input(grey)
    dets = evaluate.decode(evaluate.run(net, inp), THRESHOLD, s, (grey.shape[1], grey.shape[0]))
    crops, labels = [], []
    for d in dets:
        box = d[1:5]
        ious = [(evaluate.iou(box, t[:4]), t[4]) for t in truths]
        plate = any(v >= 0.5 and not hidden for v, hidden in ious)
        clear = all(v <= 0.1 for v, _ in ious)
        if not plate and not clear:
            continue
        for _ in range(JITTERS):
            crops.append(context_input(grey, jittered(rng, box)))
            labels.append(1 if plate else 0)
    return crops, labels


def scene(args):
    seed, scene_gen = args
    rng = np.random.default_rng(seed)
    work = tempfile.mkdtemp(prefix="ovn-verifier-")
    try:
        crops, labels = [], []
        for grey, plates in frames.scene_frames(scene_gen, seed, work, EVERY):
            c, l = samples(finder(), grey, plates, rng)
            crops += c
            labels += l
        return crops, labels
    finally:
        shutil.rmtree(work, ignore_errors=True)


def photo_samples(held_out):
    rng = np.random.default_rng(7 + held_out)
    folder = os.path.join(common.DATA, "plates-dev")
    crops, labels = [], []
    for name, x, y, w, h, _ in common.photos(held_out):
        grey = cv2.cvtColor(cv2.imread(os.path.join(folder, name)), cv2.COLOR_BGR2GRAY)
        # Only the labelled plate is known: candidates elsewhere are left out.
        c, l = samples(finder(), grey, [(x, y, w, h, False)], rng)
        crops += [k for k, v in zip(c, l) if v == 1]
        labels += [v for v in l if v == 1]
    return crops, labels


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--seeds", type=int, nargs=2, metavar=("FIRST", "COUNT"))
    ap.add_argument("--photos", choices=["training", "held-out"])
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--scene-gen", default=os.path.join(common.REPO, "build", "bin", "scene_gen"))
    a = ap.parse_args()
    crops, labels, source = [], [], []
    if a.seeds:
        first, count = a.seeds
        if first < frames.LOWEST_TRAINING_SEED:
            sys.exit("seeds below %d are the benchmark's" % frames.LOWEST_TRAINING_SEED)
        import multiprocessing
        with multiprocessing.Pool(a.jobs) as pool:
            for c, l in pool.imap(scene, [(s, a.scene_gen) for s in range(first, first + count)]):
                crops += c
                labels += l
                source += [0] * len(l)
    if a.photos:
        c, l = photo_samples(a.photos == "held-out")
        crops += c
        labels += l
        source += [1] * len(l)
    np.savez_compressed(a.out, x=np.stack(crops), y=np.array(labels, np.uint8), real=np.array(source, np.uint8))
    print("%s: %d samples, %d plates (%d real), %d not plates" %
          (a.out, len(labels), sum(labels), sum(source), len(labels) - sum(labels)))


if __name__ == "__main__":
    main()
