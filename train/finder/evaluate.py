"""Evaluates a finder ONNX in cv2.dnn (one thread) with the decoding the C++ uses:
3x3 local maxima of max(ch0, ch1) above a threshold, at most MAX_DETECTIONS, boxes mapped
back to the frame by dividing by the letterbox scale.

python3 train/finder/evaluate.py MODEL.onnx [VAL_SCENES_DIR] [--threshold T] [--json OUT]

Without --threshold it is chosen on the training photographs and the synthetic validation
scenes (never on the held-out photographs), then figures are computed at it.
"""
import argparse
import glob
import json
import os
import sys
import time

import cv2
import numpy as np

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import common  # noqa: E402

MAX_DETECTIONS = 12
DUPLICATE_IOU = 0.4

LOW = 0.05  # decode once at this floor, then filter per threshold


def load_net(path):
    cv2.setNumThreads(1)
    return cv2.dnn.readNetFromONNX(path)


def run(net, x):
    net.setInput(x.reshape(1, 1, common.FINDER_H, common.FINDER_W).astype(np.float32))
    return net.forward()[0]


def decode(maps, threshold, scale=1.0, frame=None):
    """[(score, x, y, w, h, cls)] in frame pixels, best first: what the C++ returns (offsets
    clamped to 0..1, log sizes to 0..9, boxes clipped to the frame, tiny ones dropped, a box
    overlapping a better one by IoU > DUPLICATE_IOU skipped)."""
    score = np.maximum(maps[0], maps[1])
    peak = cv2.dilate(score, np.ones((3, 3), np.uint8))
    rows, cols = np.nonzero((score >= peak) & (score >= threshold))
    order = np.argsort(-score[rows, cols], kind="stable")
    fw, fh = frame if frame is not None else (common.FINDER_W / scale, common.FINDER_H / scale)
    out = []
    S = common.FINDER_STRIDE
    for k in order:
        if len(out) == MAX_DETECTIONS:
            break
        r, c = rows[k], cols[k]
        cx = (c + np.clip(maps[2, r, c], 0, 1)) * S
        cy = (r + np.clip(maps[3, r, c], 0, 1)) * S
        w, h = np.exp(np.clip(maps[4, r, c], 0, 9)), np.exp(np.clip(maps[5, r, c], 0, 9))
        x0, y0 = max(0.0, (cx - w / 2) / scale), max(0.0, (cy - h / 2) / scale)
        x1, y1 = min(fw, (cx + w / 2) / scale), min(fh, (cy + h / 2) / scale)
        if x1 - x0 < 2 or y1 - y0 < 2:
            continue
        box = (float(score[r, c]), x0, y0, x1 - x0, y1 - y0, int(maps[1, r, c] > maps[0, r, c]))
        if any(iou(b[1:5], box[1:5]) > DUPLICATE_IOU for b in out):
            continue
        out.append(box)
    return out


def iou(a, b):
    ax1, ay1, bx1, by1 = a[0] + a[2], a[1] + a[3], b[0] + b[2], b[1] + b[3]
    iw = max(0.0, min(ax1, bx1) - max(a[0], b[0]))
    ih = max(0.0, min(ay1, by1) - max(a[1], b[1]))
    inter = iw * ih
    return inter / (a[2] * a[3] + b[2] * b[3] - inter + 1e-9)


def photo_detections(net, rows):
    """Per photo: (truth box, country, detections at LOW)."""
    out = []
    folder = os.path.join(common.DATA, "plates-dev")
    for name, x, y, w, h, _ in rows:
        grey = cv2.cvtColor(cv2.imread(os.path.join(folder, name)), cv2.COLOR_BGR2GRAY)
        inp, s = common.finder_input(grey)
        out.append(((x, y, w, h), name.split("-")[0], decode(run(net, inp), LOW, s, (grey.shape[1], grey.shape[0]))))
    return out


def photo_figures(items, thr):
    """Recall at IoU 0.5 / 0.3 of the labelled plate, and boxes that miss it (per photo).
    Unlabelled plates of other cars count among the false boxes."""
    res = {}
    for group in ["all"] + sorted({c for _, c, _ in items}):
        sel = [it for it in items if group == "all" or it[1] == group]
        r5 = r3 = false = 0
        for truth, _, dets in sel:
            d = [b for b in dets if b[0] >= thr]
            ious = [iou(b[1:5], truth) for b in d]
            r5 += any(v >= 0.5 for v in ious)
            r3 += any(v >= 0.3 for v in ious)
            false += sum(v < 0.3 for v in ious)
        n = len(sel)
        res[group] = {"photos": n, "recall50": round(r5 / n, 4), "recall30": round(r3 / n, 4),
                      "falsePerPhoto": round(false / n, 3)}
    return res


def load_scenes(folder):
    xs, valid, boxes = [], [], []
    for path in sorted(glob.glob(os.path.join(folder, "chunk*.npz"))):
        if path.endswith(".tmp.npz"):
            continue
        d = np.load(path)
        xs.append(d["x"])
        valid.append(d["valid"])
        boxes.append(d["boxes"])
    return np.concatenate(xs), np.concatenate(valid), np.concatenate(boxes)


def scene_detections(net, folder):
    xs, valid, boxes = load_scenes(folder)
    out = []
    for x, (vw, vh), b in zip(xs, valid, boxes):
        inp = x.astype(np.float32) / 255
        inp[vh:, :] = common.FINDER_PAD
        inp[:, vw:] = common.FINDER_PAD
        truths = [(cx - w / 2, cy - h / 2, w, h, int(c)) for cx, cy, w, h, c in b if c >= 0]
        out.append((truths, decode(run(net, inp), LOW, 1.0, (vw, vh))))
    return out


def scene_figures(items, thr):
    """Plate recall at IoU 0.5 (all, and by plate width in input pixels), class accuracy of
    found plates, and boxes matching no plate per scene."""
    found = total = false = cls_ok = 0
    by_w = {"below24": [0, 0], "from24to64": [0, 0], "from64to160": [0, 0], "from160": [0, 0]}
    for truths, dets in items:
        d = [b for b in dets if b[0] >= thr]
        for t in truths:
            ious = [iou(b[1:5], t[:4]) for b in d]
            hit = bool(ious) and max(ious) >= 0.5
            found += hit
            total += 1
            if hit:
                cls_ok += d[int(np.argmax(ious))][5] == t[4]
            key = "below24" if t[2] < 24 else "from24to64" if t[2] < 64 else "from64to160" if t[2] < 160 else "from160"
            by_w[key][0] += hit
            by_w[key][1] += 1
        false += sum(all(iou(b[1:5], t[:4]) < 0.3 for t in truths) for b in d)
    return {"scenes": len(items), "plates": total, "recall50": round(found / max(1, total), 4),
            "recall50ByInputWidth": {k: round(v[0] / max(1, v[1]), 4) for k, v in by_w.items()},
            "rowsCorrect": round(cls_ok / max(1, found), 4),
            "falsePerScene": round(false / max(1, len(items)), 3)}


def choose_threshold(train_items, val_items):
    """Best mean recall (IoU 0.5) over the training photos and the synthetic validation
    scenes, less 0.01 per false box per picture: one false candidate a picture is worth
    one point of recall, since the reader rejects most of them."""
    best = None
    for t in np.round(np.arange(0.1, 0.81, 0.05), 2):
        p = photo_figures(train_items, t)["all"]
        v = scene_figures(val_items, t) if val_items else {"recall50": p["recall50"], "falsePerScene": p["falsePerPhoto"]}
        gain = (p["recall50"] + v["recall50"]) / 2 - 0.01 * (p["falsePerPhoto"] + v["falsePerScene"]) / 2
        print("thr %.2f  train photos recall %.3f false %.2f | synth recall %.3f false %.2f | %.4f" %
              (t, p["recall50"], p["falsePerPhoto"], v["recall50"], v["falsePerScene"], gain))
        if best is None or gain > best[1] + 1e-9:
            best = (float(t), gain)
    return best[0]


def timing(net, n=60):
    """Median wall and CPU milliseconds of one inference on this (single) thread; the CPU
    time is what to compare with the budget on a machine shared with other work."""
    x = np.random.default_rng(0).random((common.FINDER_H, common.FINDER_W)).astype(np.float32)
    for _ in range(5):
        run(net, x)
    wall, cpu = [], []
    for _ in range(n):
        t, c = time.perf_counter(), time.thread_time()
        run(net, x)
        wall.append(time.perf_counter() - t)
        cpu.append(time.thread_time() - c)
    return round(float(np.median(wall) * 1000), 2), round(float(np.median(cpu) * 1000), 2)


def evaluate(model, val_dir=None, threshold=None):
    net = load_net(model)
    train_items = photo_detections(net, common.photos(held_out=False))
    val_items = scene_detections(net, val_dir) if val_dir else []
    if threshold is None:
        threshold = choose_threshold(train_items, val_items)
    test_items = photo_detections(net, common.photos(held_out=True))
    wall, cpu = timing(net)
    figs = {
        "heldOutPhotos": photo_figures(test_items, threshold),
        "trainPhotos": photo_figures(train_items, threshold)["all"],
        "inferenceMsWall": wall, "inferenceMsCpu": cpu,
    }
    if val_items:
        figs["syntheticValidation"] = scene_figures(val_items, threshold)
    return threshold, figs


if __name__ == "__main__":
    ap = argparse.ArgumentParser()
    ap.add_argument("model")
    ap.add_argument("val_dir", nargs="?")
    ap.add_argument("--threshold", type=float)
    ap.add_argument("--json")
    a = ap.parse_args()
    thr, figs = evaluate(a.model, a.val_dir, a.threshold)
    print("threshold", thr)
    print(json.dumps(figs, indent=1))
    if a.json:
        with open(a.json, "w") as f:
            json.dump({"threshold": thr, "figures": figs}, f, indent=1)
