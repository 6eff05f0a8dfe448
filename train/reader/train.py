"""Trains the plate reader, then evaluates, calibrates and exports it (export.py).

    /usr/bin/python3 train/reader/train.py

Fixed seeds and a fixed number of steps, so a rerun gives the same model (up to float
summation order). The synthetic set is rendered once into OVN_READER_CACHE.
"""
import argparse
import os
import sys
import time

import cv2
import numpy as np
import torch

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.dirname(HERE))
import common  # noqa: E402
import data  # noqa: E402
from model import Reader  # noqa: E402


def greedy(logp):
    """Greedy CTC decode of T x B x 37 scores into strings."""
    best = logp.argmax(2).t().tolist()
    out = []
    for seq in best:
        s, prev = [], 0
        for c in seq:
            if c != prev and c != 0:
                s.append(common.ALPHABET[c - 1])
            prev = c
        out.append("".join(s))
    return out


def exact_rate(model, xs, texts, batch=256):
    model.eval()
    hits = 0
    with torch.no_grad():
        for i in range(0, len(xs), batch):
            x = torch.from_numpy(np.asarray(xs[i:i + batch], np.float32)[:, None] / 255.0)
            hits += sum(a == b for a, b in zip(greedy(model(x)), texts[i:i + batch]))
    model.train()
    return hits / max(1, len(xs))


def rendered_samples(rng, images, texts, n):
    """n rendered plates drawn at random, cheaply augmented."""
    xs, ts = [], []
    for i in rng.integers(len(images), size=n):
        xs.append(data.cheap_aug(rng, images[i]))
        ts.append(texts[i])
    return xs, ts


def real_samples(rng, us, photos, n_us, n_ph):
    """Augmented real samples: n_us US crops (put in surroundings) and n_ph photo crops."""
    xs, texts = [], []
    for i in rng.integers(len(us), size=n_us):
        g, b, t = us[i]
        xs.append(data.real_sample(rng, g, b, t, pad_scene=True))
        texts.append(t)
    for i in rng.integers(len(photos), size=n_ph):
        g, b, t = photos[i]
        xs.append(data.real_sample(rng, g, b, t, pad_scene=False))
        texts.append(t)
    return xs, texts


def ctc_step(model, opt, sched, ctc, xs, texts):
    """One optimisation step on a batch; returns its loss."""
    x = torch.from_numpy(np.stack(xs).astype(np.float32)[:, None] / 255.0)
    targets = torch.tensor([c for t in texts for c in data.encode(t)], dtype=torch.long)
    lengths = torch.tensor([len(t) for t in texts], dtype=torch.long)
    logp = model(x)
    loss = ctc(logp, targets, torch.full((len(texts),), logp.shape[0], dtype=torch.long), lengths)
    opt.zero_grad()
    loss.backward()
    torch.nn.utils.clip_grad_norm_(model.parameters(), 5.0)
    opt.step()
    sched.step()
    return loss.item()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--steps", type=int, default=6000)
    ap.add_argument("--batch", type=int, default=64)
    ap.add_argument("--lr", type=float, default=2e-3)
    ap.add_argument("--synth", type=int, default=60000, help="synthetic training samples rendered once")
    ap.add_argument("--seed", type=int, default=0)
    ap.add_argument("--checkpoint", default=os.path.join(data.CACHE, "reader.pt"))
    data.add_street_options(ap)
    ap.add_argument("--no-export", action="store_true")
    args = ap.parse_args()

    common.seed_everything(args.seed)
    cv2.setNumThreads(1)
    t0 = time.time()
    cache = os.path.join(data.CACHE, "cache")
    sx, st = data.build_synth(args.synth, 1, os.path.join(cache, "synth-train-%d-s1.npz" % args.synth))
    vx, vt = data.build_synth(2000, 2, os.path.join(cache, "synth-val-2000-s2.npz"))
    st = [str(t) for t in st]
    vt = [str(t) for t in vt]
    us = data.load_us(held_out=False)
    photos = data.load_photos(held_out=False)
    us_val = data.load_us(held_out=True)
    # monitoring only (the final model is the last step's, not picked on these)
    us_vx = [common.reader_input(g, b, False) for g, b, _ in us_val]
    us_vt = [t for _, _, t in us_val]
    print("data ready in %.0f s: synth %d, US train %d, photos train %d" %
          (time.time() - t0, len(sx), len(us), len(photos)), flush=True)

    # one batch: mostly synthetic, a quarter real US crops, some real photo crops
    n_us, n_ph = args.batch * 14 // 64, args.batch * 6 // 64
    n_street = args.batch * args.street_share // 64 if args.street else 0
    n_syn = args.batch - n_us - n_ph - n_street
    kx, kt = data.load_street(args.street, without=args.street_without) if n_street else ([], [])
    rng = np.random.default_rng(args.seed)
    model = Reader()
    opt = torch.optim.AdamW(model.parameters(), lr=args.lr, weight_decay=1e-4)
    sched = torch.optim.lr_scheduler.OneCycleLR(opt, max_lr=args.lr, total_steps=args.steps, pct_start=0.08)
    ctc = torch.nn.CTCLoss(blank=0, zero_infinity=True)
    model.train()
    t_train, avg = time.time(), None
    for step in range(1, args.steps + 1):
        xs, texts = rendered_samples(rng, sx, st, n_syn)
        if n_street:
            gx, gt = rendered_samples(rng, kx, kt, n_street)
            xs, texts = xs + gx, texts + gt
        rx, rt = real_samples(rng, us, photos, n_us, n_ph)
        loss = ctc_step(model, opt, sched, ctc, xs + rx, texts + rt)
        avg = loss if avg is None else 0.98 * avg + 0.02 * loss
        if step % 250 == 0 or step == args.steps:
            msg = "step %d/%d loss %.3f lr %.5f %.0f s" % (step, args.steps, avg, sched.get_last_lr()[0],
                                                         time.time() - t_train)
            if step % 500 == 0 or step == args.steps:
                msg += " | synth val %.3f | US held-out %.3f" % (exact_rate(model, vx[:500], vt[:500]),
                                                               exact_rate(model, us_vx, us_vt))
                tmp = args.checkpoint + ".tmp"
                torch.save({"model": model.state_dict(), "step": step, "args": vars(args)}, tmp)
                os.replace(tmp, args.checkpoint)
            print(msg, flush=True)
    minutes = (time.time() - t_train) / 60
    print("training took %.1f min" % minutes, flush=True)
    if not args.no_export:
        import export
        export.run(args.checkpoint, training_minutes=minutes)


if __name__ == "__main__":
    main()
