"""Exports a finder checkpoint to ONNX (opset 11, BatchNorm folded), checks OpenCV loads it
and agrees with torch, evaluates it and writes the model and its manifest.

python3 train/finder/export.py CHECKPOINT VAL_SCENES_DIR [--threshold T]
"""
import argparse
import json
import os
import sys

import cv2
import numpy as np
import onnx
import torch

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
sys.path.insert(0, HERE)
import common  # noqa: E402
import evaluate  # noqa: E402
from model import Finder, fused_copy, inline_identities  # noqa: E402

NAME = "plate_finder"
# What made the model, for its manifest; the street stage (a checkpoint trained from an exported
# model, --init-onnx) adds its part to each.
STAGES = ("/usr/bin/python3 train/finder/run.py (render.py scenes-s1 16000 seed 1, render.py val-s2 "
          "1000 seed 2, train.py 5000 steps, render.py hard-s3 5000 seed 3 --hard, train.py "
          "scenes-s1,hard-s3 800 steps --init <the 5000-step run> --lr 2e-4, export.py")
STREET_STAGE = ("; then train/street/render.py street 5000 160 (scene_gen seeds 5000-5159), train.py "
                "scenes-s1 (its first 1500),hard-s3,street/finder:0.2 3000 steps --init-onnx <the model "
                "exported before> --lr 2e-4, export.py --threshold 0.25")
WORK_FILES = "; work files in /tmp/ovn-train/finder)"
DATA = ("plates-dev: the 119 photos with photo_held_out false (backgrounds and real plates); "
        "plate-crops-us: the 594 crops with us_crop_held_out false; train/synth/plates.py rendered "
        "plates; procedural backgrounds; for the fine-tune, 5000 hard-negative scenes (plate-like "
        "labels and codes off vehicles, every plate on a vehicle)")
STREET_DATA = ("; for the last fine-tune, 8000 frames of 160 generated road scenes (tools/scene_gen seeds "
               "5000-5159, every 6th frame; its street's shop lettering, signs and cabinet labels as "
               "negatives, its plates as positives, partly hidden ones neither), none of the seeds the "
               "benchmark reads")
FIGURES_ON = ". Figures on the 94 held-out photos."


def manifest_texts(street):
    """(command, data) of a model with or without the street stage."""
    return (STAGES + (STREET_STAGE if street else "") + WORK_FILES,
            DATA + (STREET_DATA if street else "") + FIGURES_ON)


def export_onnx(ckpt_path, out_path):
    state = torch.load(ckpt_path, map_location="cpu")
    model = Finder()
    model.load_state_dict(state["model"])
    model.eval()
    fused = fused_copy(model)
    x = torch.rand(1, 1, common.FINDER_H, common.FINDER_W)
    tmp = out_path + ".raw"
    torch.onnx.export(fused, x, tmp, input_names=["image"], output_names=["maps"],
                      opset_version=11, do_constant_folding=True)
    m = inline_identities(onnx.load(tmp))
    os.remove(tmp)
    onnx.checker.check_model(m)
    onnx.save(m, out_path)
    # OpenCV must load it and agree with the unfused torch model
    cv2.setNumThreads(1)
    net = cv2.dnn.readNetFromONNX(out_path)
    grey = cv2.cvtColor(cv2.imread(os.path.join(common.DATA, "plates-dev",
                                                common.photos(False)[0][0])), cv2.COLOR_BGR2GRAY)
    inp, _ = common.finder_input(grey)
    worst = 0.0
    for t in (x, torch.from_numpy(inp)[None, None]):
        net.setInput(t.numpy())
        got = net.forward()
        with torch.no_grad():
            want = model(t).numpy()
        assert got.shape == (1, 6, common.FINDER_H // 4, common.FINDER_W // 4), got.shape
        worst = max(worst, float(np.abs(got - want).max()))
    assert worst < 1e-3, worst
    return state, worst


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("checkpoint")
    ap.add_argument("val_dir", nargs="?")
    ap.add_argument("--threshold", type=float)
    a = ap.parse_args()
    os.makedirs(common.MODELS, exist_ok=True)
    onnx_path = os.path.join(common.MODELS, NAME + ".onnx")
    tmp_onnx = onnx_path + ".tmp"
    state, diff = export_onnx(a.checkpoint, tmp_onnx)
    thr, figs = evaluate.evaluate(tmp_onnx, a.val_dir, a.threshold)
    figs["opencvVsTorchMaxDiff"] = float("%.3g" % diff)
    figs["trainSteps"] = int(state["step"])
    figs["trainMinutes"] = round(state["seconds"] / 60, 1)
    figs["trainScenes"] = int(state["scenes"])
    command, data = manifest_texts(bool(state.get("frozen")))
    manifest = {
        "file": NAME + ".onnx", "sha256": common.sha256_file(tmp_onnx),
        "inputWidth": common.FINDER_W, "inputHeight": common.FINDER_H,
        "stride": common.FINDER_STRIDE, "padValue": common.FINDER_PAD,
        "scoreThreshold": thr, "maxDetections": evaluate.MAX_DETECTIONS,
        "command": command, "data": data, "dataChecksums": common.data_checksums(), "figures": figs,
    }
    json_path = os.path.join(common.MODELS, NAME + ".json")
    with open(json_path + ".tmp", "w") as f:
        json.dump(manifest, f, indent=2)
        f.write("\n")
    # the model first, then the manifest that names its hash
    os.replace(tmp_onnx, onnx_path)
    os.replace(json_path + ".tmp", json_path)
    print(json.dumps(manifest, indent=2))


if __name__ == "__main__":
    main()
