"""The whole plate-finder training in one command, from the repository root:

    /usr/bin/python3 train/finder/run.py

Renders the fixed scene sets (skipped when already there), trains, fine-tunes on the
training scenes plus a hard-negative set (plate-like labels and codes off vehicles), exports
the ONNX and its manifest into platform/vimora_numbers/models/. Work files go to /tmp/ovn-train/finder
(override with OVN_FINDER_WORK).
"""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
WORK = os.environ.get("OVN_FINDER_WORK", "/tmp/ovn-train/finder")
TRAIN_SCENES, TRAIN_SEED = 16000, 1
VAL_SCENES, VAL_SEED = 1000, 2
HARD_SCENES, HARD_SEED = 5000, 3
STEPS = int(os.environ.get("OVN_FINDER_STEPS", "5000"))
FINE_TUNE_STEPS, FINE_TUNE_LR = 800, 2e-4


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
