"""Reader training samples: synthetic plates in a scene, real US crops, real photo crops.

Every sample goes through common.reader_input with a plate box jittered like an imprecise
finder, because the C++ side builds the network input the same way.
"""
import hashlib
import os
import sys

import cv2
import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import common  # noqa: E402
from synth.plates import render_plate  # noqa: E402

CACHE = os.environ.get("OVN_READER_CACHE", "/tmp/ovn-train/reader")

# US crops are the plate with a thin margin; the plate box is the crop minus this much.
US_MARGIN_X, US_MARGIN_Y = 0.015, 0.03


def encode(text):
    return [common.ALPHABET.index(c) + 1 for c in text]


def jitter_box(rng, box):
    """Box (x, y, w, h) moved and scaled like a finder's: shift ±8% w, ±15% h, scale 0.85-1.2."""
    x, y, w, h = box
    s = rng.uniform(0.85, 1.2)
    sw, sh = s * rng.uniform(0.96, 1.04), s * rng.uniform(0.96, 1.04)
    cx = x + w / 2 + rng.uniform(-0.08, 0.08) * w
    cy = y + h / 2 + rng.uniform(-0.15, 0.15) * h
    return cx - w * sw / 2, cy - h * sh / 2, w * sw, h * sh


# ------------------------------------------------------------------ photometric damage

def _background(rng, h, w):
    """Something like a car body, bumper or road around the plate."""
    kind = rng.integers(3)
    base = rng.uniform(20, 220)
    if kind == 0:
        bg = np.full((h, w), base, np.float32)
    elif kind == 1:
        t = np.linspace(0, 1, h, dtype=np.float32)[:, None]
        bg = np.broadcast_to(base + (rng.uniform(20, 220) - base) * t, (h, w)).astype(np.float32)
    else:
        small = rng.uniform(0, 255, (max(2, h // 16), max(2, w // 16))).astype(np.float32)
        bg = cv2.resize(small, (w, h), interpolation=cv2.INTER_CUBIC) * 0.6 + base * 0.4
    if rng.random() < 0.4:  # bumper edges, grille bars
        for _ in range(rng.integers(1, 5)):
            yy = int(rng.uniform(0, h))
            cv2.line(bg, (0, yy), (w, yy + int(rng.normal(0, 5))), float(rng.uniform(0, 255)),
                     int(rng.integers(1, 6)))
    return bg + rng.normal(0, 4, (h, w)).astype(np.float32)


def damage(rng, grey, box):
    """Light, blur, dirt, glare, noise and JPEG on a grey float32 scene around box."""
    x, y, w, h = box
    H, W = grey.shape
    if rng.random() < 0.3:  # dirt
        for _ in range(rng.integers(1, 6)):
            c = (int(x + rng.uniform(0, w)), int(y + rng.uniform(0, h)))
            r = int(rng.uniform(0.03, 0.15) * h) + 1
            m = np.zeros_like(grey)
            cv2.circle(m, c, r, 1.0, -1)
            m = cv2.GaussianBlur(m, (0, 0), r / 2 + 0.5)
            grey = grey * (1 - 0.6 * m) + rng.uniform(30, 120) * 0.6 * m
    if rng.random() < 0.25:  # glare
        cx, cy = x + rng.uniform(0, w), y + rng.uniform(0, h)
        yy, xx = np.mgrid[0:H, 0:W].astype(np.float32)
        s = rng.uniform(0.1, 0.5) * w
        g = np.exp(-((xx - cx) ** 2 + (yy - cy) ** 2) / (2 * s * s))
        grey = grey + g * rng.uniform(60, 200)
    if rng.random() < 0.2:  # shadow across the plate
        a, b = rng.uniform(-1, 1), y + rng.uniform(0, h)
        yy, xx = np.mgrid[0:H, 0:W].astype(np.float32)
        grey = np.where(yy > a * (xx - x) + b, grey * rng.uniform(0.3, 0.7), grey)
    # light level and contrast
    r = rng.random()
    if r < 0.15:
        grey = grey * rng.uniform(0.3, 0.6)
    elif r < 0.3:
        grey = 255 - (255 - grey) * rng.uniform(0.4, 0.7)
    if rng.random() < 0.3:
        grey = 255 * (np.clip(grey, 0, 255) / 255) ** rng.uniform(0.5, 2.0)
    # blur relative to the plate's size
    r = rng.random()
    if r < 0.5:
        sigma = rng.uniform(0.2, 1.2) * max(1.0, w / 160)
        grey = cv2.GaussianBlur(grey, (0, 0), sigma)
    elif r < 0.6:
        k = int(rng.uniform(3, 4 + 0.04 * w)) | 1
        kern = np.zeros((k, k), np.float32)
        kern[k // 2] = 1.0 / k
        rot = cv2.getRotationMatrix2D((k / 2 - 0.5, k / 2 - 0.5), rng.uniform(0, 180), 1)
        kern = cv2.warpAffine(kern, rot, (k, k))
        grey = cv2.filter2D(grey, -1, kern / max(kern.sum(), 1e-6))
    if rng.random() < 0.7:
        grey = grey + rng.normal(0, rng.uniform(2, 10), grey.shape).astype(np.float32)
    grey = np.clip(grey, 0, 255).astype(np.uint8)
    if rng.random() < 0.6:
        q = int(rng.uniform(20, 90))
        grey = cv2.imdecode(cv2.imencode(".jpg", grey, [cv2.IMWRITE_JPEG_QUALITY, q])[1],
                            cv2.IMREAD_GRAYSCALE)
    return grey


# ------------------------------------------------------------------------- synthetic

def _to_grey(rng, bgr):
    r = rng.random()
    if r < 0.75:
        return cv2.cvtColor(bgr, cv2.COLOR_BGR2GRAY)
    if r < 0.9:  # one channel, as some cameras and IR-ish lighting see it
        return np.ascontiguousarray(bgr[:, :, rng.integers(3)])
    wts = rng.dirichlet([1, 1, 1]).astype(np.float32)
    return np.clip(bgr.astype(np.float32) @ wts, 0, 255).astype(np.uint8)


def synth_sample(rng):
    """(32x128 uint8 input, text) from a rendered plate placed in a scene."""
    p = render_plate(rng)
    plate = _to_grey(rng, p["image"]).astype(np.float32)
    ph0, pw0 = plate.shape
    # plate width in the scene: small plates are where readers fail
    # beyond ~300 px reader_input smooths it all to the same picture
    pw = float(np.exp(rng.uniform(np.log(50), np.log(300))))
    ph = pw * ph0 / pw0
    W, H = int(pw * 1.65) + 16, int(ph * 2.1) + 16
    src = p["corners"].astype(np.float32)
    ang = np.deg2rad(rng.uniform(-5, 5))
    shear = rng.uniform(-0.15, 0.15)
    rect = np.float32([[-pw / 2, -ph / 2], [pw / 2, -ph / 2], [pw / 2, ph / 2], [-pw / 2, ph / 2]])
    rect[:, 0] += shear * rect[:, 1]
    rect += rng.normal(0, 0.025, (4, 2)).astype(np.float32) * np.float32([pw, ph * 2])  # perspective
    rot = np.float32([[np.cos(ang), -np.sin(ang)], [np.sin(ang), np.cos(ang)]])
    dst = rect @ rot.T + np.float32([W / 2, H / 2])
    M = cv2.getPerspectiveTransform(src, dst)
    scene = _background(rng, H, W)
    warped = cv2.warpPerspective(plate, M, (W, H), flags=cv2.INTER_AREA if pw < pw0 else cv2.INTER_LINEAR)
    mask = cv2.warpPerspective(np.ones_like(plate), M, (W, H), flags=cv2.INTER_LINEAR)
    scene = scene * (1 - mask) + warped * mask
    x0, y0 = dst.min(0)
    x1, y1 = dst.max(0)
    box = (float(x0), float(y0), float(x1 - x0), float(y1 - y0))
    grey = damage(rng, scene, box)
    return common.reader_input(grey, jitter_box(rng, box), p["double_line"]), p["text"]


def build_synth(n, seed, path):
    """Renders n samples into path (.npz) once; later runs load it."""
    if os.path.exists(path):
        z = np.load(path)
        return z["x"], list(z["t"])
    rng = np.random.default_rng(seed)
    xs = np.zeros((n, common.READER_H, common.READER_W), np.uint8)
    texts = []
    for i in range(n):
        xs[i], t = synth_sample(rng)
        texts.append(t)
        if (i + 1) % 5000 == 0:
            print("synth %s: %d/%d" % (os.path.basename(path), i + 1, n), flush=True)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    tmp = path + ".tmp.npz"
    np.savez(tmp, x=xs, t=np.array(texts))
    os.replace(tmp, path)
    return xs, texts


def add_street_options(ap):
    """The options of a training stage that mixes in train/street/reader_crops.py's inputs."""
    ap.add_argument("--street", default="",
                    help="folder of train/street/reader_crops.py: its inputs go into every batch")
    ap.add_argument("--street-share", type=int, default=0, help="samples of every 64 from --street")
    ap.add_argument("--street-without", default="", help="leave out --street inputs whose text holds these")


def load_street(folder, name="train", without=""):
    """Inputs cut from the road-scene generator by train/street/reader_crops.py, less those whose
    text holds any of the symbols in without."""
    z = np.load(os.path.join(folder, "reader", name + ".npz"))
    keep = [i for i, t in enumerate(z["t"]) if not any(c in str(t) for c in without)]
    return z["x"][keep], [str(z["t"][i]) for i in keep]


def street_checksum(folder, without=""):
    """sha256 of the inputs and texts a stage took from load_street: of their content, as the
    .npz file itself carries the time it was written."""
    x, t = load_street(folder, without=without)
    h = hashlib.sha256(np.ascontiguousarray(x).tobytes())
    h.update("\n".join(t).encode("utf-8"))
    return h.hexdigest()


# ------------------------------------------------------------------------------ real

def us_box(shape):
    H, W = shape[:2]
    return (US_MARGIN_X * W, US_MARGIN_Y * H, (1 - 2 * US_MARGIN_X) * W, (1 - 2 * US_MARGIN_Y) * H)


def load_us(held_out):
    """[(grey crop, plate box, text)] of one side of the US crop split."""
    out = []
    for f, _, text in common.us_crops(held_out):
        g = cv2.imread(os.path.join(common.DATA, "plate-crops-us", f), cv2.IMREAD_GRAYSCALE)
        out.append((g, us_box(g.shape), text))
    return out


def load_photos(held_out):
    """[(grey patch around the plate, truth box in the patch, text)] of one side of the
    plates-dev split; the patch keeps enough surroundings for any jittered box."""
    out = []
    for f, x, y, w, h, text in common.photos(held_out):
        g = cv2.imread(os.path.join(common.DATA, "plates-dev", f), cv2.IMREAD_GRAYSCALE)
        px0, py0 = max(0, int(x - 0.6 * w)), max(0, int(y - 1.0 * h))
        px1, py1 = min(g.shape[1], int(x + 1.6 * w)), min(g.shape[0], int(y + 2.0 * h))
        out.append((np.ascontiguousarray(g[py0:py1, px0:px1]), (x - px0, y - py0, w, h), text))
    return out


def real_sample(rng, grey, box, text, pad_scene):
    """An augmented input from a real crop: rescaled, placed in surroundings, damaged."""
    x, y, w, h = box
    # as small as plates seen from afar, never enlarged past the original
    target_w = float(np.exp(rng.uniform(np.log(55), np.log(max(60.0, min(w, 400.0))))))
    s = min(1.0, target_w / w)
    if s < 0.98:
        g = cv2.resize(grey, (max(8, int(grey.shape[1] * s)), max(8, int(grey.shape[0] * s))),
                       interpolation=cv2.INTER_AREA)
        x, y, w, h = x * s, y * s, w * s, h * s
    else:
        g = grey
    g = g.astype(np.float32)
    if pad_scene:
        # a crop with hardly any surroundings: put it in a scene so a loose box sees something
        ph, pw = int(0.5 * g.shape[0]) + 4, int(0.3 * g.shape[1]) + 4
        r = rng.random()
        if r < 0.4:
            g = cv2.copyMakeBorder(g, ph, ph, pw, pw, cv2.BORDER_REPLICATE)
        elif r < 0.7:
            g = cv2.copyMakeBorder(g, ph, ph, pw, pw, cv2.BORDER_REFLECT)
        else:
            bg = _background(rng, g.shape[0] + 2 * ph, g.shape[1] + 2 * pw)
            bg[ph:ph + g.shape[0], pw:pw + g.shape[1]] = g
            g = bg
        x, y = x + pw, y + ph
    if rng.random() < 0.3:  # small rotation about the plate centre
        M = cv2.getRotationMatrix2D((x + w / 2, y + h / 2), rng.uniform(-4, 4), 1.0)
        g = cv2.warpAffine(g, M, (g.shape[1], g.shape[0]), borderMode=cv2.BORDER_REPLICATE)
    if rng.random() < 0.25:
        g = 255 - g if rng.random() < 0.1 else g
    g = damage(rng, g, (x, y, w, h)) if rng.random() < 0.6 else np.clip(g, 0, 255).astype(np.uint8)
    return common.reader_input(g, jitter_box(rng, (x, y, w, h)), False)


def motion_blur(rng, x):
    """Smear of a plate moving up or down the picture during the exposure (vehicles come
    towards or go away from most plate cameras), on a reader input (uint8 32x128): a line
    kernel within 25 degrees of upright, 10-45% of the plate's height long."""
    plate_height = common.READER_H / 1.24  # reader_crop_region adds 12% above and below
    length = rng.uniform(0.10, 0.45) * plate_height
    k = int(np.ceil(length)) | 1
    kern = np.zeros((k, k), np.float32)
    kern[:, k // 2] = 1.0
    rot = cv2.getRotationMatrix2D((k / 2 - 0.5, k / 2 - 0.5), rng.uniform(-25, 25), 1)
    kern = cv2.warpAffine(kern, rot, (k, k))
    out = cv2.filter2D(x.astype(np.float32), -1, kern / max(kern.sum(), 1e-6), borderType=cv2.BORDER_REPLICATE)
    return np.clip(out, 0, 255).astype(np.uint8)


def hide_part(rng, x):
    """Mud, a bolt or a frame over the upper or lower part of about one character, on a reader
    input (uint8 32x128); the label stays, so the model learns how little the rest of such a
    character tells."""
    h, w = x.shape
    band = int(round(rng.uniform(0.06, 0.12) * w))
    x0 = int(rng.integers(int(0.08 * w), max(int(0.08 * w) + 1, int(0.92 * w) - band)))
    if rng.random() < 0.5:
        y0, y1 = int(rng.uniform(0.45, 0.6) * h), int(0.9 * h)
    else:
        y0, y1 = int(0.1 * h), int(rng.uniform(0.4, 0.55) * h)
    out = x.copy()
    out[y0:y1, x0:x0 + band] = int(rng.integers(30, 220))
    return out


def cheap_aug(rng, x):
    """Per-use variation of a cached synthetic input (uint8 32x128)."""
    x = x.astype(np.float32)
    x = x * rng.uniform(0.6, 1.3) + rng.uniform(-40, 40)
    if rng.random() < 0.3:
        x = x + rng.normal(0, rng.uniform(1, 8), x.shape)
    return np.clip(x, 0, 255).astype(np.uint8)
