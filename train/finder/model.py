"""Plate finder network: a small FPN-like encoder-decoder over the letterboxed grey frame,
CenterNet-style heads at stride 4."""
import torch
import torch.nn as nn
import torch.nn.functional as F

# Channels per level (strides 2, 4, 8, 16, 32) and of the stride-4 head.
WIDTHS = (8, 16, 32, 48, 64)
HEAD = 24


def cbr(cin, cout, stride=1, k=3):
    return nn.Sequential(nn.Conv2d(cin, cout, k, stride, k // 2, bias=False),
                         nn.BatchNorm2d(cout), nn.ReLU(inplace=True))


class Finder(nn.Module):
    def __init__(self, widths=WIDTHS, head=HEAD):
        super().__init__()
        w = widths
        self.s2 = cbr(1, w[0], 2)
        self.s4 = nn.Sequential(cbr(w[0], w[1], 2), cbr(w[1], w[1]))
        self.s8 = nn.Sequential(cbr(w[1], w[2], 2), cbr(w[2], w[2]))
        self.s16 = nn.Sequential(cbr(w[2], w[3], 2), cbr(w[3], w[3]))
        self.s32 = nn.Sequential(cbr(w[3], w[4], 2), cbr(w[4], w[4]), cbr(w[4], w[4]))
        # Top-down path: lateral 1x1 projections added to the upsampled coarser level.
        self.l16 = cbr(w[3], w[4], k=1)
        self.f16 = cbr(w[4], w[3])
        self.l8 = cbr(w[2], w[3], k=1)
        self.f8 = cbr(w[3], w[2])
        self.l4 = cbr(w[1], w[2], k=1)
        self.f4 = cbr(w[2], head)
        self.out = nn.Conv2d(head, 6, 1)
        nn.init.normal_(self.out.weight, std=0.01)
        nn.init.zeros_(self.out.bias)
        with torch.no_grad():
            self.out.bias[0:2] = -2.19  # score prior 0.1, as in CenterNet
            self.out.bias[4] = 3.5      # log width of a mid-size plate
            self.out.bias[5] = 2.5

    def raw(self, x):
        x4 = self.s4(self.s2(x))
        x8 = self.s8(x4)
        x16 = self.s16(x8)
        x32 = self.s32(x16)
        y = self.f16(self.l16(x16) + F.interpolate(x32, scale_factor=2.0, mode="nearest"))
        y = self.f8(self.l8(x8) + F.interpolate(y, scale_factor=2.0, mode="nearest"))
        y = self.f4(self.l4(x4) + F.interpolate(y, scale_factor=2.0, mode="nearest"))
        return self.out(y)

    def forward(self, x):
        r = self.raw(x)
        return torch.cat([torch.sigmoid(r[:, :4]), r[:, 4:]], dim=1)


def fused_copy(model):
    """An eval copy with every BatchNorm folded into its conv (what the ONNX carries)."""
    import copy
    from torch.nn.utils.fusion import fuse_conv_bn_eval
    m = copy.deepcopy(model).eval()
    for mod in m.modules():
        if isinstance(mod, nn.Sequential):
            for i in range(len(mod) - 1):
                if isinstance(mod[i], nn.Conv2d) and isinstance(mod[i + 1], nn.BatchNorm2d):
                    mod[i] = fuse_conv_bn_eval(mod[i], mod[i + 1])
                    mod[i + 1] = nn.Identity()
    return m


def load_folded(model, onnx_path):
    """The inverse of fused_copy: an exported model's weights in the training network, each
    folded convolution's bias as the following norm's shift, the norm's statistics set to pass
    through (keep them frozen while training)."""
    import onnx
    from onnx import numpy_helper
    inits = {t.name: numpy_helper.to_array(t) for t in onnx.load(onnx_path).graph.initializer}
    state = model.state_dict()
    for name, mod in model.named_modules():
        if not isinstance(mod, nn.Sequential):
            continue
        for i in range(len(mod) - 1):
            if isinstance(mod[i], nn.Conv2d) and isinstance(mod[i + 1], nn.BatchNorm2d):
                conv, bn = "%s.%d" % (name, i), "%s.%d" % (name, i + 1)
                state[conv + ".weight"] = torch.from_numpy(inits[conv + ".weight"].copy())
                bias = torch.from_numpy(inits[conv + ".bias"].copy())
                state[bn + ".weight"] = torch.ones_like(bias)
                state[bn + ".bias"] = bias
                state[bn + ".running_mean"] = torch.zeros_like(bias)
                state[bn + ".running_var"] = torch.full_like(bias, 1 - mod[i + 1].eps)
    state["out.weight"] = torch.from_numpy(inits["out.weight"].copy())
    state["out.bias"] = torch.from_numpy(inits["out.bias"].copy())
    model.load_state_dict(state)


def inline_identities(onnx_model):
    """torch shares equal initializers through Identity nodes, which OpenCV 4.6 cannot
    load; give each user its own copy instead."""
    import onnx
    g = onnx_model.graph
    inits = {t.name: t for t in g.initializer}
    keep = []
    for n in g.node:
        if n.op_type == "Identity" and n.input[0] in inits:
            t = onnx.TensorProto()
            t.CopyFrom(inits[n.input[0]])
            t.name = n.output[0]
            g.initializer.append(t)
            inits[t.name] = t
        else:
            keep.append(n)
    del g.node[:]
    g.node.extend(keep)
    return onnx_model
