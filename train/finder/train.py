"""Trains the plate finder on pre-rendered scenes (render.py).

python3 train/finder/train.py SCENES_DIR[,SCENES_DIR...] OUT_DIR [STEPS] [--resume CHECKPOINT]
                              [--init CHECKPOINT | --init-onnx MODEL.onnx] [--lr LR]

Saves OUT_DIR/last.pt every SAVE_EVERY steps (a checkpoint export.py can turn into ONNX).
Several scene sets are drawn from equally, whatever their sizes; SCENES_DIR:AROUND sets the
share of a set's crops centred near a plate (0.7 unless given; less shows more of what is
not). --init starts from another run's weights (a fine-tune: a fresh optimiser and schedule, peak rate --lr); --init-onnx
starts from an exported model, whose batch norms are folded into its convolutions: they come
back as fixed shifts (statistics frozen, scale and shift still learnt).

A box of class IGNORE (a plate partly hidden) is neither a plate nor background.
"""
import glob
import math
import os
import sys
import time

import numpy as np
import torch
import torch.nn.functional as F

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common  # noqa: E402
from model import Finder, load_folded  # noqa: E402
from scenes import EMPTY, IGNORE  # noqa: E402

BATCH = 16
# Training sees random crops (the net is fully convolutional): 2.4x cheaper per sample.
CROP_H, CROP_W = 192, 320
LR = 2e-3
SAVE_EVERY = 100
RELOAD_EVERY = 200
AROUND_PLATE = 0.7  # share of a set's crops centred near a plate, unless its folder says
OH, OW, S = common.FINDER_H // common.FINDER_STRIDE, common.FINDER_W // common.FINDER_STRIDE, common.FINDER_STRIDE


class Scenes:
    def __init__(self, folder, around_plate=AROUND_PLATE):
        self.folder = folder
        self.around_plate = around_plate
        self.files = []
        self.x, self.valid, self.boxes = [], [], []
        self.reload()

    def reload(self):
        """Picks up chunks the renderer finished since the last call."""
        for path in sorted(glob.glob(os.path.join(self.folder, "chunk*.npz"))):
            if path.endswith(".tmp.npz") or path in self.files:
                continue
            d = np.load(path)
            self.files.append(path)
            self.x.append(d["x"])
            self.valid.append(d["valid"])
            self.boxes.append(d["boxes"])
        self.index = [(c, i) for c in range(len(self.x)) for i in range(len(self.x[c]))]

    def __len__(self):
        return len(self.index)


def splat(heat, cx, cy, sx, sy):
    """Max-merges a Gaussian at (cx, cy) cells into heat; the peak cell is exactly 1."""
    ix, iy = int(cx), int(cy)
    rx, ry = int(math.ceil(3 * sx)), int(math.ceil(3 * sy))
    x0, x1 = max(0, ix - rx), min(heat.shape[1], ix + rx + 1)
    y0, y1 = max(0, iy - ry), min(heat.shape[0], iy + ry + 1)
    xs = np.arange(x0, x1) - ix
    ys = np.arange(y0, y1) - iy
    g = np.exp(-(xs[None, :] ** 2) / (2 * sx * sx) - (ys[:, None] ** 2) / (2 * sy * sy))
    np.maximum(heat[y0:y1, x0:x1], g, out=heat[y0:y1, x0:x1])


def leave_out(care, x0, y0, x1, y1):
    """Neither positive nor negative: the cells of a box and a cell around it."""
    care[max(0, int(y0 / S) - 1):max(0, int(y1 / S) + 2), max(0, int(x0 / S) - 1):max(0, int(x1 / S) + 2)] = 0


def targets(boxes, oh=OH, ow=OW):
    """Heatmaps (2 x oh x ow), a mask of cells whose negatives count (plates cut by the crop
    edge are left out), and per-object (cell index, offset x/y, log w/h)."""
    heat = np.zeros((2, oh, ow), np.float32)
    care = np.ones((oh, ow), np.float32)
    objs = []
    W, H = ow * S, oh * S
    for cx, cy, w, h, c in boxes:
        if c == EMPTY or w < 2 or h < 2:
            continue
        x0, y0, x1, y1 = cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2
        if c == IGNORE:
            leave_out(care, x0, y0, x1, y1)
            continue
        inside = max(0, min(x1, W) - max(x0, 0)) * max(0, min(y1, H) - max(y0, 0)) / (w * h)
        if inside <= 0:
            continue
        gx, gy = cx / S, cy / S
        ix, iy = int(math.floor(gx)), int(math.floor(gy))
        if inside < 0.7 or not (0 <= ix < ow and 0 <= iy < oh):
            leave_out(care, x0, y0, x1, y1)
            continue
        splat(heat[int(c)], gx, gy, max(0.6, w / S / 10), max(0.6, h / S / 10))
        objs.append((iy * ow + ix, gx - ix, gy - iy, math.log(w), math.log(h)))
    return heat, care, objs


def make_batch(sets, picks, rng):
    xs = np.empty((len(picks), 1, CROP_H, CROP_W), np.float32)
    heats = np.empty((len(picks), 2, CROP_H // S, CROP_W // S), np.float32)
    cares = np.empty((len(picks), 1, CROP_H // S, CROP_W // S), np.float32)
    obj_rows = []
    for b, (w, k) in enumerate(picks):
        data = sets.sets[w]
        c, i = data.index[k]
        x = data.x[c][i].astype(np.float32) / 255.0
        vw, vh = data.valid[c][i]
        boxes = data.boxes[c][i].copy()
        v = x[:vh, :vw]
        if rng.random() < 0.5:  # mirror the picture part only; padding stays right/bottom
            v[:] = v[:, ::-1]
            boxes[:, 0] = np.where(boxes[:, 4] != EMPTY, vw - boxes[:, 0], boxes[:, 0])
        # cheap photometric jitter
        m = v.mean()
        v[:] = np.clip((v - m) * rng.uniform(0.6, 1.4) + m + rng.uniform(-0.15, 0.15), 0, 1)
        if rng.random() < 0.3:
            v[:] = np.clip(v + rng.normal(0, rng.uniform(0.005, 0.03), v.shape), 0, 1)
        x[vh:, :] = common.FINDER_PAD
        x[:, vw:] = common.FINDER_PAD
        # crop on the stride-4 grid, often around a plate
        live = boxes[boxes[:, 4] >= 0]
        if len(live) and rng.random() < data.around_plate:
            cx, cy = live[rng.integers(len(live)), :2]
            ox = int(np.clip(cx - rng.uniform(0.1, 0.9) * CROP_W, 0, common.FINDER_W - CROP_W))
            oy = int(np.clip(cy - rng.uniform(0.1, 0.9) * CROP_H, 0, common.FINDER_H - CROP_H))
        else:
            ox = int(rng.integers(0, common.FINDER_W - CROP_W + 1))
            oy = int(rng.integers(0, common.FINDER_H - CROP_H + 1))
        ox, oy = ox - ox % S, oy - oy % S
        xs[b, 0] = x[oy:oy + CROP_H, ox:ox + CROP_W]
        live = boxes.copy()
        live[:, 0] -= ox
        live[:, 1] -= oy
        heats[b], cares[b, 0], objs = targets(live, CROP_H // S, CROP_W // S)
        obj_rows += [(b,) + o for o in objs]
    objs = np.array(obj_rows, np.float32).reshape(-1, 6)
    return torch.from_numpy(xs), torch.from_numpy(heats), torch.from_numpy(cares), torch.from_numpy(objs)


def losses(raw, heat, care, objs):
    z = raw[:, :2]
    p = torch.sigmoid(z)
    pos = heat.eq(1).float()
    npos = max(1.0, float(pos.sum()))
    lp = -(pos * (1 - p) ** 2 * F.logsigmoid(z)).sum()
    ln = -(care * (1 - pos) * (1 - heat) ** 4 * p ** 2 * F.logsigmoid(-z)).sum()
    focal = (lp + ln) / npos
    if len(objs) == 0:
        return focal, torch.zeros(()), torch.zeros(())
    b = objs[:, 0].long()
    cell = objs[:, 1].long()
    flat = raw[:, 2:].reshape(raw.shape[0], 4, -1)
    at = flat[b, :, cell]  # N x 4
    off = F.l1_loss(torch.sigmoid(at[:, :2]), objs[:, 2:4])
    size = F.l1_loss(at[:, 2:], objs[:, 4:6])
    return focal, off, size


def learning_rate(step, steps, start, peak=LR):
    """Cosine from peak to 0 over `steps`, with a short linear warm-up after `start`."""
    warm = min(1.0, (step - start) / 100)
    return peak * warm * 0.5 * (1 + math.cos(math.pi * min(1.0, (step - 1) / steps)))


class SceneSets:
    """Several scene sets, each drawn from equally."""

    def __init__(self, folders):
        """folders: DIR or DIR:AROUND, AROUND the share of its crops centred near a plate."""
        self.sets = []
        for f in folders:
            folder, _, around = f.partition(":")
            self.sets.append(Scenes(folder, float(around) if around else AROUND_PLATE))

    def reload(self):
        for s in self.sets:
            s.reload()

    def __len__(self):
        return sum(len(s) for s in self.sets)

    def draw(self, rng, n):
        if len(self.sets) == 1:  # the draws of a one-set run stay what they were before sets
            return [(0, k) for k in rng.integers(len(self.sets[0]), size=n)]
        which = rng.integers(len(self.sets), size=n)
        return [(int(w), int(rng.integers(len(self.sets[w])))) for w in which]


def freeze_norm_statistics(model):
    for m in model.modules():
        if isinstance(m, torch.nn.BatchNorm2d):
            m.eval()


def train(scenes_dirs, out_dir, steps, seed=1, resume=None, init=None, lr=LR, init_onnx=None):
    common.seed_everything(seed)
    os.makedirs(out_dir, exist_ok=True)
    data = SceneSets(scenes_dirs)
    model = Finder()
    opt = torch.optim.AdamW(model.parameters(), lr=lr, weight_decay=1e-4)
    start, spent = 0, 0.0
    if init:
        model.load_state_dict(torch.load(init, map_location="cpu")["model"])
    frozen = init_onnx is not None
    if frozen:
        load_folded(model, init_onnx)
    if resume:
        state = torch.load(resume, map_location="cpu")
        model.load_state_dict(state["model"])
        if "optimizer" in state:
            opt.load_state_dict(state["optimizer"])
        start, spent = int(state["step"]), float(state["seconds"])
        frozen = frozen or bool(state.get("frozen", False))
    rng = np.random.default_rng(seed) if start == 0 else np.random.default_rng([seed, start])
    t0 = time.time() - spent
    run = np.zeros(3)
    model.train()
    if frozen:
        freeze_norm_statistics(model)
    for step in range(start + 1, steps + 1):
        if step % RELOAD_EVERY == 0:
            data.reload()
        rate = learning_rate(step, steps, start, lr)
        for g in opt.param_groups:
            g["lr"] = rate
        x, heat, care, objs = make_batch(data, data.draw(rng, BATCH), rng)
        raw = model.raw(x)
        focal, off, size = losses(raw, heat, care, objs)
        loss = focal + off + size
        opt.zero_grad()
        loss.backward()
        opt.step()
        run = 0.98 * run + 0.02 * np.array([focal.item(), off.item(), size.item()])
        if step % 20 == 0:
            print("step %d  scenes %d  focal %.3f off %.3f size %.3f  lr %.2e  %.0f s" %
                  (step, len(data), *(run / (1 - 0.98 ** (step - start))), rate, time.time() - t0),
                  flush=True)
        if step % SAVE_EVERY == 0 or step == steps:
            tmp = os.path.join(out_dir, "last.pt.tmp")
            torch.save({"model": model.state_dict(), "optimizer": opt.state_dict(), "step": step,
                        "steps": steps, "seconds": time.time() - t0, "scenes": len(data),
                        "frozen": frozen}, tmp)
            os.replace(tmp, os.path.join(out_dir, "last.pt"))


if __name__ == "__main__":
    import argparse
    ap = argparse.ArgumentParser()
    ap.add_argument("scenes_dir")
    ap.add_argument("out_dir")
    ap.add_argument("steps", type=int, nargs="?", default=5000)
    ap.add_argument("--resume", help="checkpoint to continue from (weights, step, optimizer)")
    ap.add_argument("--init", help="checkpoint whose weights to start from (fine-tune)")
    ap.add_argument("--init-onnx", help="exported model whose weights to start from (fine-tune)")
    ap.add_argument("--lr", type=float, default=LR, help="peak learning rate")
    a = ap.parse_args()
    train(a.scenes_dir.split(","), a.out_dir, a.steps, resume=a.resume, init=a.init, lr=a.lr,
          init_onnx=a.init_onnx)
