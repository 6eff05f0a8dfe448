"""The verifier's view of a candidate: the box with what is around it, as the SDK cuts it."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import common  # noqa: E402

INPUT_W, INPUT_H = 96, 48
# The view spans this many box widths, centred on the box, at the input's aspect.
SPAN = 3.0


def context_region(x, y, w, h):
    vw = SPAN * w
    vh = vw * INPUT_H / INPUT_W
    return x + w / 2 - vw / 2, y + h / 2 - vh / 2, vw, vh


def context_input(grey, box):
    """INPUT_HxINPUT_W uint8."""
    return common.sample_region(grey, *context_region(*box), INPUT_W, INPUT_H)
