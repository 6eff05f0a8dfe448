"""The whole plate-finder training in one command, from the repository root:

    /usr/bin/python3 train/finder/run.py

Renders the fixed scene sets (skipped when already there), trains, fine-tunes on the
training scenes plus a hard-negative set (plate-like labels and codes off vehicles), exports
the ONNX and its manifest into platform/vimora_numbers/models/; then fine-tunes that exported
model once more with frames of the road-scene generator's streets (train/street/render.py,
which needs build/bin/scene_gen) and exports again. Work files go to /tmp/ovn-train/finder
(override with OVN_FINDER_WORK).
"""
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import common  # noqa: E402

WORK = os.environ.get("OVN_FINDER_WORK", "/tmp/ovn-train/finder")
TRAIN_SCENES, TRAIN_SEED = 16000, 1
VAL_SCENES, VAL_SEED = 1000, 2
HARD_SCENES, HARD_SEED = 5000, 3
STEPS = int(os.environ.get("OVN_FINDER_STEPS", "5000"))
FINE_TUNE_STEPS, FINE_TUNE_LR = 800, 2e-4
STREET_FIRST_SEED, STREET_SCENES = 5000, 160
STREET_TRAIN_SCENES = 1500  # the first of scenes-s1, so that the last stage does not forget them
STREET_STEPS, STREET_LR = 3000, 2e-4
# Street frames are mostly crops anywhere (0.2 near a plate): their signs and labels are the point.
STREET_AROUND_PLATE = 0.2
# Above the street's signs and labels (validation seeds 9000-9009: 0.04 false boxes a frame at
# 0.25 against 0.35 at 0.2) while the training photographs keep their recall (0.983).
STREET_THRESHOLD = 0.25


def step(*args):
    print("+", " ".join(args), flush=True)
    subprocess.run([sys.executable] + list(args), check=True)


if __name__ == "__main__":
    scenes, val, run, hard, tuned = (os.path.join(WORK, d)
                                     for d in ("scenes-s1", "val-s2", "run", "hard-s3", "tuned"))
    step(os.path.join(HERE, "render.py"), scenes, str(TRAIN_SCENES), str(TRAIN_SEED))
    step(os.path.join(HERE, "render.py"), val, str(VAL_SCENES), str(VAL_SEED))
    step(os.path.join(HERE, "train.py"), scenes, run, str(STEPS))
    step(os.path.join(HERE, "render.py"), hard, str(HARD_SCENES), str(HARD_SEED), "--hard")
    step(os.path.join(HERE, "train.py"), scenes + "," + hard, tuned, str(FINE_TUNE_STEPS),
         "--init", os.path.join(run, "last.pt"), "--lr", str(FINE_TUNE_LR))
    step(os.path.join(HERE, "export.py"), os.path.join(tuned, "last.pt"), val)
    street, streetwise, first = (os.path.join(WORK, d) for d in ("street", "streetwise", "scenes-s1-first"))
    step(os.path.join(os.path.dirname(HERE), "street", "render.py"), street, str(STREET_FIRST_SEED),
         str(STREET_SCENES))
    os.makedirs(first, exist_ok=True)
    for k in range(STREET_TRAIN_SCENES // 500):
        link = os.path.join(first, "chunk%05d.npz" % k)
        if not os.path.exists(link):
            os.symlink(os.path.join(scenes, "chunk%05d.npz" % k), link)
    exported = os.path.join(WORK, "tuned.onnx")
    shutil.copyfile(os.path.join(common.MODELS, "plate_finder.onnx"), exported)
    step(os.path.join(HERE, "train.py"),
         ",".join([first, hard, "%s:%g" % (os.path.join(street, "finder"), STREET_AROUND_PLATE)]), streetwise,
         str(STREET_STEPS), "--init-onnx", exported, "--lr", str(STREET_LR))
    step(os.path.join(HERE, "export.py"), os.path.join(streetwise, "last.pt"), val,
         "--threshold", str(STREET_THRESHOLD))
