"""What every training script here shares: where the data lies, how it is split, the
symbols a plate carries and the shapes the SDK feeds the networks.

The splits are fixed rules on file names, so any script (and the C++ benchmark) can
tell a held-out picture from a training one without a list.
"""
import hashlib
import os
import random

import numpy as np

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.environ.get("OVN_DATA", os.path.join(os.path.dirname(REPO), "shared", "data"))
# OVN_MODELS exports candidates elsewhere, to be measured (bench_sdk --networks) before they replace these.
MODELS = os.environ.get("OVN_MODELS", os.path.join(REPO, "platform", "vimora_numbers", "models"))

# Digits then Latin capitals; CTC blank is class 0, symbol i is class i + 1.
ALPHABET = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"

# Reader input: grey/255, 1x1xREADER_HxREADER_W. Finder input: grey/255, letterboxed at
# the top-left corner, padding FINDER_PAD.
READER_W, READER_H = 128, 32
FINDER_W, FINDER_H, FINDER_STRIDE = 512, 288, 4
FINDER_PAD = 0.5


def fnv1a(name):
    """FNV-1a 32-bit of a file name's UTF-8 bytes (the C++ benchmark uses the same)."""
    h = 0x811C9DC5
    for b in name.encode("utf-8"):
        h = ((h ^ b) * 0x01000193) & 0xFFFFFFFF
    return h


def photo_held_out(file_name):
    """plates-dev: odd hashes are never trained or tuned on; figures are reported on them."""
    return fnv1a(file_name) % 2 == 1


def us_crop_held_out(file_name):
    """plate-crops-us: one in five held out for the reader's figures and calibration."""
    return fnv1a(file_name) % 5 == 0


def read_tsv(path):
    with open(path, encoding="utf-8") as f:
        return [line.rstrip("\n").split("\t") for line in f if line.strip()]


def photos(held_out):
    """plates-dev rows (file, x, y, w, h, text) of one side of the split."""
    rows = read_tsv(os.path.join(DATA, "plates-dev", "truth.tsv"))
    return [(r[0], int(r[1]), int(r[2]), int(r[3]), int(r[4]), r[5]) for r in rows
            if photo_held_out(r[0]) == held_out]


def us_crops(held_out):
    """plate-crops-us rows (file, state, text) of one side of the split."""
    rows = read_tsv(os.path.join(DATA, "plate-crops-us", "truth.tsv"))
    return [(r[0], r[1], r[2]) for r in rows if us_crop_held_out(r[0]) == held_out]


def sha256_file(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


# The data sets the networks learn from, each a folder below DATA.
DATA_SETS = ("plates-dev", "plate-crops-us", "glyphs-br", "glyphs-gb")


def data_checksums():
    """sha256 of each data set: of its files' names and checksums in name order, so that a
    manifest tells which pictures and truths made its network. Keyed by the folder's name in
    camel case, which OpenCV's FileStorage takes as a key."""
    out = {}
    for name in DATA_SETS:
        folder = os.path.join(DATA, name)
        h = hashlib.sha256()
        for root, _, files in sorted(os.walk(folder)):
            for f in sorted(files):
                path = os.path.join(root, f)
                h.update(("%s %s\n" % (os.path.relpath(path, folder), sha256_file(path))).encode("utf-8"))
        parts = name.split("-")
        out[parts[0] + "".join(p.capitalize() for p in parts[1:])] = h.hexdigest()
    return out


def seed_everything(seed):
    random.seed(seed)
    np.random.seed(seed)
    import torch
    torch.manual_seed(seed)
    torch.set_num_threads(int(os.environ.get("OVN_TRAIN_THREADS", "1")))


def reader_crop_region(x, y, w, h):
    """The part of a frame the reader sees around a plate's upright box (floats)."""
    return x - 0.06 * w, y - 0.12 * h, w * 1.12, h * 1.24


def reader_input(grey, box, double_line):
    """Reader input (READER_HxREADER_W uint8) from a grey frame and a plate box (x, y, w, h).
    A two-row plate is cut into its upper and lower parts, laid side by side."""
    import cv2
    x, y, w, h = reader_crop_region(*box)
    if not double_line:
        return sample_region(grey, x, y, w, h, READER_W, READER_H)
    top = sample_region(grey, x, y, w, h * 0.55, READER_W // 2, READER_H)
    bottom = sample_region(grey, x, y + h * 0.45, w, h * 0.55, READER_W // 2, READER_H)
    return np.concatenate([top, bottom], axis=1)


def sample_region(grey, x, y, w, h, out_w, out_h):
    """Samples the region (x, y, w, h) into out_w x out_h, edges replicated (as cv::warpAffine
    with INTER_LINEAR and BORDER_REPLICATE in the SDK)."""
    import cv2
    if w > 2 * out_w or h > 2 * out_h:
        # Shrinking a lot: smooth a patch around the region first so it does not alias.
        sigma = 0.5 * (max(w / out_w, h / out_h) - 1)
        pad = int(np.ceil(3 * sigma)) + 2
        x0, y0 = max(0, int(np.floor(x)) - pad), max(0, int(np.floor(y)) - pad)
        x1 = min(grey.shape[1], int(np.ceil(x + w)) + pad)
        y1 = min(grey.shape[0], int(np.ceil(y + h)) + pad)
        if x1 > x0 and y1 > y0:
            grey = cv2.GaussianBlur(grey[y0:y1, x0:x1], (0, 0), sigma)
            x, y = x - x0, y - y0
    m = np.array([[out_w / w, 0, -x * out_w / w], [0, out_h / h, -y * out_h / h]], dtype=np.float64)
    return cv2.warpAffine(grey, m, (out_w, out_h), flags=cv2.INTER_LINEAR, borderMode=cv2.BORDER_REPLICATE)


def finder_input(grey):
    """Finder input (FINDER_HxFINDER_W float32 in 0..1) and the scale from frame to input."""
    import cv2
    H, W = grey.shape[:2]
    s = min(FINDER_W / W, FINDER_H / H)
    w, h = max(1, round(W * s)), max(1, round(H * s))
    out = np.full((FINDER_H, FINDER_W), FINDER_PAD, dtype=np.float32)
    out[:h, :w] = cv2.resize(grey, (w, h), interpolation=cv2.INTER_AREA).astype(np.float32) / 255.0
    return out, s
