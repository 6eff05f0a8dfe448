/*
 * Builds an SVG chart of processing rate against input time as one string. A first pass over the
 * samples finds the largest time and rate, from which two Axis objects choose round steps. The x
 * and y lambdas then map values to drawing units for the grid, the labels and each channel's line.
 * The legend grows downwards below the plot, so the height depends on the number of channels.
 */
#include "RatePlot.h"

#include <algorithm>
#include <cmath>

#include "HtmlText.h"

namespace OvnHost {

namespace {
// In SVG units: the margins leave a plot area of 916 by 204.
constexpr double kWidth = 1000, kHeight = 280, kLeft = 64, kRight = 20, kTop = 30, kBottom = 46;
constexpr double kMaxTicks = 5; // intervals on an axis at most
// The legend sits under the plot, this many channels a row, so that any number of them fits.
constexpr size_t kLegendColumns = 4;
constexpr double kLegendRow = 16, kLegendColumn = (kWidth - kLeft - kRight) / kLegendColumns;
// Colours repeat from the seventh channel on.
constexpr const char* kColours[] = {"#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd", "#8c564b"};

// The smallest of 1, 2 or 5 times a power of ten at or above the value.
double RoundUp(double value)
{
    // The negated comparison catches NaN as well as zero and negative values, for which the
    // logarithm below is no use.
    if (!(value > 0) || !std::isfinite(value))
        return 1;
    // For 24 the power is 10; 10 and 20 are too small, so the answer is 50. The tiny tolerance
    // stops a rounding error from pushing an exact step up to the next one.
    const double power = std::pow(10.0, std::floor(std::log10(value)));
    for (double step : {1.0, 2.0, 5.0, 10.0})
        if (step * power >= value * (1 - 1e-9))
            return step * power;
    return 10 * power;
}

// An axis from 0 to a whole number of round steps at or above the largest value.
struct Axis {
    // A largest value of 120 asks for steps of at least 24, gets 50, and needs three of them, so
    // top is 150. The lower bound of one step keeps top above zero when there are no samples,
    // since the plot divides by it.
    explicit Axis(double largest)
        : step(RoundUp(largest / kMaxTicks)), top(step * std::max(1.0, std::ceil(largest / step - 1e-9)))
    {
    }
    // One more than the number of intervals, because zero has a tick too: 150 / 50 gives 4.
    // Rounding absorbs an inexact quotient.
    int Ticks() const { return static_cast<int>(std::lround(top / step)) + 1; }
    std::string Label(int tick) const { return Decimal(step * tick, step >= 1 ? 0 : step >= 0.1 ? 1 : 2); }

    // step must stay declared before top: members are initialised in this order and top is
    // computed from step.
    double step, top;
};
} // namespace

std::string RatePlotSvg(const std::vector<ChannelRates>& channels)
{
    double maxSeconds = 0, maxRate = 0;
    for (const auto& channel : channels)
        for (const auto& sample : channel.samples) {
            maxSeconds = std::max(maxSeconds, sample.inputSeconds);
            maxRate = std::max(maxRate, sample.framesPerSecond);
        }
    const Axis time(maxSeconds), rate(maxRate);
    const double plotWidth = kWidth - kLeft - kRight, plotHeight = kHeight - kTop - kBottom;
    const double bottom = kTop + plotHeight;
    const auto x = [&](double seconds) { return Decimal(kLeft + seconds / time.top * plotWidth, 1); };
    // SVG's y grows downwards, so values are subtracted from the bottom edge: 75 on an axis up to
    // 150 lands at 234 - 102 = 132.
    const auto y = [&](double value) { return Decimal(bottom - value / rate.top * plotHeight, 1); };
    // Rounds up: five channels need two rows, making the height 280 + 32 + 8 = 320.
    const size_t legendRows = (channels.size() + kLegendColumns - 1) / kLegendColumns;
    const double height = kHeight + kLegendRow * static_cast<double>(legendRows) + 8;

    std::string svg = "<svg class=\"rates\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Decimal(kWidth, 0) +
                      "\" height=\"" + Decimal(height, 0) + "\" viewBox=\"0 0 " + Decimal(kWidth, 0) + " " +
                      Decimal(height, 0) + "\" font-family=\"sans-serif\" font-size=\"11\">\n";
    for (int tick = 0; tick < rate.Ticks(); ++tick)
        svg += "<line x1=\"" + Decimal(kLeft, 0) + "\" y1=\"" + y(rate.step * tick) + "\" x2=\"" +
               Decimal(kWidth - kRight, 0) + "\" y2=\"" + y(rate.step * tick) + "\" stroke=\"" +
               (tick == 0 ? "#888" : "#eee") + "\"/><text x=\"" + Decimal(kLeft - 6, 0) + "\" y=\"" +
               y(rate.step * tick) + "\" dy=\"4\" text-anchor=\"end\">" + rate.Label(tick) + "</text>\n";
    for (int tick = 0; tick < time.Ticks(); ++tick)
        svg += "<line x1=\"" + x(time.step * tick) + "\" y1=\"" + Decimal(bottom, 1) + "\" x2=\"" +
               x(time.step * tick) + "\" y2=\"" + Decimal(bottom + 4, 1) + "\" stroke=\"#888\"/><text x=\"" +
               x(time.step * tick) + "\" y=\"" + Decimal(bottom + 16, 1) + "\" text-anchor=\"middle\">" +
               time.Label(tick) + "</text>\n";
    svg += "<line x1=\"" + Decimal(kLeft, 0) + "\" y1=\"" + Decimal(kTop, 0) + "\" x2=\"" + Decimal(kLeft, 0) +
           "\" y2=\"" + Decimal(bottom, 1) + "\" stroke=\"#888\"/>\n";
    svg += "<text class=\"axis\" x=\"" + Decimal(kLeft + plotWidth / 2, 0) + "\" y=\"" + Decimal(kHeight - 8, 0) +
           "\" text-anchor=\"middle\">input time (s)</text>\n";
    svg += "<text class=\"axis\" transform=\"translate(16 " + Decimal(kTop + plotHeight / 2, 0) +
           ") rotate(-90)\" text-anchor=\"middle\">frames per second</text>\n";
    for (size_t index = 0; index < channels.size(); ++index) {
        const auto& channel = channels[index];
        const std::string colour = kColours[index % std::size(kColours)];
        // Here frames counts samples. The mean gives each sample equal weight, and a channel
        // without samples shows 0.
        double frames = 0, mean = 0;
        std::string points;
        for (const auto& sample : channel.samples) {
            points += (points.empty() ? "" : " ") + x(sample.inputSeconds) + "," + y(sample.framesPerSecond);
            mean += sample.framesPerSecond;
            ++frames;
        }
        mean = frames > 0 ? mean / frames : 0;
        svg += "<g class=\"channel\" data-channel=\"" + std::to_string(channel.channel) + "\">";
        // A polyline with a single point draws nothing, so a lone sample gets a dot.
        if (channel.samples.size() == 1)
            svg += "<circle cx=\"" + x(channel.samples[0].inputSeconds) + "\" cy=\"" +
                   y(channel.samples[0].framesPerSecond) + "\" r=\"3\" fill=\"" + colour + "\"/>";
        // Index 5 falls in the second column of the second row, at x 64 + 229 = 293 and y 288 + 16
        // = 304.
        const double legendX = kLeft + kLegendColumn * static_cast<double>(index % kLegendColumns);
        const double legendY = kHeight + 8 + kLegendRow * static_cast<double>(index / kLegendColumns);
        svg += "<polyline fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"1.5\" points=\"" + points +
               "\"/><rect x=\"" + Decimal(legendX, 0) + "\" y=\"" + Decimal(legendY - 6, 0) +
               "\" width=\"12\" height=\"3\" fill=\"" + colour + "\"/><text x=\"" + Decimal(legendX + 18, 0) +
               "\" y=\"" + Decimal(legendY, 0) + "\">channel " + std::to_string(channel.channel) + ": mean " +
               Decimal(mean, 1) + " fps</text></g>\n";
    }
    return svg + "</svg>\n";
}

} // namespace OvnHost
