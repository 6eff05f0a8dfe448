"""The whole plate-finder training in one command, from the repository root:

    /usr/bin/python3 train/finder/run.py

Renders the fixed scene sets (skipped when already there), trains, exports the ONNX and
its manifest into platform/vimora_numbers/models/. Work files go to /tmp/ovn-train/finder
(override with OVN_FINDER_WORK).
"""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
WORK = os.environ.get("OVN_FINDER_WORK", "/tmp/ovn-train/finder")
TRAIN_SCENES, TRAIN_SEED = 16000, 1
VAL_SCENES, VAL_SEED = 1000, 2
STEPS = int(os.environ.get("OVN_FINDER_STEPS", "5000"))


def step(*args):
    print("+", " ".join(args), flush=True)
    subprocess.run([sys.executable] + list(args), check=True)


if __name__ == "__main__":
    scenes, val, run = (os.path.join(WORK, d) for d in ("scenes-s1", "val-s2", "run"))
    step(os.path.join(HERE, "render.py"), scenes, str(TRAIN_SCENES), str(TRAIN_SEED))
    step(os.path.join(HERE, "render.py"), val, str(VAL_SCENES), str(VAL_SEED))
    step(os.path.join(HERE, "train.py"), scenes, run, str(STEPS))
    step(os.path.join(HERE, "export.py"), os.path.join(run, "last.pt"), val)
