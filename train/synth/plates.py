"""Synthetic licence plates for training the finder and the reader.

render_plate(rng, design=None) draws one plate, deterministic given rng, in a few ms:
  image       HxWx3 uint8 BGR, the plate alone (its outer edge is the image edge)
  text        what a reader should output: A-Z and 0-9 only, rows top to bottom
  double_line True when the characters stand in two rows
  corners     float32 4x2, TL, TR, BR, BL of the plate in image pixels

Designs: us, eu, uk, ru, ru2, br_old, br_merc, two_row, and glyph_br / glyph_gb, which lay
real character crops (data/glyphs-br, data/glyphs-gb) on a plate so the reader sees real
glyph shapes; those two fall back to font characters when the crops are missing.
"""
import glob
import os

import cv2
import numpy as np
from PIL import Image, ImageDraw, ImageFont

LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
DIGITS = "0123456789"
ALNUM = DIGITS + LETTERS

_FONT_DIR = "/usr/share/fonts/truetype"
# Plate-like faces first (bold, condensed sans); a few plainer ones for variety.
_MAIN_FONTS = [
    "dejavu/DejaVuSansCondensed-Bold.ttf", "liberation/LiberationSansNarrow-Bold.ttf",
    "liberation/LiberationSans-Bold.ttf", "freefont/FreeSansBold.ttf",
    "dejavu/DejaVuSans-Bold.ttf", "dejavu/DejaVuSansMono-Bold.ttf",
    "liberation/LiberationMono-Bold.ttf", "liberation/LiberationSansNarrow-Regular.ttf",
    "dejavu/DejaVuSansCondensed.ttf", "freefont/FreeSans.ttf",
]
_MAIN_WEIGHTS = np.array([5, 5, 3, 3, 2, 2, 1, 2, 1, 1], dtype=np.float64)
_MAIN_WEIGHTS /= _MAIN_WEIGHTS.sum()
_SMALL_FONTS = [
    "dejavu/DejaVuSerif-Bold.ttf", "liberation/LiberationSerif-Bold.ttf",
    "freefont/FreeSerifBoldItalic.ttf", "dejavu/DejaVuSans-Bold.ttf",
    "liberation/LiberationSans-Regular.ttf", "freefont/FreeSansBoldOblique.ttf",
    "dejavu/DejaVuSerifCondensed-Italic.ttf",
]

_GLYPH_PX = 64  # size main characters are drawn at before being fitted to their box

_fonts = {}
_char_masks = {}
_glyphs = {}

US_STATES = ["Alabama", "Alaska", "Arizona", "Arkansas", "California", "Colorado",
             "Connecticut", "Delaware", "Florida", "Georgia", "Hawaii", "Idaho", "Illinois",
             "Indiana", "Iowa", "Kansas", "Kentucky", "Louisiana", "Maine", "Maryland",
             "Massachusetts", "Michigan", "Minnesota", "Mississippi", "Missouri", "Montana",
             "Nebraska", "Nevada", "New Hampshire", "New Jersey", "New Mexico", "New York",
             "North Carolina", "North Dakota", "Ohio", "Oklahoma", "Oregon", "Pennsylvania",
             "Rhode Island", "South Carolina", "South Dakota", "Tennessee", "Texas", "Utah",
             "Vermont", "Virginia", "Washington", "West Virginia", "Wisconsin", "Wyoming"]
US_SLOGANS = ["Land of Lakes", "Great Lakes", "Sunshine State", "Explore More",
              "Vacation Land", "Scenic Views", "Heart of the Nation", "Wide Open Spaces",
              "Sportsman's Paradise", "Garden Spot", "First in Freedom", "Big Sky Country",
              "Discover", "Centennial", "Natural Beauty", "Land of Opportunity",
              "Celebrating 150 Years", "In God We Trust", "Founded 1788", "Golden Coast"]
BR_CITIES = ["SP - SAO PAULO", "RJ - RIO DE JANEIRO", "MG - BELO HORIZONTE", "PR - CURITIBA",
             "RS - PORTO ALEGRE", "SC - JOINVILLE", "BA - SALVADOR", "GO - GOIANIA",
             "SP - CAMPINAS", "DF - BRASILIA", "PE - RECIFE", "CE - FORTALEZA"]
RU_LETTERS = "ABEKMHOPCTYX"


# --------------------------------------------------------------------------- helpers

def _font(path, size):
    key = (path, size)
    f = _fonts.get(key)
    if f is None:
        f = _fonts[key] = ImageFont.truetype(os.path.join(_FONT_DIR, path), size)
    return f


def _char_mask(font_path, ch):
    """Tight ink mask (float32 0..1) of one character at _GLYPH_PX."""
    key = (font_path, ch)
    m = _char_masks.get(key)
    if m is None:
        font = _font(font_path, _GLYPH_PX)
        l, t, r, b = font.getbbox(ch)
        img = Image.new("L", (r - l + 4, b - t + 4), 0)
        ImageDraw.Draw(img).text((2 - l, 2 - t), ch, font=font, fill=255)
        a = np.asarray(img, dtype=np.float32) / 255.0
        ys, xs = np.nonzero(a > 0.05)
        m = a[ys.min():ys.max() + 1, xs.min():xs.max() + 1] if len(ys) else a
        _char_masks[key] = m
    return m


def _string_mask(font_path, s, px=28):
    """Ink mask of a whole string (for small type, where letters keep their own heights)."""
    font = _font(font_path, px)
    l, t, r, b = font.getbbox(s)
    img = Image.new("L", (max(1, r - l + 4), max(1, b - t + 4)), 0)
    ImageDraw.Draw(img).text((2 - l, 2 - t), s, font=font, fill=255)
    a = np.asarray(img, dtype=np.float32) / 255.0
    ys, xs = np.nonzero(a > 0.05)
    return a[ys.min():ys.max() + 1, xs.min():xs.max() + 1] if len(ys) else a


def _blend(canvas, mask, x, y, color):
    """Paints color through mask (0..1) at integer (x, y), clipped to the canvas."""
    h, w = mask.shape
    H, W = canvas.shape[:2]
    x0, y0, x1, y1 = max(0, x), max(0, y), min(W, x + w), min(H, y + h)
    if x1 <= x0 or y1 <= y0:
        return
    a = mask[y0 - y:y1 - y, x0 - x:x1 - x, None]
    region = canvas[y0:y1, x0:x1]
    region *= 1.0 - a
    region += a * np.asarray(color, dtype=np.float32)


def _resize(mask, w, h):
    w, h = max(1, int(round(w))), max(1, int(round(h)))
    interp = cv2.INTER_AREA if w < mask.shape[1] and h < mask.shape[0] else cv2.INTER_LINEAR
    return cv2.resize(mask, (w, h), interpolation=interp)


def _small_text(canvas, rng, s, box, color, font_path=None, fit_height=True):
    """Small type (state names, slogans) fitted into box (x, y, w, h), centred."""
    if font_path is None:
        font_path = _SMALL_FONTS[rng.integers(len(_SMALL_FONTS))]
    m = _string_mask(font_path, s)
    x, y, w, h = box
    s_ = h / m.shape[0] if fit_height else 1.0
    tw = m.shape[1] * s_
    if tw > w:
        s_ *= w / tw
    mw, mh = m.shape[1] * s_, m.shape[0] * s_
    _blend(canvas, _resize(m, mw, mh), int(x + (w - mw) / 2), int(y + (h - mh) / 2), color)


def _main_text(canvas, rng, text, box, color, font_path, condense=1.0, spacing=0.12,
               jitter=0.0, align="center"):
    """Plate characters laid into box (x, y, w, h): every character as tall as the box.
    ' ' is a gap, '-' a dash, '.' a mid dot, '*' a small round emblem."""
    x, y, w, h = box
    items = []
    for ch in text:
        if ch == " ":
            items.append(("gap", 0.45 * h))
        elif ch == "-":
            items.append(("dash", 0.38 * h))
        elif ch == ".":
            items.append(("dot", 0.22 * h))
        elif ch == "*":
            items.append(("logo", 0.6 * h))
        else:
            m = _char_mask(font_path, ch)
            cw = m.shape[1] * h / m.shape[0] * condense
            if ch in "1I":
                cw = max(cw, 0.18 * h)
            items.append((m, cw))
    gap = spacing * h
    total = sum(c for _, c in items) + gap * (len(items) - 1)
    scale = min(1.0, w / total) if total > 0 else 1.0
    total *= scale
    cx = x + (w - total) / 2 if align == "center" else x
    for it, cw in items:
        cw *= scale
        if isinstance(it, np.ndarray):
            dx, dy = rng.normal(0, jitter * h, 2) if jitter else (0.0, 0.0)
            _blend(canvas, _resize(it, cw, h), int(round(cx + dx)), int(round(y + dy)), color)
        elif it == "dash":
            _blend(canvas, np.ones((max(2, int(0.1 * h)), max(2, int(cw * 0.8))), np.float32),
                   int(cx + 0.1 * cw), int(y + 0.45 * h), color)
        elif it == "dot":
            r = max(1, int(0.06 * h))
            d = np.zeros((2 * r + 1, 2 * r + 1), np.float32)
            cv2.circle(d, (r, r), r, 1.0, -1)
            _blend(canvas, d, int(cx + cw / 2 - r), int(y + 0.5 * h - r), color)
        elif it == "logo":
            _logo(canvas, rng, int(cx), int(y + 0.2 * h), int(cw), int(0.6 * h))
        cx += cw + gap * scale


def _logo(canvas, rng, x, y, w, h):
    """A small emblem between character groups (heart, circle, star, keystone)."""
    col = _rand_color(rng, dark=rng.random() < 0.5)
    m = np.zeros((max(3, h), max(3, w)), np.float32)
    kind = rng.integers(4)
    hh, ww = m.shape
    if kind == 0:
        cv2.circle(m, (ww // 2, hh // 2), min(ww, hh) // 2, 1.0, -1)
    elif kind == 1:
        cv2.ellipse(m, (ww // 2, hh // 2), (ww // 2, hh // 2), 0, 0, 360, 1.0, max(1, hh // 8))
    elif kind == 2:
        pts = []
        for i in range(10):
            r = (0.5 if i % 2 == 0 else 0.22) * min(ww, hh)
            a = np.pi * i / 5 - np.pi / 2
            pts.append((ww / 2 + r * np.cos(a), hh / 2 + r * np.sin(a)))
        cv2.fillPoly(m, [np.int32(pts)], 1.0)
    else:
        pts = np.int32([(0.15 * ww, 0), (0.85 * ww, 0), (ww, 0.3 * hh), (0.5 * ww, hh), (0, 0.3 * hh)])
        cv2.fillPoly(m, [pts], 1.0)
    _blend(canvas, m, x, y, col)


def _rand_color(rng, dark):
    if dark:
        palette = [(15, 15, 15), (20, 20, 90), (130, 20, 20), (20, 70, 30), (60, 20, 70),
                   (90, 30, 20), (10, 40, 110), (40, 40, 40)]
    else:
        palette = [(245, 245, 240), (250, 240, 200), (220, 235, 250), (235, 250, 230),
                   (250, 225, 225), (255, 220, 90), (200, 220, 240), (230, 230, 230)]
    c = np.array(palette[rng.integers(len(palette))], np.float32)
    return np.clip(c + rng.normal(0, 12, 3), 0, 255)


def _gradient(h, w, c0, c1, vertical=True):
    t = np.linspace(0, 1, h if vertical else w, dtype=np.float32)
    t = t[:, None, None] if vertical else t[None, :, None]
    g = c0[None, None, :] * (1 - t) + c1[None, None, :] * t
    return np.ascontiguousarray(np.broadcast_to(g, (h, w, 3)), dtype=np.float32)


def _pictorial(canvas, rng):
    """Scenery in light colours: hills, a sun, stars, waves; blurred like print."""
    h, w = canvas.shape[:2]
    layer = canvas.copy()
    for _ in range(rng.integers(1, 5)):
        kind = rng.integers(4)
        col = np.clip(_rand_color(rng, dark=False) - rng.uniform(0, 90, 3), 0, 255)
        if kind == 0:
            xs = np.linspace(0, w, 8)
            ys = h * rng.uniform(0.45, 0.95) + rng.normal(0, h * 0.08, 8)
            pts = np.int32(np.concatenate([np.stack([xs, ys], 1), [[w, h], [0, h]]]))
            cv2.fillPoly(layer, [pts], col.tolist())
        elif kind == 1:
            cv2.circle(layer, (int(rng.uniform(0, w)), int(rng.uniform(0, h))),
                       int(rng.uniform(0.1, 0.4) * h), col.tolist(), -1)
        elif kind == 2:
            for _ in range(rng.integers(5, 20)):
                cv2.circle(layer, (int(rng.uniform(0, w)), int(rng.uniform(0, 0.3 * h))),
                           int(rng.uniform(1, 0.03 * h + 2)), col.tolist(), -1)
        else:
            y0 = rng.uniform(0.2, 0.9) * h
            xs = np.arange(0, w, 4)
            ys = y0 + 0.05 * h * np.sin(xs / w * rng.uniform(4, 14))
            cv2.polylines(layer, [np.int32(np.stack([xs, ys], 1))], False, col.tolist(),
                          int(rng.integers(2, max(3, h // 12))))
    a = rng.uniform(0.3, 0.8)
    canvas[:] = cv2.GaussianBlur(canvas * (1 - a) + layer * a, (0, 0), rng.uniform(0.5, 2.0))


def _frame(canvas, rng, color=(20, 20, 20), thick=None):
    h, w = canvas.shape[:2]
    t = thick if thick is not None else max(1, int(rng.uniform(0.01, 0.035) * h))
    inset = int(rng.uniform(0.0, 0.025) * h)
    cv2.rectangle(canvas, (inset, inset), (w - 1 - inset, h - 1 - inset),
                  tuple(float(c) for c in color), t)


def _bolts(canvas, rng, ys=(0.12,), xs=(0.25, 0.75)):
    h, w = canvas.shape[:2]
    if rng.random() < 0.5:
        return
    r = max(2, int(0.035 * h))
    col = tuple(float(c) for c in rng.uniform(60, 200, 3))
    for fy in ys:
        for fx in xs:
            cv2.circle(canvas, (int(fx * w), int(fy * h)), r, col, -1)


def _sticker(canvas, rng, x, y, w, h):
    col = _rand_color(rng, dark=rng.random() < 0.6)
    cv2.rectangle(canvas, (int(x), int(y)), (int(x + w), int(y + h)), col.tolist(), -1)
    ink = (255, 255, 255) if col.mean() < 128 else (0, 0, 0)
    _small_text(canvas, rng, str(rng.integers(0, 99)).zfill(2),
                (x + 0.1 * w, y + 0.15 * h, 0.8 * w, 0.7 * h), ink)


def _pick(rng, chars, n):
    return "".join(chars[i] for i in rng.integers(len(chars), size=n))


def _main_font(rng):
    return _MAIN_FONTS[rng.choice(len(_MAIN_FONTS), p=_MAIN_WEIGHTS)]


def _size(rng, w, h):
    s = rng.uniform(0.95, 1.05)
    return int(round(w * s)), int(round(h / s))


def _eu_band(canvas, rng, code, band_w, color=(0, 51, 153)):
    h = canvas.shape[0]
    canvas[:, :band_w] = np.float32(color)
    # ring of stars
    cx, cy, r = band_w / 2, h * 0.32, band_w * 0.28
    sr = max(1, int(band_w * 0.04))
    for i in range(12):
        a = 2 * np.pi * i / 12
        cv2.circle(canvas, (int(cx + r * np.cos(a)), int(cy + r * np.sin(a))), sr, (255, 204, 0), -1)
    _small_text(canvas, rng, code, (band_w * 0.12, h * 0.62, band_w * 0.76, h * 0.28),
                (255, 255, 255), "dejavu/DejaVuSans-Bold.ttf")


# --------------------------------------------------------------------------- designs

def _us(rng):
    W, H = _size(rng, 320, 160)
    style = rng.integers(4)
    if style == 0:
        c = _rand_color(rng, dark=False)
        canvas = np.full((H, W, 3), c, np.float32)
    elif style == 1:
        canvas = _gradient(H, W, _rand_color(rng, False), _rand_color(rng, False), rng.random() < 0.7)
    else:
        canvas = _gradient(H, W, _rand_color(rng, False), _rand_color(rng, False), True)
        _pictorial(canvas, rng)
    if rng.random() < 0.25:
        # coloured band along the top (stars, a banner)
        bh = int(H * rng.uniform(0.12, 0.25))
        canvas[:bh] = canvas[:bh] * 0.3 + _rand_color(rng, rng.random() < 0.5) * 0.7
    n = int(rng.choice([5, 6, 6, 7, 7, 7]))
    text = _pick(rng, ALNUM, n)
    if rng.random() < 0.5:
        text = _pick(rng, DIGITS, 3) + _pick(rng, LETTERS, n - 3) if rng.random() < 0.5 \
            else _pick(rng, LETTERS, 3) + _pick(rng, DIGITS, n - 3)
    shown = text
    r = rng.random()
    if r < 0.45:
        k = int(rng.integers(2, n - 1))
        sep = [" ", "-", "*", "."][rng.integers(4)]
        shown = text[:k] + sep + text[k:]
    ink = _rand_color(rng, dark=True)
    top = rng.uniform(0.2, 0.32)
    ch = rng.uniform(0.42, 0.56)
    _main_text(canvas, rng, shown, (0.05 * W, top * H, 0.9 * W, ch * H), ink, _main_font(rng),
               condense=rng.uniform(0.55, 1.0), spacing=rng.uniform(0.02, 0.15),
               jitter=0.01 * rng.random())
    small_ink = _rand_color(rng, dark=True)
    state = US_STATES[rng.integers(len(US_STATES))]
    if rng.random() < 0.5:
        state = state.upper()
    _small_text(canvas, rng, state, (0.15 * W, 0.03 * H, 0.7 * W, rng.uniform(0.1, 0.17) * H), small_ink)
    if rng.random() < 0.8:
        s = US_SLOGANS[rng.integers(len(US_SLOGANS))] if rng.random() < 0.6 else \
            US_STATES[rng.integers(len(US_STATES))]
        y0 = (top + ch + 0.04) * H
        _small_text(canvas, rng, s, (0.15 * W, y0, 0.7 * W, min(0.14 * H, H - y0 - 0.03 * H)), small_ink)
    if rng.random() < 0.5:
        _sticker(canvas, rng, 0.03 * W, 0.04 * H, 0.12 * W, 0.14 * H)
    if rng.random() < 0.5:
        _sticker(canvas, rng, 0.85 * W, 0.04 * H, 0.12 * W, 0.14 * H)
    if rng.random() < 0.6:
        _frame(canvas, rng, _rand_color(rng, True))
    _bolts(canvas, rng, ys=(0.1, 0.9) if rng.random() < 0.3 else (0.1,))
    return canvas, text, False


EU_FORMATS = [  # (band letter, pattern: L letter, D digit, other chars shown as is)
    ("D", ["LL LL DDD", "L LL DDDD", "LLL L DDD", "LL L DDDD"]),
    ("F", ["LL-DDD-LL"]),
    ("PL", ["LL DDDDD", "LLL DDDL", "LL DDDLL"]),
    ("E", ["DDDD LLL"]),
    ("NL", ["DD-LLL-D", "L-DDD-LL", "LL-DDD-L", "DD-LL-LL"]),
    ("I", ["LL DDDLL"]),
    ("B", ["D-LLL-DDD"]),
    ("CZ", ["DLD DDDD"]),
    ("A", ["L DDDDL", "LL DDDLL"]),
    ("P", ["LL-DD-LL"]),
    ("LT", ["LLL DDD"]),
]


def _fill(rng, pattern, letters=LETTERS):
    out = []
    for c in pattern:
        out.append(letters[rng.integers(len(letters))] if c == "L" else
                   DIGITS[rng.integers(10)] if c == "D" else c)
    return "".join(out)


def _eu(rng):
    W, H = _size(rng, 416, 88)
    code, pats = EU_FORMATS[rng.integers(len(EU_FORMATS))]
    shown = _fill(rng, pats[rng.integers(len(pats))])
    bg = np.array((255, 205, 0) if code == "NL" else (245, 245, 242), np.float32) + rng.normal(0, 6, 3)
    canvas = np.full((H, W, 3), np.clip(bg, 0, 255), np.float32)
    band = int(W * rng.uniform(0.075, 0.09))
    _eu_band(canvas, rng, code, band)
    if code in ("I", "P") and rng.random() < 0.7:
        flipped = np.ascontiguousarray(canvas[:, ::-1])
        _eu_band(flipped, rng, "", band)  # a band on the right too
        canvas[:] = flipped[:, ::-1]
    if code == "D" and rng.random() < 0.8:
        # seals between the district letters and the rest
        parts = shown.split(" ")
        shown = parts[0] + " * " + " ".join(parts[1:])
    right = W - (band if code in ("I", "P") else 0)
    _main_text(canvas, rng, shown, (band + 0.03 * W, 0.16 * H, right - band - 0.06 * W, 0.68 * H),
               (15, 15, 15), _main_font(rng), condense=rng.uniform(0.7, 1.0),
               spacing=rng.uniform(0.04, 0.12))
    _frame(canvas, rng, (20, 20, 20))
    return canvas, "".join(c for c in shown if c.isalnum()), False


UK_LETTERS = "ABCDEFGHJKLMNOPRSTUVWXYZ"  # no I or Q


def _uk(rng):
    W, H = _size(rng, 416, 89)
    rear = rng.random() < 0.55
    bg = np.array((255, 210, 0) if rear else (248, 248, 248), np.float32) + rng.normal(0, 6, 3)
    canvas = np.full((H, W, 3), np.clip(bg, 0, 255), np.float32)
    x0 = 0.04 * W
    if rng.random() < 0.5:
        band = int(W * 0.08)
        _eu_band(canvas, rng, ["GB", "UK", ""][rng.integers(3)], band)
        x0 = band + 0.03 * W
    shown = _fill(rng, "LLDD LLL", UK_LETTERS) if rng.random() < 0.85 else \
        _fill(rng, ["LDDD LLL", "LLL DDDL", "LL DD LLL"][rng.integers(3)], UK_LETTERS)
    _main_text(canvas, rng, shown, (x0, 0.16 * H, W - x0 - 0.04 * W, 0.7 * H), (10, 10, 10),
               _main_font(rng), condense=rng.uniform(0.7, 1.0), spacing=rng.uniform(0.04, 0.1))
    if rng.random() < 0.4:
        _frame(canvas, rng, (20, 20, 20))
    return canvas, "".join(c for c in shown if c.isalnum()), False


def _ru_region(rng):
    return str(rng.integers(1, 100)).zfill(2) if rng.random() < 0.6 else \
        "1" + str(rng.integers(0, 100)).zfill(2)


def _ru_flag(canvas, x, y, w, h):
    for i, c in enumerate([(255, 255, 255), (0, 57, 166), (213, 43, 30)]):
        cv2.rectangle(canvas, (int(x), int(y + i * h / 3)), (int(x + w), int(y + (i + 1) * h / 3)), c, -1)
    cv2.rectangle(canvas, (int(x), int(y)), (int(x + w), int(y + h)), (0, 0, 0), 1)


def _ru(rng):
    W, H = _size(rng, 416, 90)
    canvas = np.full((H, W, 3), 245 + rng.normal(0, 5), np.float32)
    font = _main_font(rng)
    a, d, b = _pick(rng, RU_LETTERS, 1), _pick(rng, DIGITS, 3), _pick(rng, RU_LETTERS, 2)
    region = _ru_region(rng)
    split = int(0.76 * W)
    t = max(2, int(0.04 * H))
    cv2.rectangle(canvas, (t // 2, t // 2), (W - 1 - t // 2, H - 1 - t // 2), (10, 10, 10), t)
    cv2.line(canvas, (split, 0), (split, H), (10, 10, 10), t)
    x = 0.05 * W
    wa = 0.12 * W
    # letters are shorter than digits on these plates
    _main_text(canvas, rng, a, (x, 0.3 * H, wa, 0.56 * H), (10, 10, 10), font, condense=0.9)
    _main_text(canvas, rng, d, (x + wa, 0.14 * H, 0.3 * W, 0.72 * H), (10, 10, 10), font,
               condense=0.9, spacing=0.1)
    _main_text(canvas, rng, b, (x + wa + 0.3 * W, 0.3 * H, 0.22 * W, 0.56 * H), (10, 10, 10), font,
               condense=0.9, spacing=0.1)
    rw = W - split
    _main_text(canvas, rng, region, (split + 0.08 * rw, 0.1 * H, 0.84 * rw, 0.52 * H), (10, 10, 10),
               font, condense=0.9, spacing=0.08)
    _small_text(canvas, rng, "RUS", (split + 0.1 * rw, 0.7 * H, 0.45 * rw, 0.18 * H), (10, 10, 10),
                "dejavu/DejaVuSans-Bold.ttf")
    _ru_flag(canvas, split + 0.6 * rw, 0.7 * H, 0.3 * rw, 0.18 * H)
    return canvas, a + d + b + region, False


def _ru2(rng):
    W, H = _size(rng, 250, 165) if rng.random() < 0.5 else _size(rng, 290, 170)
    canvas = np.full((H, W, 3), 245 + rng.normal(0, 5), np.float32)
    font = _main_font(rng)
    t = max(2, int(0.03 * H))
    cv2.rectangle(canvas, (t // 2, t // 2), (W - 1 - t // 2, H - 1 - t // 2), (10, 10, 10), t)
    top = _pick(rng, DIGITS, 4)
    low = _pick(rng, RU_LETTERS, 2)
    region = _ru_region(rng)
    _main_text(canvas, rng, top, (0.1 * W, 0.06 * H, 0.8 * W, 0.4 * H), (10, 10, 10), font,
               condense=0.9, spacing=0.1)
    _main_text(canvas, rng, low, (0.06 * W, 0.54 * H, 0.45 * W, 0.38 * H), (10, 10, 10), font,
               condense=0.9, spacing=0.1)
    _main_text(canvas, rng, region, (0.55 * W, 0.52 * H, 0.4 * W, 0.3 * H), (10, 10, 10), font,
               condense=0.9, spacing=0.1)
    _small_text(canvas, rng, "RUS", (0.58 * W, 0.85 * H, 0.2 * W, 0.1 * H), (10, 10, 10),
                "dejavu/DejaVuSans-Bold.ttf")
    _ru_flag(canvas, 0.8 * W, 0.85 * H, 0.12 * W, 0.1 * H)
    return canvas, top + low + region, True


def _br_old(rng):
    W, H = _size(rng, 400, 130)
    g = rng.uniform(150, 215)
    canvas = np.full((H, W, 3), np.clip(g + rng.normal(0, 6, 3), 0, 255), np.float32)
    if rng.random() < 0.15:
        canvas[:] = np.float32((200, 30, 30))  # commercial plates
        ink = (245, 245, 245)
    else:
        ink = (25, 25, 25)
    t = max(2, int(0.03 * H))
    cv2.rectangle(canvas, (t, t), (W - 1 - t, H - 1 - t), ink, t)
    _small_text(canvas, rng, BR_CITIES[rng.integers(len(BR_CITIES))],
                (0.2 * W, 0.06 * H, 0.6 * W, 0.15 * H), ink, "dejavu/DejaVuSans-Bold.ttf")
    l, d = _pick(rng, LETTERS, 3), _pick(rng, DIGITS, 4)
    _main_text(canvas, rng, l + "-" + d, (0.05 * W, 0.28 * H, 0.9 * W, 0.62 * H), ink,
               _main_font(rng), condense=rng.uniform(0.65, 0.95), spacing=0.06)
    return canvas, l + d, False


def _merc_text(rng):
    return _pick(rng, LETTERS, 3) + _pick(rng, DIGITS, 1) + _pick(rng, LETTERS, 1) + _pick(rng, DIGITS, 2)


def _br_merc(rng):
    W, H = _size(rng, 400, 130)
    canvas = np.full((H, W, 3), 248 + rng.normal(0, 4), np.float32)
    bh = int(0.22 * H)
    canvas[:bh] = np.float32((0, 60, 160))
    _small_text(canvas, rng, "BRASIL", (0.35 * W, 0.03 * H, 0.3 * W, 0.16 * H), (255, 255, 255),
                "dejavu/DejaVuSans-Bold.ttf")
    cv2.rectangle(canvas, (int(0.88 * W), int(0.04 * H)), (int(0.96 * W), int(0.18 * H)), (0, 150, 60), -1)
    _small_text(canvas, rng, "BR", (0.03 * W, 0.32 * H, 0.06 * W, 0.14 * H), (20, 20, 20),
                "dejavu/DejaVuSans-Bold.ttf")
    cv2.rectangle(canvas, (1, 1), (W - 2, H - 2), (30, 30, 30), max(1, int(0.02 * H)))
    text = _merc_text(rng)
    _main_text(canvas, rng, text, (0.1 * W, 0.3 * H, 0.82 * W, 0.6 * H), (15, 15, 15),
               _main_font(rng), condense=rng.uniform(0.7, 1.0), spacing=0.06)
    return canvas, text, False


def _two_row(rng):
    W, H = _size(rng, 280, 200) if rng.random() < 0.6 else _size(rng, 220, 180)
    bg = _rand_color(rng, dark=False)
    canvas = np.full((H, W, 3), bg, np.float32)
    if rng.random() < 0.3:
        _pictorial(canvas, rng)
    ink = _rand_color(rng, dark=True)
    font = _main_font(rng)
    x0 = 0.06 * W
    if rng.random() < 0.4:
        band = int(0.12 * W)
        _eu_band(canvas, rng, ["D", "F", "PL", "NL", "I", "E", "GB"][rng.integers(7)], band)
        x0 = band + 0.04 * W
    top = _pick(rng, ALNUM if rng.random() < 0.3 else LETTERS, int(rng.integers(2, 4)))
    low = _pick(rng, ALNUM if rng.random() < 0.4 else DIGITS, int(rng.integers(3, 6)))
    _main_text(canvas, rng, top, (x0, 0.08 * H, W - x0 - 0.06 * W, 0.38 * H), ink, font,
               condense=rng.uniform(0.7, 1.0), spacing=0.12)
    _main_text(canvas, rng, low, (x0, 0.54 * H, W - x0 - 0.06 * W, 0.38 * H), ink, font,
               condense=rng.uniform(0.7, 1.0), spacing=0.1)
    _frame(canvas, rng, ink)
    return canvas, top + low, True


# ---------------------------------------------------------------- real glyph composition

def _load_glyphs(folder):
    g = _glyphs.get(folder)
    if g is None:
        import sys
        sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
        import common
        g = {}
        for path in sorted(glob.glob(os.path.join(common.DATA, folder, "*.jpg"))):
            ch = os.path.basename(path)[0].upper()
            if ch not in ALNUM:
                continue
            im = cv2.imread(path, cv2.IMREAD_GRAYSCALE)
            if im is None or im.shape[0] < 8 or im.shape[1] < 4:
                continue
            im = im.astype(np.float32)
            lo, hi = np.percentile(im, 4), np.percentile(im, 96)
            # ink strength: 1 on the character strokes, 0 on the plate
            ink = np.clip((hi - im) / max(hi - lo, 10.0), 0, 1)
            g.setdefault(ch, []).append(ink)
        _glyphs[folder] = g
    return g


def _glyph_plate(rng, folder, pattern_fn, bg, ink, size, band=None):
    glyphs = _load_glyphs(folder)
    text = pattern_fn(rng)
    if not glyphs or any(c not in glyphs for c in text):
        return None
    W, H = _size(rng, *size)
    canvas = np.full((H, W, 3), np.clip(bg + rng.normal(0, 8, 3), 0, 255), np.float32)
    x0 = 0.04 * W
    if band == "eu":
        b = int(0.08 * W)
        _eu_band(canvas, rng, ["GB", "UK", ""][rng.integers(3)], b)
        x0 = b + 0.03 * W
    elif band == "merc":
        canvas[:int(0.22 * H)] = np.float32((0, 60, 160))
        _small_text(canvas, rng, "BRASIL", (0.35 * W, 0.03 * H, 0.3 * W, 0.16 * H), (255, 255, 255))
    gh = H * rng.uniform(0.6, 0.7) if band != "merc" else H * rng.uniform(0.55, 0.62)
    picks = [glyphs[c][rng.integers(len(glyphs[c]))] for c in text]
    widths = [p.shape[1] * gh / p.shape[0] * rng.uniform(0.9, 1.1) for p in picks]
    gap_at = {3: 0.3 * gh} if len(text) == 7 and rng.random() < 0.6 else {}
    if folder == "glyphs-gb" and rng.random() < 0.7:
        gap_at = {4: 0.35 * gh}
    total = sum(widths) + sum(gap_at.values())
    avail = W - x0 - 0.04 * W
    s = min(1.0, avail / total)
    cx = x0 + (avail - total * s) / 2
    y0 = (H - gh) / 2 + (0.1 * H if band == "merc" else 0.0)
    ink = np.asarray(ink, np.float32)
    for i, (p, w) in enumerate(zip(picks, widths)):
        cx += gap_at.get(i, 0.0) * s
        m = _resize(p, w * s, gh)
        _blend(canvas, m, int(cx + rng.normal(0, 0.01 * gh)), int(y0 + rng.normal(0, 0.02 * gh)), ink)
        cx += w * s
    if rng.random() < 0.5:
        _frame(canvas, rng, ink)
    return canvas, text, False


def _glyph_br(rng):
    if rng.random() < 0.6:
        g = rng.uniform(150, 215)
        r = _glyph_plate(rng, "glyphs-br", lambda r: _pick(r, LETTERS, 3) + _pick(r, DIGITS, 4),
                         np.float32((g, g, g)), (25, 25, 25), (400, 130))
    else:
        r = _glyph_plate(rng, "glyphs-br", _merc_text, np.float32((245, 245, 245)), (15, 15, 15),
                         (400, 130), band="merc")
    return r if r is not None else _br_old(rng)


def _glyph_gb(rng):
    rear = rng.random() < 0.55
    bg = np.float32((255, 210, 0) if rear else (245, 245, 245))
    r = _glyph_plate(rng, "glyphs-gb", lambda r: _fill(r, "LLDDLLL", UK_LETTERS), bg, (10, 10, 10),
                     (416, 89), band="eu" if rng.random() < 0.4 else None)
    return r if r is not None else _uk(rng)


DESIGNS = {
    "us": (_us, 0.22), "eu": (_eu, 0.14), "uk": (_uk, 0.07), "ru": (_ru, 0.06),
    "ru2": (_ru2, 0.04), "br_old": (_br_old, 0.08), "br_merc": (_br_merc, 0.08),
    "two_row": (_two_row, 0.07), "glyph_br": (_glyph_br, 0.14), "glyph_gb": (_glyph_gb, 0.10),
}
_NAMES = list(DESIGNS)
_P = np.array([DESIGNS[n][1] for n in _NAMES], np.float64)
_P /= _P.sum()


def render_plate(rng, design=None):
    """One synthetic plate; see the module's docstring."""
    if design is None:
        design = _NAMES[rng.choice(len(_NAMES), p=_P)]
    canvas, text, double = DESIGNS[design][0](rng)
    return plate_dict(canvas, text, double, design)


def plate_dict(canvas, text, double, design):
    """What render_plate returns, from a design's RGB float canvas."""
    canvas = np.clip(canvas, 0, 255).astype(np.uint8)
    h, w = canvas.shape[:2]
    # drawn in RGB; callers get BGR as OpenCV reads pictures
    image = np.ascontiguousarray(canvas[:, :, ::-1])
    corners = np.float32([[0, 0], [w, 0], [w, h], [0, h]])
    return dict(image=image, text=text, double_line=double, corners=corners, design=design)


if __name__ == "__main__":
    # python3 train/synth/plates.py OUT.png: a montage of every design, for eyeballing
    import sys
    import time
    rng = np.random.default_rng(0)
    rows = []
    for name in _NAMES:
        tiles = []
        for _ in range(4):
            p = render_plate(rng, name)
            im = cv2.resize(p["image"], (300, int(300 * p["image"].shape[0] / p["image"].shape[1])))
            im = cv2.copyMakeBorder(im, 14, 220 - 14 - im.shape[0] if im.shape[0] < 206 else 0, 2, 2,
                                    cv2.BORDER_CONSTANT, value=(90, 90, 90))[:220]
            cv2.putText(im, p["text"] + (" 2L" if p["double_line"] else ""), (4, 11), 0, 0.4, (0, 0, 255), 1)
            tiles.append(im)
        rows.append(np.hstack(tiles))
    cv2.imwrite(sys.argv[1] if len(sys.argv) > 1 else "/tmp/plates.png", np.vstack(rows))
    t = time.perf_counter()
    for _ in range(300):
        render_plate(rng)
    print("ms per plate: %.2f" % ((time.perf_counter() - t) / 300 * 1000))
