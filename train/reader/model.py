"""The plate reader: a small CRNN. 1x32x128 grey -> 32 time steps x 37 classes (CTC).

The sequence part is dilated 1-D convolutions along the width rather than an LSTM: about
4-5 ms per crop in OpenCV's DNN on one core, and quicker to train on one core.
"""
import torch.nn as nn

N_CLASSES = 37  # blank + 36 symbols


def _conv(cin, cout, k=3, pad=1, dil=1):
    return [nn.Conv2d(cin, cout, k, padding=pad, dilation=dil, bias=False), nn.BatchNorm2d(cout),
            nn.ReLU(inplace=True)]


class _Context(nn.Module):
    """Residual 1-D convolution along the time (width) axis."""

    def __init__(self, c, dil):
        super().__init__()
        self.body = nn.Sequential(nn.Conv2d(c, c, (1, 3), padding=(0, dil), dilation=(1, dil), bias=False),
                                  nn.BatchNorm2d(c))
        self.act = nn.ReLU(inplace=True)

    def forward(self, x):
        return self.act(x + self.body(x))


class Reader(nn.Module):
    def __init__(self, widths=(24, 48, 96, 96, 144), seq=160):
        super().__init__()
        a, b, c, d, e = widths
        self.features = nn.Sequential(
            *_conv(1, a), nn.MaxPool2d(2),                      # 16x64
            *_conv(a, b), nn.MaxPool2d(2),                      # 8x32
            *_conv(b, c), *_conv(c, d), nn.MaxPool2d((2, 1)),   # 4x32
            *_conv(d, e), nn.MaxPool2d((2, 1)),                 # 2x32
            *_conv(e, seq, (2, 1), 0),                          # 1x32
            _Context(seq, 1), _Context(seq, 2), _Context(seq, 4),
            nn.Dropout2d(0.1),
            nn.Conv2d(seq, N_CLASSES, 1),
        )

    def scores(self, x):
        """B x 37 x 1 x T class scores."""
        return self.features(x)

    def forward(self, x):
        """Log-probabilities, time first (T x B x 37), as CTCLoss takes them."""
        return self.scores(x).squeeze(2).permute(2, 0, 1).log_softmax(2)


class Exported(nn.Module):
    """What the ONNX file holds: 1 x T x 37 probabilities."""

    def __init__(self, reader):
        super().__init__()
        self.reader = reader

    def forward(self, x):
        p = self.reader.scores(x).softmax(1)  # over classes
        return p.squeeze(2).permute(0, 2, 1)
