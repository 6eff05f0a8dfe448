"""Composited training scenes for the plate finder.

A scene is a grey frame at a camera-like size with 0-4 plates in it and their upright
boxes; it is then letterboxed with common.finder_input exactly as the SDK does.
Backgrounds are the training photographs (their own plate kept, replaced or painted over)
or procedural clutter: walls with windows, brick, foliage, fences and railings, grilles,
shutters, signs and free text, and simple vehicles carrying the plates.
"""
import glob
import os
import sys

import cv2
import numpy as np
from PIL import Image, ImageDraw, ImageFont

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import common  # noqa: E402

FONTS = sorted(glob.glob("/usr/share/fonts/truetype/**/*.ttf", recursive=True))

# (width, height, weight): the sizes cameras and the photographs come in.
FRAME_SIZES = [(1280, 720, 30), (1920, 1080, 10), (1280, 960, 8), (1024, 768, 10),
               (1280, 1280, 8), (640, 480, 8), (800, 600, 6), (720, 1280, 5), (1080, 1920, 3),
               (1024, 640, 6), (480, 360, 6)]
MAX_PLATES = 8
# Classes of a stored box beyond the plate rows (0 one-row, 1 two-row): an unused slot, and a
# plate partly hidden, which is neither plate nor background.
EMPTY, IGNORE = -1, -2
WORDS = ["open", "SALE", "Pizza", "HOTEL", "Parking", "EXIT", "Bank", "cafe", "24h", "PHARMACY",
         "Market", "STOP", "no entry", "Bus", "TAXI", "Police", "school", "Garage", "OFFICE",
         "Bakery", "Shoes", "TOYOTA", "Ford", "RAV4", "sport", "diesel", "TURBO", "hybrid",
         "Welcome", "Street", "AVENUE", "Rd", "Only", "BAR", "Grill", "Sushi", "Fitness", "SPA",
         "Dental", "FOR RENT", "Lot 12", "Level 3", "P2", "Tel 555-0142", "www.shop.com",
         "Since 1987", "Gas", "Car Wash", "Tires", "AUTO", "Service", "Rent", "DRIVE THRU"]


def _font(path, size, _cache={}):
    key = (path, size)
    if key not in _cache:
        _cache[key] = ImageFont.truetype(path, size)
    return _cache[key]


def _grey(bgr):
    return cv2.cvtColor(bgr, cv2.COLOR_BGR2GRAY)


def text_patch(rng, text, px, fg, bg):
    """Grey patch with text drawn in a random font, px tall letters."""
    font = _font(FONTS[rng.integers(len(FONTS))], int(max(6, min(px, 200))))
    x0, y0, x1, y1 = font.getbbox(text)
    pad = max(2, int(px * rng.uniform(0.1, 0.6)))
    im = Image.new("L", (x1 - x0 + 2 * pad, y1 - y0 + 2 * pad), int(bg))
    ImageDraw.Draw(im).text((pad - x0, pad - y0), text, font=font, fill=int(fg))
    return np.asarray(im)


def random_text(rng):
    r = rng.random()
    if r < 0.55:
        return " ".join(WORDS[i] for i in rng.integers(len(WORDS), size=rng.integers(1, 3)))
    chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 -."
    if r < 0.8:
        chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
    return "".join(chars[i] for i in rng.integers(len(chars), size=rng.integers(2, 12))).strip() or "A1"


def plate_like_code(rng):
    """Letters and digits grouped as plates group them: what street labels, cabinet numbers
    and bus-stop codes often look like."""
    L = lambda n: "".join(chr(65 + int(i)) for i in rng.integers(26, size=n))
    D = lambda n: "".join(chr(48 + int(i)) for i in rng.integers(10, size=n))
    forms = [lambda: L(2) + D(2) + " " + L(3), lambda: D(3) + " " + L(2) + D(1),
             lambda: L(int(rng.integers(1, 4))) + " " + D(int(rng.integers(2, 5))),
             lambda: L(1) + "-" + D(4), lambda: D(1) + L(3) + D(3), lambda: "NO " + D(int(rng.integers(2, 4))),
             lambda: "BUS " + D(int(rng.integers(1, 3))), lambda: L(3) + "-" + D(4), lambda: D(4) + " " + L(2)]
    return forms[int(rng.integers(len(forms)))]()


def lowfreq(rng, h, w, cells, lo, hi):
    """Smooth random field of values lo..hi, about `cells` blobs across the longer side."""
    n = max(h, w)
    ch, cw = max(2, int(cells * h / n)), max(2, int(cells * w / n))
    f = cv2.resize(rng.random((ch, cw)).astype(np.float32), (w, h), interpolation=cv2.INTER_CUBIC)
    return lo + (hi - lo) * np.clip(f, 0, 1)


def paste(frame, patch, x, y, alpha=None):
    """Blend patch into frame at (x, y), clipped to the frame."""
    H, W = frame.shape
    h, w = patch.shape
    x0, y0, x1, y1 = max(0, x), max(0, y), min(W, x + w), min(H, y + h)
    if x1 <= x0 or y1 <= y0:
        return
    p = patch[y0 - y:y1 - y, x0 - x:x1 - x]
    if alpha is None:
        frame[y0:y1, x0:x1] = p
    else:
        a = alpha[y0 - y:y1 - y, x0 - x:x1 - x] if np.ndim(alpha) else alpha
        frame[y0:y1, x0:x1] = frame[y0:y1, x0:x1] * (1 - a) + p * a


# ----------------------------------------------------------------- clutter (negatives)

def el_wall_windows(rng, f, x, y, w, h):
    f[y:y + h, x:x + w] = rng.uniform(40, 220) + rng.normal(0, 4, (1, 1))
    ww, wh = rng.uniform(0.03, 0.25) * w + 4, rng.uniform(0.05, 0.3) * h + 4
    gx, gy = ww * rng.uniform(1.2, 2.5), wh * rng.uniform(1.2, 2.2)
    dark = rng.random() < 0.7
    for yy in np.arange(y + rng.uniform(0, gy), y + h - wh, gy):
        for xx in np.arange(x + rng.uniform(0, gx), x + w - ww, gx):
            v = rng.uniform(10, 80) if dark else rng.uniform(150, 250)
            p0, p1 = (int(xx), int(yy)), (int(xx + ww), int(yy + wh))
            cv2.rectangle(f, p0, p1, float(v), -1)
            if rng.random() < 0.6:  # frames and mullions
                cv2.rectangle(f, p0, p1, float(rng.uniform(100, 255)), max(1, int(ww * 0.06)))
                cv2.line(f, (int(xx + ww / 2), p0[1]), (int(xx + ww / 2), p1[1]),
                         float(rng.uniform(100, 255)), max(1, int(ww * 0.04)))


def el_brick(rng, f, x, y, w, h):
    bh = int(rng.uniform(3, 22))
    bw = int(bh * rng.uniform(2, 3.5))
    tile = np.full((2 * bh, bw), rng.uniform(60, 200), np.float32)
    m = float(rng.uniform(30, 230))
    tile[0, :] = m
    tile[bh, :] = m
    tile[:bh, 0] = m
    tile[bh:, bw // 2] = m
    reps = (h // tile.shape[0] + 1, w // bw + 1)
    region = np.tile(tile, reps)[:h, :w] + rng.normal(0, rng.uniform(2, 15), (h, w))
    f[y:y + h, x:x + w] = region


def el_foliage(rng, f, x, y, w, h):
    acc = np.zeros((h, w), np.float32)
    n = max(h, w)
    for cells in (n / rng.uniform(2, 8), n / rng.uniform(8, 30), n / rng.uniform(30, 120)):
        acc += lowfreq(rng, h, w, cells, -1, 1)
    base = rng.uniform(30, 150)
    f[y:y + h, x:x + w] = np.clip(base + acc * rng.uniform(20, 60), 0, 255)


def el_bars(rng, f, x, y, w, h, vertical=True):
    """Fences, railings, shutters, grilles: rows of bars, the classic look-alike of 'IIII'."""
    n = w if vertical else h
    sp = rng.uniform(3, 40)
    bw = max(1.0, sp * rng.uniform(0.15, 0.6))
    coord = np.arange(n, dtype=np.float32) + rng.uniform(0, sp)
    on = (coord % sp) < bw
    bg = rng.uniform(20, 230)
    fg = np.clip(bg + rng.choice([-1, 1]) * rng.uniform(40, 180), 0, 255)
    region = f[y:y + h, x:x + w]
    if rng.random() < 0.5:
        region[:] = bg + rng.normal(0, 5, (1, 1))
    prof = np.where(on, fg, np.nan).astype(np.float32)
    shade = lowfreq(rng, h, w, 3, 0.8, 1.2) if rng.random() < 0.5 else 1.0
    if vertical:
        region[:, on] = (np.broadcast_to(prof[on], (h, on.sum())) * (shade[:, on] if np.ndim(shade) else 1))
    else:
        region[on, :] = (np.broadcast_to(prof[on][:, None], (on.sum(), w)) *
                         (shade[on, :] if np.ndim(shade) else 1))
    if rng.random() < 0.6:  # rails across the bars
        t = max(1, int(rng.uniform(1, 0.08 * (h if vertical else w) + 2)))
        for r in rng.uniform(0, 1, rng.integers(1, 4)):
            if vertical:
                yy = y + int(r * (h - t))
                f[yy:yy + t, x:x + w] = fg
            else:
                xx = x + int(r * (w - t))
                f[y:y + h, xx:xx + t] = fg
    np.clip(region, 0, 255, out=region)


def stack_lines(patches, bg, centred):
    """Text lines one under another on a panel of shade bg; centred() tells, line by line,
    whether a line is centred or starts at the left."""
    pw = max(p.shape[1] for p in patches)
    board = np.full((sum(p.shape[0] for p in patches), pw), bg, np.uint8)
    yy = 0
    for p in patches:
        off = (pw - p.shape[1]) // 2 if centred() else 0
        board[yy:yy + p.shape[0], off:off + p.shape[1]] = p
        yy += p.shape[0]
    return board


def el_sign(rng, f, x, y, w, h, codes=False):
    """A sign board: text lines on a plain panel, sometimes with a border; with codes, some
    lines are plate-like codes (bus stops, parking zones, cabinets)."""
    bg = rng.uniform(0, 255)
    fg = np.clip(bg + rng.choice([-1, 1]) * rng.uniform(60, 200), 0, 255)
    lines = int(rng.integers(1, 4))

    def line():
        return plate_like_code(rng) if codes and rng.random() < 0.5 else random_text(rng)
    patches = [text_patch(rng, line(), rng.uniform(10, 80), fg, bg) for _ in range(lines)]
    board = stack_lines(patches, bg, lambda: rng.random() < 0.6)
    if rng.random() < 0.5:
        bh, bw = board.shape
        cv2.rectangle(board, (0, 0), (bw - 1, bh - 1), float(fg), max(1, bh // 30))
    sc = min(w / board.shape[1], h / board.shape[0]) * rng.uniform(0.4, 1.0)
    bwid, bhei = max(4, int(board.shape[1] * sc)), max(4, int(board.shape[0] * sc))
    board = cv2.resize(board, (bwid, bhei), interpolation=cv2.INTER_AREA)
    paste(f, board.astype(np.float32), x, y)


def el_text(rng, f, x, y, w, h):
    """Free lettering on whatever is there (posters, shop fronts, badges)."""
    bg = float(np.mean(f[y:y + h, x:x + w])) if h > 0 and w > 0 else 128.0
    fg = np.clip(bg + rng.choice([-1, 1]) * rng.uniform(50, 200), 0, 255)
    p = text_patch(rng, random_text(rng), rng.uniform(8, 90), 255, 0).astype(np.float32) / 255
    sc = min(1.0, w / p.shape[1], h / p.shape[0])
    if sc < 1:
        p = cv2.resize(p, (max(2, int(p.shape[1] * sc)), max(2, int(p.shape[0] * sc))),
                       interpolation=cv2.INTER_AREA)
    paste(f, np.full(p.shape, fg, np.float32), x, y, alpha=p)


def el_plate_label(rng, f, x, y, w, h, carrier=0.7):
    """A plate-sized label with a plate-like code, off any vehicle: on a cabinet, a post, a sign
    or a wall. The same shape and lettering as a plate; only what carries it differs."""
    bg = rng.uniform(170, 255) if rng.random() < 0.7 else rng.uniform(0, 80)
    fg = np.clip(bg + (-1 if bg > 128 else 1) * rng.uniform(100, 220), 0, 255)
    lines = [plate_like_code(rng)] if rng.random() < 0.85 else [plate_like_code(rng), plate_like_code(rng)]
    label = stack_lines([text_patch(rng, t, 60, fg, bg) for t in lines], bg, lambda: True)
    lh, lw = label.shape
    if rng.random() < 0.6:
        cv2.rectangle(label, (0, 0), (lw - 1, lh - 1), float(fg), max(1, lh // 20))
    corners = np.float32([[0, 0], [lw, 0], [lw, lh], [0, lh]])
    FH, FW = f.shape
    s = min(common.FINDER_W / FW, common.FINDER_H / FH)
    wl = np.exp(rng.uniform(np.log(12), np.log(90))) / s
    q = plate_quad(rng, wl, lw / lh, tilt_deg=30)
    qw, qh = q.max(0) - q.min(0)
    cx, cy = x + rng.uniform(0, max(1, w)), y + rng.uniform(0, max(1, h))
    if rng.random() < carrier:  # what carries it: a cabinet, a box or a post sign
        bw, bh = qw * rng.uniform(1.3, 4), qh * rng.uniform(1.5, 8)
        bx, by = cx - bw * rng.uniform(0.2, 0.8), cy - bh * rng.uniform(0.1, 0.6)
        cv2.rectangle(f, (int(bx), int(by)), (int(bx + bw), int(by + bh)), float(rng.uniform(0, 255)), -1)
        tx, ty = max(0, int(bx)), max(0, int(by))
        tw, th = min(FW, int(bx + bw)) - tx, min(FH, int(cy - qh)) - ty
        if rng.random() < 0.4 and tw > 2 and th > 2:
            el_text(rng, f, tx, ty, tw, th)
    warp_plate(rng, f, label, corners, q + np.float32([cx, cy]))


def el_lines(rng, f, x, y, w, h):
    """Poles, cables, road markings, kerbs."""
    for _ in range(rng.integers(1, 8)):
        p0 = (int(x + rng.uniform(0, w)), int(y + rng.uniform(0, h)))
        if rng.random() < 0.5:
            p1 = (p0[0] + int(rng.normal(0, 0.05 * w)), int(y + rng.uniform(0, h)))
        else:
            p1 = (int(x + rng.uniform(0, w)), p0[1] + int(rng.normal(0, 0.1 * h)))
        cv2.line(f, p0, p1, float(rng.uniform(0, 255)), int(rng.uniform(1, 20)))


def el_blob(rng, f, x, y, w, h):
    """Rectangular patches (windows, posters, boxes), some with plate-like aspect."""
    for _ in range(rng.integers(1, 6)):
        bw = rng.uniform(10, w)
        bh = bw / rng.uniform(0.5, 6)
        x0, y0 = x + rng.uniform(0, w - bw) if w > bw else x, y + rng.uniform(0, max(1, h - bh))
        v = float(rng.uniform(0, 255))
        cv2.rectangle(f, (int(x0), int(y0)), (int(x0 + bw), int(y0 + bh)), v, -1)
        if rng.random() < 0.5:
            cv2.rectangle(f, (int(x0), int(y0)), (int(x0 + bw), int(y0 + bh)),
                          float(rng.uniform(0, 255)), int(rng.uniform(1, 6)))


ELEMENTS = [(el_wall_windows, 3), (el_brick, 2), (el_foliage, 3), (el_bars, 5), (el_sign, 4),
            (el_text, 4), (el_lines, 2), (el_blob, 2)]
# The hard flavour adds plate-like labels off vehicles, many of them.
HARD_ELEMENTS = ELEMENTS + [(el_plate_label, 10)]


def procedural_background(rng, W, H, hard=False):
    f = lowfreq(rng, H, W, rng.uniform(2, 8), rng.uniform(0, 120), rng.uniform(120, 255))
    if rng.random() < 0.7:  # ground below a horizon
        hy = int(H * rng.uniform(0.2, 0.8))
        f[hy:] = f[hy:] * rng.uniform(0.3, 0.9) + rng.normal(0, 3, (H - hy, W))
    names, weights = zip(*(HARD_ELEMENTS if hard else ELEMENTS))
    p = np.array(weights, np.float64) / sum(weights)
    for _ in range(rng.integers(3, 12) + (rng.integers(2, 8) if hard else 0)):
        fn = names[rng.choice(len(names), p=p)]
        w = int(W * np.exp(rng.uniform(np.log(0.05), np.log(0.9))))
        h = int(H * np.exp(rng.uniform(np.log(0.05), np.log(0.9))))
        x, y = int(rng.uniform(0, W - w)), int(rng.uniform(0, H - h))
        if fn is el_bars:
            fn(rng, f, x, y, w, h, vertical=rng.random() < 0.7)
        elif fn is el_sign and hard:
            fn(rng, f, x, y, w, h, codes=True)
        else:
            fn(rng, f, x, y, w, h)
    return f


# ----------------------------------------------------------------------- plates

class PlateSource:
    """Plate pictures (grey) with their corners: rendered designs and real US crops."""

    def __init__(self, rng, n_rendered):
        from synth import plates as synth_plates
        self.rendered = []
        for _ in range(n_rendered):
            p = synth_plates.render_plate(rng)
            self.rendered.append((_grey(p["image"]), p["corners"].astype(np.float32), bool(p["double_line"])))
        self.us = []
        folder = os.path.join(common.DATA, "plate-crops-us")
        for name, _, _ in common.us_crops(held_out=False):
            im = cv2.imread(os.path.join(folder, name), cv2.IMREAD_GRAYSCALE)
            h, w = im.shape
            # the crops hold the plate with a thin margin
            m = 0.015
            c = np.float32([[m * w, m * h], [(1 - m) * w, m * h], [(1 - m) * w, (1 - m) * h], [m * w, (1 - m) * h]])
            self.us.append((im, c, False))

    def pick(self, rng):
        if rng.random() < 0.3:
            return self.us[rng.integers(len(self.us))]
        return self.rendered[rng.integers(len(self.rendered))]


def plate_quad(rng, w, aspect, roll_deg=6, tilt_deg=35):
    """Corners (TL, TR, BR, BL) around (0, 0) of a plate w wide seen at a random angle."""
    h = w / aspect
    P = np.float32([[-w / 2, -h / 2, 0], [w / 2, -h / 2, 0], [w / 2, h / 2, 0], [-w / 2, h / 2, 0]])
    a, b, c = np.radians([rng.normal(0, tilt_deg / 2), rng.normal(0, tilt_deg / 4), rng.normal(0, roll_deg / 2)])
    a, b = np.clip(a, -np.radians(tilt_deg), np.radians(tilt_deg)), np.clip(b, -0.4, 0.4)
    Ry = np.array([[np.cos(a), 0, np.sin(a)], [0, 1, 0], [-np.sin(a), 0, np.cos(a)]])
    Rx = np.array([[1, 0, 0], [0, np.cos(b), -np.sin(b)], [0, np.sin(b), np.cos(b)]])
    Rz = np.array([[np.cos(c), -np.sin(c), 0], [np.sin(c), np.cos(c), 0], [0, 0, 1]])
    Q = P @ (Rz @ Rx @ Ry).T
    d = w * rng.uniform(2, 10)
    q = Q[:, :2] * (d / (d + Q[:, 2:3]))
    return q.astype(np.float32)


def warp_plate(rng, frame, img, corners, quad, frame_value=None):
    """Draw plate picture img (its corners) onto frame so the corners land on quad."""
    img = img.astype(np.float32)
    # plate-level light: shade, contrast, dirt
    g = rng.uniform(0.35, 1.15)
    img = img * g + rng.uniform(-20, 30)
    if rng.random() < 0.3:
        img = img * lowfreq(rng, img.shape[0], img.shape[1], 2, rng.uniform(0.5, 1.0), 1.0)
    src = corners.astype(np.float32)
    if frame_value is not None:  # a holder or frame around the plate
        t = int(img.shape[0] * rng.uniform(0.04, 0.15))
        img = cv2.copyMakeBorder(img, t, t, t, t, cv2.BORDER_CONSTANT, value=float(frame_value))
        src = src + t
    # shrink first so the warp does not alias
    side = np.linalg.norm(quad[1] - quad[0])
    k = side / max(1.0, np.linalg.norm(src[1] - src[0]))
    if k < 0.6:
        k2 = min(1.0, k * 1.6)
        img = cv2.resize(img, (max(2, int(img.shape[1] * k2)), max(2, int(img.shape[0] * k2))),
                         interpolation=cv2.INTER_AREA)
        src = src * np.float32([img.shape[1], img.shape[0]]) / np.float32(
            [img.shape[1] / k2, img.shape[0] / k2])
    H = cv2.getPerspectiveTransform(src, quad.astype(np.float32))
    h, w = img.shape[:2]
    outline = cv2.perspectiveTransform(np.float32([[[0, 0], [w, 0], [w, h], [0, h]]]), H)[0]
    x0, y0 = np.floor(outline.min(0)).astype(int) - 1
    x1, y1 = np.ceil(outline.max(0)).astype(int) + 1
    FH, FW = frame.shape
    x0c, y0c, x1c, y1c = max(0, x0), max(0, y0), min(FW, x1), min(FH, y1)
    if x1c <= x0c or y1c <= y0c:
        return
    T = np.array([[1, 0, -x0c], [0, 1, -y0c], [0, 0, 1]], np.float64) @ H
    size = (x1c - x0c, y1c - y0c)
    warped = cv2.warpPerspective(img, T, size, flags=cv2.INTER_LINEAR, borderMode=cv2.BORDER_REPLICATE)
    alpha = cv2.warpPerspective(np.ones((h, w), np.float32), T, size, flags=cv2.INTER_LINEAR)
    if rng.random() < 0.3:
        warped = cv2.GaussianBlur(warped, (0, 0), rng.uniform(0.5, 2.0) * max(0.3, side / 150))
    roi = frame[y0c:y1c, x0c:x1c]
    roi[:] = roi * (1 - alpha) + warped * alpha


def draw_vehicle(rng, f, cx, cy, plate_w, aspect):
    """A car's rear or front as shaded shapes, the plate's place at (cx, cy)."""
    car_w = plate_w * (1.8 / (0.52 if aspect > 3 else 0.31)) * rng.uniform(0.85, 1.15)
    top, bottom = cy - car_w * rng.uniform(0.35, 0.6), cy + car_w * rng.uniform(0.12, 0.25)
    left, right = cx - car_w / 2 + rng.normal(0, 0.03 * car_w), cx + car_w / 2 + rng.normal(0, 0.03 * car_w)
    body = rng.uniform(10, 240)
    r = int(car_w * 0.08)
    pts = np.int32([[left + r, top], [right - r, top], [right, top + r], [right, bottom],
                    [left, bottom], [left, top + r]])
    cv2.fillPoly(f, [pts], float(body))
    shade_h = int(bottom - top)
    if shade_h > 4:
        y0, x0 = int(max(0, top)), int(max(0, left))
        y1, x1 = int(min(f.shape[0], bottom)), int(min(f.shape[1], right))
        if y1 > y0 and x1 > x0:
            f[y0:y1, x0:x1] *= lowfreq(rng, y1 - y0, x1 - x0, 2, rng.uniform(0.6, 0.95), rng.uniform(1.0, 1.2))
    # window, lights, bumper, wheels
    wt, wb = top + 0.05 * car_w, top + (cy - top) * rng.uniform(0.35, 0.55)
    cv2.fillPoly(f, [np.int32([[left + 0.18 * car_w, wt], [right - 0.18 * car_w, wt],
                               [right - 0.08 * car_w, wb], [left + 0.08 * car_w, wb]])],
                 float(rng.uniform(5, 90)))
    ly = cy - plate_w / aspect * rng.uniform(0.5, 2.5)
    lv = float(rng.uniform(20, 255))
    for sx in (left + 0.02 * car_w, right - 0.2 * car_w):
        cv2.rectangle(f, (int(sx), int(ly - 0.06 * car_w)), (int(sx + 0.18 * car_w), int(ly + 0.04 * car_w)), lv, -1)
    by = cy + plate_w / aspect * rng.uniform(0.7, 1.2)
    cv2.rectangle(f, (int(left), int(by)), (int(right), int(by + 0.06 * car_w)), float(rng.uniform(10, 200)), -1)
    if rng.random() < 0.4:  # a front grille: horizontal slats above the plate
        gy0, gy1 = ly - 0.05 * car_w, cy - plate_w / aspect * 0.8
        gx0, gx1 = int(cx - 0.25 * car_w), int(cx + 0.25 * car_w)
        if gy1 - gy0 > 4 and 0 <= gx0 and gx1 < f.shape[1] and gy0 >= 0:
            el_bars(rng, f, gx0, int(gy0), int(0.5 * car_w), int(gy1 - gy0), vertical=rng.random() < 0.3)
    if rng.random() < 0.5:  # badge or model name near the plate
        x = int(cx + rng.uniform(0.1, 0.35) * car_w * rng.choice([-1, 1]))
        y = int(cy - plate_w / aspect * rng.uniform(0.6, 2.0))
        w, h = int(0.2 * car_w), int(0.1 * car_w)
        if 0 <= x and x + w < f.shape[1] and 0 <= y and y + h < f.shape[0]:
            el_text(rng, f, x, y, w, h)
    for sx in (left + 0.05 * car_w, right - 0.22 * car_w):
        cv2.rectangle(f, (int(sx), int(bottom - 0.02 * car_w)), (int(sx + 0.17 * car_w), int(bottom + 0.1 * car_w)),
                      float(rng.uniform(0, 40)), -1)


# ----------------------------------------------------------------------- photos

class Photos:
    def __init__(self):
        self.items = []
        folder = os.path.join(common.DATA, "plates-dev")
        for name, x, y, w, h, _ in common.photos(held_out=False):
            im = cv2.imread(os.path.join(folder, name), cv2.IMREAD_GRAYSCALE)
            self.items.append((im, (x, y, w, h)))


def photo_scene(rng, photos, plates, out_boxes):
    im, (bx, by, bw, bh) = photos.items[rng.integers(len(photos.items))]
    PH, PW = im.shape
    # scale, then a crop of a camera-like aspect that holds the plate
    W0, H0 = _frame_size(rng)
    f = np.exp(rng.uniform(np.log(0.5), np.log(1.3)))
    sw, sh = max(8, int(PW * f)), max(8, int(PH * f))
    img = cv2.resize(im, (sw, sh), interpolation=cv2.INTER_AREA if f < 1 else cv2.INTER_LINEAR)
    crop = min(1.0, sw / W0, sh / H0) * rng.uniform(0.6, 1.0) if rng.random() < 0.4 else min(1.0, sw / W0, sh / H0)
    cw, ch = max(16, int(W0 * crop)), max(16, int(H0 * crop))
    cw, ch = min(cw, sw), min(ch, sh)
    pb = np.array([bx, by, bw, bh], np.float64) * f
    lo_x, hi_x = max(0, pb[0] + pb[2] - cw), min(sw - cw, pb[0])
    lo_y, hi_y = max(0, pb[1] + pb[3] - ch), min(sh - ch, pb[1])
    keep_inside = hi_x >= lo_x and hi_y >= lo_y
    ox = int(rng.uniform(lo_x, hi_x)) if keep_inside else int(rng.uniform(0, sw - cw + 1))
    oy = int(rng.uniform(lo_y, hi_y)) if keep_inside else int(rng.uniform(0, sh - ch + 1))
    frame = img[oy:oy + ch, ox:ox + cw].astype(np.float32)
    if rng.random() < 0.5:
        frame = frame[:, ::-1].copy()
        pb[0] = sw - pb[0] - pb[2]
        ox = sw - ox - cw
    box = np.array([pb[0] - ox, pb[1] - oy, pb[2], pb[3]])
    r = rng.random()
    if not keep_inside or r < 0.2:
        _paint_over(rng, frame, box)
    elif r < 0.45:
        _paint_over(rng, frame, box)
        img, corners, dl = plates.pick(rng)
        aspect = _aspect(corners)
        q = plate_quad(rng, box[2] * rng.uniform(0.9, 1.0), aspect, tilt_deg=10)
        q += np.float32([box[0] + box[2] / 2, box[1] + box[3] / 2])
        warp_plate(rng, frame, img, corners, q)
        out_boxes.append(_box_of(q, dl))
    else:
        out_boxes.append((box[0] + box[2] / 2, box[1] + box[3] / 2, box[2], box[3], 0))
    return frame


def _paint_over(rng, frame, box):
    """Hide the photo's plate under a patch of the car just above or below it."""
    x, y, w, h = box
    m = 0.15
    x0, y0 = int(max(0, x - m * w)), int(max(0, y - m * h))
    x1, y1 = int(min(frame.shape[1], x + w * (1 + m))), int(min(frame.shape[0], y + h * (1 + m)))
    ph = y1 - y0
    if ph <= 0 or x1 <= x0:
        return
    src_y = y0 - ph if y0 - ph >= 0 else (y1 if y1 + ph <= frame.shape[0] else None)
    if src_y is None:
        frame[y0:y1, x0:x1] = np.median(frame[y0:y1, x0:x1])
    else:
        frame[y0:y1, x0:x1] = frame[src_y:src_y + ph, x0:x1]


def _aspect(corners):
    c = corners
    w = (np.linalg.norm(c[1] - c[0]) + np.linalg.norm(c[2] - c[3])) / 2
    h = (np.linalg.norm(c[3] - c[0]) + np.linalg.norm(c[2] - c[1])) / 2
    return w / h


def _box_of(q, double_line):
    x0, y0 = q.min(0)
    x1, y1 = q.max(0)
    return ((x0 + x1) / 2, (y0 + y1) / 2, x1 - x0, y1 - y0, 1 if double_line else 0)


def _frame_size(rng):
    w = np.array([s[2] for s in FRAME_SIZES], np.float64)
    W, H, _ = FRAME_SIZES[rng.choice(len(FRAME_SIZES), p=w / w.sum())]
    return W, H


def _overlaps(box, boxes, margin=0.3):
    cx, cy, w, h = box
    for b in boxes:
        if abs(cx - b[0]) < (w + b[2]) * (0.5 + margin) and abs(cy - b[1]) < (h + b[3]) * (0.5 + margin):
            return True
    return False


def add_plates(rng, frame, plates, boxes, n, on_vehicle=0.55):
    H, W = frame.shape
    s = min(common.FINDER_W / W, common.FINDER_H / H)
    for _ in range(n):
        img, corners, dl = plates.pick(rng)
        aspect = _aspect(corners)
        # plate width in input pixels: mostly small and middling, some close-ups
        if rng.random() < 0.7:
            w_in = np.exp(rng.uniform(np.log(13), np.log(120)))
        else:
            w_in = np.exp(rng.uniform(np.log(13), np.log(max(14, 0.6 * W * s))))
        w = w_in / s
        for _try in range(10):
            q = plate_quad(rng, w, aspect)
            qw, qh = q.max(0) - q.min(0)
            if qw >= W - 4 or qh >= H - 4:
                w *= 0.7
                continue
            cx = rng.uniform(-q[:, 0].min() + 2, W - q[:, 0].max() - 2)
            cy = rng.uniform(-q[:, 1].min() + 2, H - q[:, 1].max() - 2)
            if _overlaps((cx, cy, qw * 3, qh * 4), boxes, 0.2):
                continue
            break
        else:
            continue
        if rng.random() < on_vehicle:
            draw_vehicle(rng, frame, cx, cy, qw, aspect)
        q = q + np.float32([cx, cy])
        holder = float(rng.uniform(0, 255)) if rng.random() < 0.35 else None
        warp_plate(rng, frame, img, corners, q, holder)
        boxes.append(_box_of(q, dl))


def finish(rng, frame):
    """Camera and light: exposure, dusk, glare, blur, noise, JPEG."""
    H, W = frame.shape
    s = min(common.FINDER_W / W, common.FINDER_H / H)
    r = rng.random()
    if r < 0.2:  # dusk / underexposed
        frame *= rng.uniform(0.15, 0.5)
    elif r < 0.3:  # overexposed
        frame = frame * rng.uniform(1.2, 1.8) - rng.uniform(0, 40)
    gamma = np.exp(rng.normal(0, 0.25))
    frame = 255 * (np.clip(frame, 0, 255) / 255) ** gamma
    if rng.random() < 0.25:  # glare
        cx, cy, rad = rng.uniform(0, W), rng.uniform(0, H), rng.uniform(0.02, 0.3) * W
        yy, xx = np.ogrid[:H, :W]
        frame += rng.uniform(60, 250) * np.exp(-((xx - cx) ** 2 + (yy - cy) ** 2) / (2 * rad ** 2))
    if rng.random() < 0.6:
        sig = rng.uniform(0.2, 1.3) / s  # blur measured at input scale
        frame = cv2.GaussianBlur(frame, (0, 0), sig)
    if rng.random() < 0.15:  # motion blur
        k = int(rng.uniform(2, 4) / s) | 1
        ker = np.zeros((k, k), np.float32)
        ker[k // 2, :] = 1.0 / k
        if rng.random() < 0.3:
            ker = ker.T
        frame = cv2.filter2D(frame, -1, ker)
    if rng.random() < 0.6:
        frame = frame + rng.normal(0, rng.uniform(1, 14), frame.shape).astype(np.float32)
    u8 = np.clip(frame, 0, 255).astype(np.uint8)
    if rng.random() < 0.6:
        ok, enc = cv2.imencode(".jpg", u8, [cv2.IMWRITE_JPEG_QUALITY, int(rng.uniform(20, 95))])
        u8 = cv2.imdecode(enc, cv2.IMREAD_GRAYSCALE)
    return u8


def add_labels(rng, frame, boxes, n):
    """Plate-like labels on a photograph, away from its plates, each on a box of its own (a
    label straight on a photographed car would be a plate on a vehicle)."""
    H, W = frame.shape
    for _ in range(n):
        for _try in range(10):
            w, h = int(W * rng.uniform(0.05, 0.2)), int(H * rng.uniform(0.05, 0.2))
            x, y = int(rng.uniform(0, W - w)), int(rng.uniform(0, H - h))
            if not _overlaps((x + w / 2, y + h / 2, 3 * w, 3 * h), boxes, 0.2):
                el_plate_label(rng, frame, x, y, w, h, carrier=1.0)
                break


def make_scene(rng, photos, plates, hard=False):
    """(grey uint8 frame, boxes [(cx, cy, w, h, cls)] in frame pixels). The hard flavour puts
    every added plate on a vehicle and fills the scene with plate-like labels off vehicles."""
    boxes = []
    if rng.random() < 0.4:
        frame = photo_scene(rng, photos, plates, boxes)
        n = int(rng.choice([0, 0, 1, 2]))
        if hard:
            add_labels(rng, frame, boxes, int(rng.integers(1, 5)))
    else:
        W, H = _frame_size(rng)
        frame = procedural_background(rng, W, H, hard).astype(np.float32)
        n = int(rng.choice([0, 1, 1, 2, 2, 3, 4], p=[0.12, 0.3, 0.1, 0.2, 0.1, 0.1, 0.08]))
    add_plates(rng, frame, plates, boxes, n, on_vehicle=1.0 if hard else 0.55)
    return finish(rng, frame), boxes[:MAX_PLATES]


def make_input(rng, photos, plates, hard=False):
    """(input uint8 HxW, valid (w, h), boxes in input pixels as float32 MAX_PLATESx5)."""
    return to_input(*make_scene(rng, photos, plates, hard))


def to_input(frame, boxes):
    """A grey frame and its boxes (cx, cy, w, h, class) in frame pixels as a stored finder input:
    (input uint8 HxW, valid (w, h), boxes in input pixels as float32 MAX_PLATESx5)."""
    x, s = common.finder_input(frame)
    H, W = frame.shape
    valid = (max(1, round(W * s)), max(1, round(H * s)))
    out = np.full((MAX_PLATES, 5), EMPTY, np.float32)
    for i, (cx, cy, w, h, c) in enumerate(boxes[:MAX_PLATES]):
        out[i] = (cx * s, cy * s, w * s, h * s, c)
    return np.round(x * 255).astype(np.uint8), valid, out
