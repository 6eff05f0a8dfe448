"""Trains the plate verifier: a small network over a finder candidate with its surroundings
that tells a plate on a vehicle from a label, a sign or a shop's lettering shaped like one.

python3 train/verifier/train.py TRAIN.npz [TRAIN.npz ...] --out CHECKPOINT [--steps N]

Samples come from data.py. Real plates are few: they are drawn as often as a quarter of
each batch's plates. Fixed seed, one thread.
"""
import argparse
import os
import sys

import numpy as np
import torch
import torch.nn as nn

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import common  # noqa: E402

BATCH = 64


class Verifier(nn.Module):
    def __init__(self):
        super().__init__()
        layers, c = [], 1
        for out in (16, 32, 48, 64):
            layers += [nn.Conv2d(c, out, 3, padding=1, bias=False), nn.BatchNorm2d(out), nn.ReLU(), nn.MaxPool2d(2)]
            c = out
        self.features = nn.Sequential(*layers)  # 48x96 -> 3x6
        self.head = nn.Sequential(nn.Conv2d(c, 64, (3, 6)), nn.ReLU(), nn.Conv2d(64, 1, 1))

    def forward(self, x):
        # Probability that the candidate is a plate, 1x1 per input.
        return torch.sigmoid(self.head(self.features(x))).flatten(1)


def augment(rng, crop):
    x = crop.astype(np.float32) / 255
    if rng.random() < 0.5:
        x = x[:, ::-1]
    # Video-range luma, dusk, glare: levels and contrast vary.
    lo, hi = rng.uniform(0, 0.25), rng.uniform(0.7, 1.0)
    x = lo + (hi - lo) * x ** rng.uniform(0.7, 1.4)
    if rng.random() < 0.5:
        x = x + rng.normal(0, rng.uniform(0.005, 0.03), x.shape)
    return np.clip(x, 0, 1)


def load(paths):
    xs, ys, real = [], [], []
    for p in paths:
        d = np.load(p)
        xs.append(d["x"])
        ys.append(d["y"])
        real.append(d["real"])
    return np.concatenate(xs), np.concatenate(ys), np.concatenate(real)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("data", nargs="+")
    ap.add_argument("--out", required=True)
    ap.add_argument("--steps", type=int, default=3000)
    ap.add_argument("--lr", type=float, default=2e-3)
    a = ap.parse_args()
    common.seed_everything(0)
    rng = np.random.default_rng(0)
    x, y, real = load(a.data)
    groups = [np.nonzero(y == 0)[0], np.nonzero((y == 1) & (real == 0))[0], np.nonzero((y == 1) & (real == 1))[0]]
    print("not plates %d, generated plates %d, real plates %d" % tuple(len(g) for g in groups), flush=True)
    # Half not plates; of the plates a quarter real when there are any.
    shares = [32, 24 if len(groups[2]) else 32, 8 if len(groups[2]) else 0]
    model = Verifier()
    opt = torch.optim.AdamW(model.parameters(), lr=a.lr, weight_decay=1e-4)
    sched = torch.optim.lr_scheduler.OneCycleLR(opt, max_lr=a.lr, total_steps=a.steps, pct_start=0.1)
    loss_fn = nn.BCELoss()
    model.train()
    for step in range(a.steps):
        idx = np.concatenate([rng.choice(g, n) for g, n in zip(groups, shares) if n])
        batch = np.stack([augment(rng, x[i]) for i in idx])[:, None]
        target = torch.tensor(y[idx], dtype=torch.float32)[:, None]
        p = model(torch.from_numpy(batch.astype(np.float32)))
        loss = loss_fn(p, target)
        opt.zero_grad()
        loss.backward()
        opt.step()
        sched.step()
        if step % 250 == 0 or step == a.steps - 1:
            print("step %d loss %.4f" % (step, loss.item()), flush=True)
    torch.save(model.state_dict(), a.out)


if __name__ == "__main__":
    main()
