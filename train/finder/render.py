"""Pre-renders a fixed set of finder inputs in chunks (resumable; each scene seeded by
its index, so the set does not depend on how it was split or restarted).

python3 train/finder/render.py OUT_DIR COUNT SEED [--hard]

--hard renders the hard-negative flavour (scenes.make_scene): plate-like labels and codes off
vehicles, every plate on one.
"""
import os
import sys
import time

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import scenes  # noqa: E402

CHUNK = 500
PLATE_POOL = 2500


def load_sources(seed):
    rng = np.random.default_rng([seed, 999999])
    return scenes.Photos(), scenes.PlateSource(rng, PLATE_POOL)


def render(out_dir, count, seed, hard=False):
    os.makedirs(out_dir, exist_ok=True)
    photos = plates = None
    t0 = time.time()
    for c0 in range(0, count, CHUNK):
        path = os.path.join(out_dir, "chunk%05d.npz" % (c0 // CHUNK))
        if os.path.exists(path):
            continue
        if photos is None:
            photos, plates = load_sources(seed)
        n = min(CHUNK, count - c0)
        xs = np.zeros((n, 288, 512), np.uint8)
        valid = np.zeros((n, 2), np.int32)
        boxes = np.zeros((n, scenes.MAX_PLATES, 5), np.float32)
        for i in range(n):
            rng = np.random.default_rng([seed, c0 + i])
            xs[i], valid[i], boxes[i] = scenes.make_input(rng, photos, plates, hard)
        tmp = path + ".tmp.npz"
        np.savez(tmp, x=xs, valid=valid, boxes=boxes)
        os.replace(tmp, path)
        print("%s  %d scenes  %.0f s" % (path, c0 + n, time.time() - t0), flush=True)


if __name__ == "__main__":
    render(sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), "--hard" in sys.argv[4:])
