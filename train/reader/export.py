"""Exports a reader checkpoint to ONNX, checks OpenCV reads it as torch does, measures it on
the held-out data through OpenCV's DNN (as the plug-in runs it), fits the reliability
calibration and writes the sidecar JSON.

    /usr/bin/python3 train/reader/export.py [--checkpoint /tmp/ovn-train/reader/reader.pt]
"""
import argparse
import json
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
from model import Exported, Reader  # noqa: E402

ONNX_PATH = os.path.join(common.MODELS, "plate_reader.onnx")
JSON_PATH = os.path.join(common.MODELS, "plate_reader.json")
CAL_JITTERS = 3  # jittered boxes per held-out crop, besides the plate box itself


def decode(probs):
    """Greedy CTC reading of T x 37 probabilities and its raw confidence: the product over
    emitted characters of the highest probability of that character within its run."""
    best = probs.argmax(1)
    text, raw = [], 1.0
    prev, run_max = 0, 0.0
    for t, c in enumerate(best):
        c = int(c)
        if c != prev:
            if prev != 0:
                raw *= run_max
            if c != 0:
                text.append(common.ALPHABET[c - 1])
                run_max = 0.0
        if c != 0:
            run_max = max(run_max, float(probs[t, c]))
        prev = c
    if prev != 0:
        raw *= run_max
    return "".join(text), (raw if text else 0.0)


def _dedupe_identities(path):
    """torch shares equal initialisers through Identity nodes, which OpenCV 4.6 cannot read;
    give each its own copy."""
    import onnx
    from onnx import numpy_helper
    m = onnx.load(path)
    inits = {i.name: i for i in m.graph.initializer}
    keep = []
    changed = False
    for n in m.graph.node:
        if n.op_type == "Identity" and n.input[0] in inits:
            t = numpy_helper.from_array(numpy_helper.to_array(inits[n.input[0]]), n.output[0])
            m.graph.initializer.append(t)
            changed = True
        else:
            keep.append(n)
    if changed:
        del m.graph.node[:]
        m.graph.node.extend(keep)
        onnx.checker.check_model(m)
        onnx.save(m, path)


def _net(path):
    net = cv2.dnn.readNetFromONNX(path)
    net.setPreferableBackend(cv2.dnn.DNN_BACKEND_OPENCV)
    net.setPreferableTarget(cv2.dnn.DNN_TARGET_CPU)
    return net


def _probs(net, x):
    net.setInput(x.astype(np.float32)[None, None] / 255.0)
    return net.forward()[0]


def read_all(net, xs):
    return [decode(_probs(net, x)) for x in xs]


def isotonic(y):
    """Pool-adjacent-violators: the non-decreasing fit of y (already sorted by score)."""
    vals, wts, sizes = [], [], []
    for v in y:
        vals.append(float(v))
        wts.append(1.0)
        sizes.append(1)
        while len(vals) > 1 and vals[-2] > vals[-1]:
            w = wts[-2] + wts[-1]
            v = (vals[-2] * wts[-2] + vals[-1] * wts[-1]) / w
            s = sizes[-2] + sizes[-1]
            vals[-2:], wts[-2:], sizes[-2:] = [v], [w], [s]
    return np.repeat(vals, sizes)


def fit_calibration(raw, correct, n_knots=14, target=0.95):
    """Knots (raw ascending, reliability non-decreasing in 0..1): the isotonic exact rate,
    bent so that readings at reliability >= 0.5 are right at least `target` of the time."""
    order = np.argsort(raw, kind="stable")
    r, c = np.asarray(raw)[order], np.asarray(correct, np.float64)[order]
    fit = isotonic(c)
    # lowest raw from which everything above it is right often enough (with a small margin)
    prec_above = np.cumsum(c[::-1])[::-1] / np.arange(len(c), 0, -1)
    ok = np.nonzero(prec_above >= target + 0.01)[0]
    qs = np.unique(np.quantile(r, np.linspace(0, 1, n_knots)))
    if len(ok):
        t_half = float(r[ok[0]])
        below = r[r < t_half]
        # the crossing of 0.5 lies exactly at t_half: 0.49 at the last raw below it
        knots = np.unique(np.concatenate([qs, [t_half], below[-1:]]))
    else:  # never right often enough: nothing reaches 0.5
        t_half = np.inf
        knots = qs
    rel = np.interp(knots, r, fit)
    low = knots < t_half
    if low.any() and rel[low].max() > 0.49:
        rel[low] *= 0.49 / rel[low].max()  # squeezed under 0.5, order kept
    rel[~low] = np.maximum(rel[~low], 0.5)
    rel[knots == t_half] = 0.5
    rel = np.clip(np.maximum.accumulate(rel), 0.0, 1.0)
    if knots[0] > 0:  # an empty reading (raw 0) is never right
        knots, rel = np.concatenate([[0.0], knots]), np.concatenate([[0.0], rel])
    return [float(k) for k in knots], [round(float(v), 4) for v in rel]


def reliability(raw, knots, rel):
    return np.interp(raw, knots, rel)


def calibration_figures(raw, correct, knots, rel):
    rv = reliability(np.asarray(raw), knots, rel)
    c = np.asarray(correct, bool)
    out = {}
    sel = rv >= 0.5
    out["precisionAtReliability05"] = round(float(c[sel].mean()), 4) if sel.any() else 0.0
    out["shareAtReliability05"] = round(float(sel.mean()), 4)
    for lo, name in [(0.0, "q1"), (0.25, "q2"), (0.5, "q3"), (0.75, "q4")]:
        s = (rv >= lo) & ((rv < lo + 0.25) if lo < 0.75 else (rv <= 1.0))
        out["exactRate_%s_%.2f_%.2f" % (name, lo, lo + 0.25)] = \
            "%.3f of %d" % (c[s].mean(), s.sum()) if s.any() else "none"
    return out


def bench_ms(net, runs=400):
    x = np.random.default_rng(0).integers(0, 256, (32, 128)).astype(np.uint8)
    for _ in range(20):
        _probs(net, x)
    times = []
    for _ in range(runs):
        t = time.perf_counter()
        _probs(net, x)
        times.append(time.perf_counter() - t)
    return float(np.median(times) * 1000)


def street_checksums(checkpoint):
    import finetune  # it imports this module
    return finetune.street_checksums(checkpoint)


def run(checkpoint, training_minutes=None, command=None, extra_data=""):
    """command: what made the checkpoint (train.py's own by default); extra_data: what a
    later stage added to the training data."""
    cv2.setNumThreads(1)
    torch.set_num_threads(1)
    ck = torch.load(checkpoint, map_location="cpu")
    reader = Reader()
    reader.load_state_dict(ck["model"])
    model = Exported(reader).eval()
    os.makedirs(common.MODELS, exist_ok=True)
    tmp_onnx = os.path.join(common.MODELS, ".plate_reader.onnx.tmp")
    tmp_json = os.path.join(common.MODELS, ".plate_reader.json.tmp")
    torch.onnx.export(model, torch.zeros(1, 1, common.READER_H, common.READER_W), tmp_onnx,
                      input_names=["image"], output_names=["probs"], opset_version=11,
                      do_constant_folding=True)
    _dedupe_identities(tmp_onnx)
    net = _net(tmp_onnx)

    # the same numbers from OpenCV as from torch
    us_val = data.load_us(held_out=True)
    probe = [common.reader_input(g, b, False) for g, b, _ in us_val[:4]]
    probe.append(np.random.default_rng(5).integers(0, 256, (32, 128)).astype(np.uint8))
    worst = 0.0
    for x in probe:
        with torch.no_grad():
            ref = model(torch.from_numpy(x.astype(np.float32)[None, None] / 255.0)).numpy()[0]
        out = _probs(net, x)
        assert out.shape == (32, 37), out.shape
        worst = max(worst, float(np.abs(out - ref).max()))
    assert worst < 1e-4, "OpenCV and torch differ by %g" % worst
    print("OpenCV matches torch within %.2g" % worst, flush=True)

    # held-out US crops: the plate box, then jittered boxes, for the calibration
    us_x = [common.reader_input(g, b, False) for g, b, _ in us_val]
    us_t = [t for _, _, t in us_val]
    us_read = read_all(net, us_x)
    us_exact = float(np.mean([a == t for (a, _), t in zip(us_read, us_t)]))
    cal_x, cal_t = list(us_x), list(us_t)
    for k, (g, b, t) in enumerate(us_val):
        rng = np.random.default_rng(1000 + k)
        for _ in range(CAL_JITTERS):
            cal_x.append(common.reader_input(g, data.jitter_box(rng, b), False))
            cal_t.append(t)
    cal_read = us_read + read_all(net, cal_x[len(us_x):])
    cal_raw = [r for _, r in cal_read]
    cal_ok = [a == t for (a, _), t in zip(cal_read, cal_t)]
    jit_exact = float(np.mean(cal_ok[len(us_x):]))
    knots, rel = fit_calibration(cal_raw, cal_ok)

    # untouched photos, truth box
    ph = data.load_photos(held_out=True)
    ph_read = read_all(net, [common.reader_input(g, b, False) for g, b, _ in ph])
    ph_exact = float(np.mean([a == t for (a, _), t in zip(ph_read, [t for _, _, t in ph])]))
    by_country = {}
    for (f, *_, t), (a, _) in zip(common.photos(True), ph_read):
        by_country.setdefault(f[:2], []).append(a == t)

    z = np.load(os.path.join(data.CACHE, "cache", "synth-val-2000-s2.npz"))
    sv_read = read_all(net, z["x"])
    sv_exact = float(np.mean([a == str(t) for (a, _), t in zip(sv_read, z["t"])]))
    ms = bench_ms(net)

    figures = {
        "usHeldOutCrops": len(us_val),
        "usHeldOutExact": round(us_exact, 4),
        "usHeldOutJitteredBoxExact": round(jit_exact, 4),
        "photosHeldOut": len(ph),
        "photosHeldOutTruthBoxExact": round(ph_exact, 4),
        "photosHeldOutTruthBoxExactByCountry": ", ".join(
            "%s %.3f of %d" % (k, np.mean(v), len(v)) for k, v in sorted(by_country.items())),
        "syntheticValidationExact": round(sv_exact, 4),
        "calibrationReadings": len(cal_raw),
        "opencvMsPerCrop": round(ms, 3),
        "trainingSteps": int(ck["step"]),
    }
    if training_minutes is not None:
        figures["trainingMinutes"] = round(training_minutes, 1)
    figures.update(calibration_figures(cal_raw, cal_ok, knots, rel))

    sha = common.sha256_file(tmp_onnx)
    side = {
        "file": "plate_reader.onnx",
        "sha256": sha,
        "inputWidth": common.READER_W,
        "inputHeight": common.READER_H,
        "alphabet": common.ALPHABET,
        "blank": 0,
        "calibrationRaw": knots,
        "calibrationReliability": rel,
        "command": command or "/usr/bin/python3 train/reader/train.py --steps %d" % ck["args"]["steps"],
        "data": ("synthetic plates (train/synth/plates.py, 60000 rendered with seed 1, incl. real "
                 "glyph crops of glyphs-br and glyphs-gb); plate-crops-us training side "
                 "(us_crop_held_out false, %d crops); plates-dev training side (photo_held_out "
                 "false, truth box, jittered). Figures and calibration: plate-crops-us held-out "
                 "side (%d crops, plate box = crop less %.1f%%/%.1f%% margins, plus %d jittered "
                 "boxes each); plates-dev held-out side (%d untouched photos, truth box)"
                 % (len(data.load_us(False)), len(us_val), 100 * data.US_MARGIN_X,
                    100 * data.US_MARGIN_Y, CAL_JITTERS, len(ph))) + extra_data,
        "dataChecksums": {**common.data_checksums(), **street_checksums(checkpoint)},
        "figures": figures,
    }
    with open(tmp_json, "w") as f:
        json.dump(side, f, indent=1)
    # cv::FileStorage must read it
    fs = cv2.FileStorage(tmp_json, cv2.FILE_STORAGE_READ | cv2.FILE_STORAGE_FORMAT_JSON)
    assert fs.getNode("alphabet").string() == common.ALPHABET
    assert fs.getNode("calibrationRaw").size() == len(knots)
    fs.release()
    os.replace(tmp_onnx, ONNX_PATH)
    os.replace(tmp_json, JSON_PATH)
    print(json.dumps(figures, indent=1))
    print("knots", list(zip(knots, rel)))
    return side


if __name__ == "__main__":
    ap = argparse.ArgumentParser()
    ap.add_argument("--checkpoint", default=os.path.join(data.CACHE, "reader.pt"))
    ap.add_argument("--training-minutes", type=float, help="how long the training took, for the figures")
    a = ap.parse_args()
    if "init" in torch.load(a.checkpoint, map_location="cpu")["args"]:
        # a later stage's checkpoint: its commands and data are those of every stage
        import finetune
        run(a.checkpoint, a.training_minutes, command=finetune.made_by(a.checkpoint),
            extra_data=finetune.stage_data(a.checkpoint))
    else:
        run(a.checkpoint, a.training_minutes)
