"""Plates lettered with OpenCV's Hershey stroke fonts, the machine-drawn lettering of
simple plate printers and of our own road-scene generator: thin even strokes, an "O" hardly
wider than a "0". Layouts: Russian one-row with the region box, EU with its band, US with
a state name above, Brazilian with its top band, square two-row plates. Drawn in RGB float like plates.py.
"""
import os
import sys

import cv2
import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from plates import _blend  # noqa: E402

LETTERS = "ABCDEFGHJKLMNPRSTUVWXYZ"
RU_LETTERS = "ABEKMHOPCTYX"
DIGITS = "0123456789"
FONTS = (cv2.FONT_HERSHEY_SIMPLEX, cv2.FONT_HERSHEY_DUPLEX, cv2.FONT_HERSHEY_TRIPLEX,
         cv2.FONT_HERSHEY_COMPLEX, cv2.FONT_HERSHEY_PLAIN)
STATES = ("CALIFORNIA", "TEXAS", "OHIO", "FLORIDA", "NEVADA", "OREGON", "ARIZONA", "IOWA")


def _pick(rng, chars, n):
    return "".join(chars[rng.integers(len(chars))] for _ in range(n))


def _ink(text, font, stroke_ratio):
    """The text's ink (0..1), cropped to it, drawn large."""
    scale = 4.0
    cap = cv2.getTextSize("H", font, scale, 1)[0][1]
    thick = max(1, int(round(cap * stroke_ratio)))
    (w, h), base = cv2.getTextSize(text, font, scale, thick)
    m = np.zeros((h + base + 40 + thick, w + 40 + thick), np.uint8)
    cv2.putText(m, text, (20 + thick // 2, 20 + h + thick // 2), font, scale, 255, thick, cv2.LINE_AA)
    ys, xs = np.nonzero(m > 40)
    if len(xs) == 0:
        return None
    return m[ys.min():ys.max() + 1, xs.min():xs.max() + 1].astype(np.float32) / 255.0


def _paint(canvas, mask, box, color):
    x, y, w, h = [int(round(v)) for v in box]
    w, h = max(1, w), max(1, h)
    m = cv2.resize(mask, (w, h), interpolation=cv2.INTER_AREA if w < mask.shape[1] else cv2.INTER_LINEAR)
    _blend(canvas, m, x, y, color)


def _row(canvas, rng, shown, area, ink_h, font, stroke, color):
    """Characters spread over area (x, y, w, h) in groups split at spaces and dashes, each
    group at its natural width for ink_h, squeezed to fit."""
    groups = [g for g in shown.replace("-", " ").split(" ") if g]
    inks = [_ink(g, font, stroke) for g in groups]
    widths = [i.shape[1] * ink_h / i.shape[0] for i in inks]
    gap = ink_h / 3
    natural = sum(widths) + gap * (len(groups) - 1)
    squeeze = min(1.0, area[2] / max(1.0, natural))
    x = area[0] + (area[2] - natural * squeeze) / 2
    y = area[1] + (area[3] - ink_h) / 2
    for ink, w in zip(inks, widths):
        _paint(canvas, ink, (x, y, w * squeeze, ink_h), color)
        x += (w + gap) * squeeze


def stroke_plate(rng):
    """(RGB float canvas, text, double_line) of one stroke-lettered plate."""
    font = FONTS[rng.integers(len(FONTS))]
    stroke = rng.uniform(0.09, 0.16)
    ink = (25, 25, 25)
    layout = rng.choice(5, p=[0.27, 0.32, 0.18, 0.13, 0.1])
    if layout == 0:  # Russian: main part, region box with RUS
        W, H = 520, 112
        canvas = np.full((H, W, 3), 235, np.float32)
        main = _pick(rng, RU_LETTERS, 1) + _pick(rng, DIGITS, 3) + _pick(rng, RU_LETTERS, 2)
        region = str(rng.integers(10, 100)) if rng.random() < 0.75 else str(rng.integers(102, 800))
        split = int(W * 0.74)
        _row(canvas, rng, main, (8, 4, split - 16, H - 8), H * 0.68, font, stroke, ink)
        cv2.line(canvas, (split, 0), (split, H), ink, max(1, H // 30))
        _row(canvas, rng, region, (split + 6, 4, W - split - 12, H * 0.62), H * 0.5, font, stroke, ink)
        _row(canvas, rng, "RUS", (split + 10, H * 0.7, (W - split) * 0.5, H * 0.22), H * 0.16, font, stroke, ink)
        text = main + region
    elif layout == 1:  # EU: band with the country code, one row in groups
        W, H = 520, 112
        nl = rng.random() < 0.15
        canvas = np.full((H, W, 3), (235, 200, 40) if nl else (235, 235, 235), np.float32)
        band = int(W * 0.08)
        canvas[:, :band] = (30, 60, 160)
        code = ["D", "F", "PL", "E", "NL", "I", "B"][rng.integers(7)]
        _row(canvas, rng, code, (2, H * 0.62, band - 4, H * 0.28), H * 0.22, font, stroke, (240, 240, 240))
        pattern = ["LL DDD LL", "LLL LL DDDD", "DDDD LLL", "LL DDDDD", "DD LLL D", "L LL DDD", "LL DDDD"][
            rng.integers(7)]
        shown = "".join(LETTERS[rng.integers(len(LETTERS))] if c == "L" else
                        DIGITS[rng.integers(10)] if c == "D" else c for c in pattern)
        if rng.random() < 0.3:
            shown = shown.replace(" ", "-")
        _row(canvas, rng, shown, (band + 8, 4, W - band - 16, H - 8), H * 0.68, font, stroke, ink)
        text = "".join(c for c in shown if c.isalnum())
    elif layout == 2:  # US: state name above, the characters large
        W, H = 305, 152
        canvas = np.full((H, W, 3), 235, np.float32)
        colour = [(25, 25, 25), (30, 40, 130), (140, 30, 30), (20, 90, 40)][rng.integers(4)]
        _row(canvas, rng, STATES[rng.integers(len(STATES))], (W * 0.15, H * 0.06, W * 0.7, H * 0.16),
             H * 0.11, font, stroke, colour)
        pattern = ["DLLLDDD", "LLLDDDD", "DDDLLL", "LLDDDDD", "DLLDDD"][rng.integers(5)]
        text = "".join(LETTERS[rng.integers(len(LETTERS))] if c == "L" else DIGITS[rng.integers(10)]
                       for c in pattern)
        _row(canvas, rng, text, (8, H * 0.26, W - 16, H * 0.6), H * 0.5, font, stroke, colour)
    elif layout == 3:  # Brazil: top band, ABC1D23 or ABC1234
        W, H = 400, 130
        canvas = np.full((H, W, 3), 235, np.float32)
        canvas[: int(H * 0.2)] = (30, 60, 160)
        _row(canvas, rng, "BRASIL", (W * 0.35, 2, W * 0.3, H * 0.16), H * 0.12, font, stroke, (240, 240, 240))
        pattern = "LLLDLDD" if rng.random() < 0.6 else "LLLDDDD"
        text = "".join(LETTERS[rng.integers(len(LETTERS))] if c == "L" else DIGITS[rng.integers(10)]
                       for c in pattern)
        _row(canvas, rng, text, (8, H * 0.26, W - 16, H * 0.68), H * 0.55, font, stroke, ink)
    else:  # two rows: a square plate, letters above, digits (and letters) below
        W, H = (280, 200) if rng.random() < 0.5 else (245, 165)
        canvas = np.full((H, W, 3), 235, np.float32)
        top = _pick(rng, LETTERS, int(rng.integers(2, 4)))
        bottom = "".join(DIGITS[rng.integers(10)] if c == "D" else LETTERS[rng.integers(len(LETTERS))]
                         for c in ["DDD", "DDDD", "DDDLL", "DDLL"][rng.integers(4)])
        _row(canvas, rng, top, (10, H * 0.06, W - 20, H * 0.42), H * 0.34, font, stroke, ink)
        _row(canvas, rng, bottom, (10, H * 0.52, W - 20, H * 0.42), H * 0.34, font, stroke, ink)
        text = top + bottom
        cv2.rectangle(canvas, (0, 0), (W - 1, H - 1), ink, max(1, H // 30))
        return canvas, text, True
    cv2.rectangle(canvas, (0, 0), (canvas.shape[1] - 1, canvas.shape[0] - 1), ink, max(1, canvas.shape[0] // 30))
    return canvas, text, False
