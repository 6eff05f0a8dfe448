"""Exports a verifier checkpoint to ONNX (opset 11, static 1x1x48x96 input), checks that
OpenCV's DNN gives torch's numbers, measures it through OpenCV's DNN on held-out samples and
writes the manifest beside the model.

python3 train/verifier/export.py CHECKPOINT --threshold T --val GEN_VAL.npz --real REAL_HELD_OUT.npz
    --command "..." [--out-dir platform/vimora_numbers/models]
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
sys.path.insert(0, os.path.dirname(HERE))
sys.path.insert(0, HERE)
import common  # noqa: E402
from context import INPUT_H, INPUT_W, SPAN  # noqa: E402
from train import Verifier  # noqa: E402


DATA = ("candidates of the shipped finder (threshold 0.2), each cut three times with its box jittered: on "
        "frames of tools/scene_gen (built at commit 6757c61, unchanged since 0075e95) seeds 6000-6059 (every 10th frame; plates in view are plates, candidates "
        "overlapping no plate are not) and on the labelled plates of the 119 plates-dev photos with "
        "photo_held_out false. Figures: generated seeds 9000-9011 and the 94 held-out photos' plates.")


def scores(net, x):
    out = []
    for crop in x:
        net.setInput(crop.astype(np.float32)[None, None] / 255)
        out.append(float(net.forward().ravel()[0]))
    return np.array(out)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("checkpoint")
    ap.add_argument("--threshold", type=float, required=True)
    ap.add_argument("--val", required=True)
    ap.add_argument("--real", required=True)
    ap.add_argument("--command", required=True)
    ap.add_argument("--out-dir", default=common.MODELS)
    a = ap.parse_args()
    model = Verifier()
    model.load_state_dict(torch.load(a.checkpoint))
    model.eval()
    onnx_path = os.path.join(a.out_dir, "plate_verifier.onnx")
    dummy = torch.zeros(1, 1, INPUT_H, INPUT_W)
    torch.onnx.export(model, dummy, onnx_path, opset_version=11, input_names=["image"], output_names=["plate"])
    cv2.setNumThreads(1)
    net = cv2.dnn.readNetFromONNX(onnx_path)
    val, real = np.load(a.val), np.load(a.real)
    probe = torch.from_numpy(val["x"][:16].astype(np.float32)[:, None] / 255)
    with torch.no_grad():
        expected = model(probe).numpy().ravel()
    got = scores(net, val["x"][:16])
    assert np.abs(expected - got).max() < 1e-4, (expected, got)
    s_val, s_real = scores(net, val["x"]), scores(net, real["x"])
    t0 = time.perf_counter()
    scores(net, val["x"][:200])
    ms = (time.perf_counter() - t0) * 1000 / 200
    y = val["y"]
    figures = {
        "generatedPlatesKept": round(float((s_val[y == 1] >= a.threshold).mean()), 4),
        "generatedNotPlatesPassed": round(float((s_val[y == 0] >= a.threshold).mean()), 4),
        "generatedSamples": {"plates": int((y == 1).sum()), "notPlates": int((y == 0).sum())},
        "realHeldOutPlatesKept": round(float((s_real >= a.threshold).mean()), 4),
        "realHeldOutPlates": int(len(s_real)),
        "millisecondsPerCandidate": round(ms, 3),
    }
    manifest = {
        "file": "plate_verifier.onnx",
        "sha256": common.sha256_file(onnx_path),
        "inputWidth": INPUT_W,
        "inputHeight": INPUT_H,
        "span": SPAN,
        "threshold": a.threshold,
        "command": a.command,
        "data": DATA,
        "dataChecksums": common.data_checksums(),
        "figures": figures,
    }
    with open(os.path.join(a.out_dir, "plate_verifier.json"), "w") as f:
        json.dump(manifest, f, indent=2)
        f.write("\n")
    print(json.dumps(figures, indent=2))


if __name__ == "__main__":
    main()
