"""Later stages of the reader: goes on from a checkpoint with stroke-lettered plates
(train/synth/stroke_plates.py) mixed into its batches and, with --motion-blur, part of every
batch smeared as by a plate moving up or down the picture; then calibrates and exports it.

    /usr/bin/python3 train/reader/finetune.py --init /tmp/ovn-train/reader/reader.pt --no-export
    /usr/bin/python3 train/reader/finetune.py --init /tmp/ovn-train/reader/reader-finetuned.pt \
        --lr 3e-4 --seed 6 --motion-blur 0.2 --hide 0.4 --ema 0.998 --blend 0.5 \
        --checkpoint /tmp/ovn-train/reader/reader-motion.pt

The second line makes the shipped model: smeared and muddied samples, the weights averaged
along the run and then halved with the stage before, which keeps what that stage read well.

Same data and splits as train.py; fixed seeds and steps.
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
from model import Reader  # noqa: E402
from synth.plates import plate_dict  # noqa: E402
from synth.stroke_plates import stroke_plate  # noqa: E402
from train import ctc_step, exact_rate, real_samples, rendered_samples  # noqa: E402


def render_stroke(rng):
    return plate_dict(*stroke_plate(rng), "stroke")


def parser():
    ap = argparse.ArgumentParser()
    ap.add_argument("--init", required=True, help="checkpoint of train.py")
    ap.add_argument("--steps", type=int, default=1000)
    ap.add_argument("--batch", type=int, default=64)
    ap.add_argument("--lr", type=float, default=5e-4)
    ap.add_argument("--stroke", type=int, default=10000, help="stroke-lettered samples rendered once")
    ap.add_argument("--seed", type=int, default=3)
    ap.add_argument("--checkpoint", default=os.path.join(data.CACHE, "reader-finetuned.pt"))
    ap.add_argument("--motion-blur", type=float, default=0.0,
                    help="share of every batch smeared up or down the picture (data.motion_blur)")
    ap.add_argument("--hide", type=float, default=0.0,
                    help="share of every batch with part of a character hidden (data.hide_part)")
    ap.add_argument("--ema", type=float, default=0.0,
                    help="keep and save an exponential moving average of the weights with this decay")
    ap.add_argument("--blend", type=float, default=1.0,
                    help="save this share of the trained weights plus the rest of --init's: keeps more of "
                         "what the earlier stage read well")
    data.add_street_options(ap)
    ap.add_argument("--no-export", action="store_true")
    return ap


# The options that shape a stage, in the order its command names them when not at their default.
STAGE_OPTIONS = ("lr", "seed", "motion_blur", "hide", "ema", "blend")


def main():
    args = parser().parse_args()

    common.seed_everything(args.seed)
    cv2.setNumThreads(1)
    cache = os.path.join(data.CACHE, "cache")
    sx, st = data.build_synth(60000, 1, os.path.join(cache, "synth-train-60000-s1.npz"))
    st = [str(t) for t in st]
    # The stroke set goes through the same scene, damage and crop as the other plates.
    data.render_plate = render_stroke
    kx, kt = data.build_synth(args.stroke, 4, os.path.join(cache, "stroke-train-%d-s4.npz" % args.stroke))
    vx, vt = data.build_synth(500, 5, os.path.join(cache, "stroke-val-500-s5.npz"))
    kt, vt = [str(t) for t in kt], [str(t) for t in vt]
    us = data.load_us(held_out=False)
    photos = data.load_photos(held_out=False)
    us_val = data.load_us(held_out=True)
    us_vx = [common.reader_input(g, b, False) for g, b, _ in us_val]
    us_vt = [t for _, _, t in us_val]

    n_stroke, n_us, n_ph = args.batch * 20 // 64, args.batch * 12 // 64, args.batch * 6 // 64
    n_street = args.batch * args.street_share // 64 if args.street else 0
    n_syn = args.batch - n_stroke - n_us - n_ph - n_street
    gx, gt = data.load_street(args.street, without=args.street_without) if n_street else ([], [])
    rng = np.random.default_rng(args.seed)
    model = Reader()
    start = torch.load(args.init, map_location="cpu")["model"]
    model.load_state_dict(start)
    opt = torch.optim.AdamW(model.parameters(), lr=args.lr, weight_decay=1e-4)
    sched = torch.optim.lr_scheduler.OneCycleLR(opt, max_lr=args.lr, total_steps=args.steps, pct_start=0.1)
    ctc = torch.nn.CTCLoss(blank=0, zero_infinity=True)
    print("before: stroke val %.3f | US held-out %.3f" % (exact_rate(model, vx, vt), exact_rate(model, us_vx, us_vt)),
          flush=True)
    model.train()
    # The average of the weights along the run moves less with the last batches than they do.
    ema = {k: v.detach().clone() for k, v in model.state_dict().items()} if args.ema > 0 else None
    t0, avg = time.time(), None
    for step in range(1, args.steps + 1):
        xs, texts = rendered_samples(rng, sx, st, n_syn)
        kxs, kts = rendered_samples(rng, kx, kt, n_stroke)
        if n_street:
            sxs, sts = rendered_samples(rng, gx, gt, n_street)
            kxs, kts = kxs + sxs, kts + sts
        rx, rt = real_samples(rng, us, photos, n_us, n_ph)
        batch = xs + kxs + rx
        if args.motion_blur > 0:
            batch = [data.motion_blur(rng, x) if rng.random() < args.motion_blur else x for x in batch]
        if args.hide > 0:
            batch = [data.hide_part(rng, x) if rng.random() < args.hide else x for x in batch]
        loss = ctc_step(model, opt, sched, ctc, batch, texts + kts + rt)
        avg = loss if avg is None else 0.98 * avg + 0.02 * loss
        if ema is not None:
            with torch.no_grad():
                for k, v in model.state_dict().items():
                    if v.dtype.is_floating_point:
                        ema[k].mul_(args.ema).add_(v, alpha=1 - args.ema)
                    else:
                        ema[k].copy_(v)
        if step % 250 == 0 or step == args.steps:
            print("step %d/%d loss %.3f %.0f s | stroke val %.3f | US held-out %.3f" %
                  (step, args.steps, avg, time.time() - t0, exact_rate(model, vx, vt), exact_rate(model, us_vx, us_vt)),
                  flush=True)
    if ema is not None:
        model.load_state_dict(ema)
        model.eval()
        print("averaged weights: stroke val %.3f | US held-out %.3f" %
              (exact_rate(model, vx, vt), exact_rate(model, us_vx, us_vt)), flush=True)
    if args.blend < 1.0:
        trained = model.state_dict()
        model.load_state_dict({k: (args.blend * v + (1 - args.blend) * start[k]) if v.dtype.is_floating_point else v
                               for k, v in trained.items()})
        print("blended weights: stroke val %.3f | US held-out %.3f" %
              (exact_rate(model, vx, vt), exact_rate(model, us_vx, us_vt)), flush=True)
    tmp = args.checkpoint + ".tmp"
    torch.save({"model": model.state_dict(), "step": args.steps, "args": vars(args)}, tmp)
    os.replace(tmp, args.checkpoint)
    if not args.no_export:
        import export
        export.run(args.checkpoint, training_minutes=(time.time() - t0) / 60, command=made_by(args.checkpoint),
                   extra_data=stage_data(args.checkpoint))


def _street_flags(a):
    """The street inputs a stage mixed in, as its command names them."""
    if not a.get("street") or not a.get("street_share"):
        return ""
    flags = " --street %s --street-share %d" % (a["street"], a["street_share"])
    if a.get("street_without"):
        flags += " --street-without %s" % a["street_without"]
    return flags


def _stage_flags(a):
    ap = parser()
    flags = " --steps %d" % a["steps"]
    for key in STAGE_OPTIONS:
        default = ap.get_default(key)
        if a.get(key, default) != default:
            flags += " --%s %g" % (key.replace("_", "-"), a[key])
    return flags + _street_flags(a)


def _stages(checkpoint):
    """The checkpoints' arguments from train.py's on, following each stage's --init."""
    a = torch.load(checkpoint, map_location="cpu")["args"]
    return (_stages(a["init"]) if "init" in a else []) + [a]


def made_by(checkpoint):
    """The commands that make the checkpoint again, each stage from the one before."""
    stages = _stages(checkpoint)
    default = parser().get_default("checkpoint")
    first = stages[0]
    parts = ["/usr/bin/python3 train/reader/train.py --steps %d%s%s --checkpoint %s" %
             (first["steps"], " --seed %d" % first["seed"] if first.get("seed", 0) else "", _street_flags(first),
              first["checkpoint"])]
    for k, a in enumerate(stages[1:], start=1):
        part = "/usr/bin/python3 train/reader/finetune.py --init %s%s" % (a["init"], _stage_flags(a))
        if a["checkpoint"] != default:
            part += " --checkpoint %s" % a["checkpoint"]
        if k < len(stages) - 1:
            part += " --no-export"
        parts.append(part)
    return "; then ".join(parts)


def _street_data(a):
    if not _street_flags(a):
        return ""
    n = len(data.load_street(a["street"], without=a.get("street_without", ""))[1])
    with open(os.path.join(a["street"], "reader", "seeds.json")) as f:
        seeds = json.load(f)
    out = (", %d inputs cut from the road-scene generator's plates, seeds %d-%d not divisible by 5 "
           "(train/street/reader_crops.py %s %d %d), in %d of every %d samples" %
           (n, seeds["first"], seeds["first"] + seeds["count"] - 1, a["street"], seeds["first"], seeds["count"],
            a["batch"] * a["street_share"] // 64, a["batch"]))
    if a.get("street_without"):
        out += ", none whose text holds %s" % " or ".join(a["street_without"])
    return out


def street_checksums(checkpoint):
    """dataChecksums entries for the generator's inputs the stages mixed in."""
    out = {}
    for a in _stages(checkpoint):
        if _street_flags(a):
            key = "streetCrops" + "".join(c for c in a.get("street_without", "") if c.isalnum())
            out[key] = data.street_checksum(a["street"], a.get("street_without", ""))
    return out


def stage_data(checkpoint):
    stages = _stages(checkpoint)
    out = ""
    if _street_flags(stages[0]):
        out += "; stage 1" + _street_data(stages[0])
    for k, a in enumerate(stages[1:]):
        n_stroke = a["batch"] * 20 // 64
        out += ("; stage %d: %d stroke-lettered plates (train/synth/stroke_plates.py, seed 4) in %d of every %d "
                "samples" % (k + 2, a["stroke"], n_stroke, a["batch"]))
        if a.get("motion_blur", 0) > 0:
            out += ", %d%% of all samples smeared up or down the picture (data.motion_blur)" % round(
                100 * a["motion_blur"])
        if a.get("hide", 0) > 0:
            out += ", %d%% with part of a character hidden (data.hide_part)" % round(100 * a["hide"])
        if a.get("ema", 0) > 0:
            out += ", weights averaged along the run (decay %g)" % a["ema"]
        if a.get("blend", 1.0) < 1.0:
            out += ", saved as %g of them and %g of the stage before" % (a["blend"], 1 - a["blend"])
        out += _street_data(a)
    return out


if __name__ == "__main__":
    main()
