"""Finder inputs cut from the repository's own road-scene generator (tools/scene_gen), with
every plate's box.

python3 train/street/render.py OUT_DIR FIRST_SEED COUNT [--jobs N] [--scene-gen build/bin/scene_gen]

The generator's street (shop lettering, sign boards, cabinet labels with plate-like codes,
railings) is where the finder still errs on generated video, so its frames are the hard
negatives and its plates (stroke fonts, steep views, smear) the positives. The benchmark's
seeds (100-107, 200-215, 300-307) and the demo's are never used: the seeds drawn here start at
FIRST_SEED, far above them. Even seeds render 1280x720, odd ones 1920x1080, 300 frames of 8
vehicles, as the benchmark does; every EVERY-th frame is kept.

Writes OUT_DIR/finder/chunkNNNNN.npz (x, valid, boxes as the finder's render.py writes them;
plates partly hidden or cut by the picture's edge have class IGNORE, neither plate nor
background). Resumable per chunk of CHUNK scenes.
"""
import argparse
import os
import shutil
import sys
import tempfile
import time

import numpy as np

TRAIN = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, TRAIN)
sys.path.insert(0, os.path.join(TRAIN, "finder"))
import common  # noqa: E402
import scenes  # noqa: E402
import frames  # noqa: E402

EVERY = 6
CHUNK = 10  # scenes


def render_scene(scene_gen, seed, work):
    """The kept frames of one scene as stored finder inputs."""
    return [scenes.to_input(grey, [(x + w / 2, y + h / 2, w, h, scenes.IGNORE if hidden else 0)
                                   for x, y, w, h, hidden in plates])
            for grey, plates in frames.scene_frames(scene_gen, seed, work, EVERY)]


def render_chunk(out_dir, scene_gen, first_seed, count, c0):
    path = os.path.join(out_dir, "finder", "chunk%05d.npz" % (c0 // CHUNK))
    if os.path.exists(path):
        return
    t0 = time.time()
    inputs = []
    for seed in range(first_seed + c0, first_seed + min(count, c0 + CHUNK)):
        work = tempfile.mkdtemp(prefix="ovn-street-")
        try:
            inputs += render_scene(scene_gen, seed, work)
        finally:
            shutil.rmtree(work, ignore_errors=True)
    tmp = path + ".tmp.npz"
    np.savez(tmp, x=np.stack([i[0] for i in inputs]), valid=np.array([i[1] for i in inputs], np.int32),
             boxes=np.stack([i[2] for i in inputs]))
    os.replace(tmp, path)
    print("%s  %d frames  %.0f s" % (path, len(inputs), time.time() - t0), flush=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out_dir")
    ap.add_argument("first_seed", type=int)
    ap.add_argument("count", type=int)
    ap.add_argument("--jobs", type=int, default=1, help="chunks rendered at once")
    ap.add_argument("--scene-gen", default=os.path.join(common.REPO, "build", "bin", "scene_gen"))
    a = ap.parse_args()
    if a.first_seed < frames.LOWEST_TRAINING_SEED:
        sys.exit("seeds below %d are the benchmark's" % frames.LOWEST_TRAINING_SEED)
    os.makedirs(os.path.join(a.out_dir, "finder"), exist_ok=True)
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
