#include "Tracking/PlateTracker.h"

#include <algorithm>
#include <cmath>

#include "Plates/PlateFormats.h"

namespace VimoraNumbers::Internal {

namespace {

constexpr std::size_t maxTextsPerTrack = 32;
constexpr int tentativeMisses = 2;
constexpr float matureReadings = 5;
// Readings of its text that settle a track: enough to wait for its plate behind a post. A
// plate coming down the picture may show only a part for four frames before it passes
// behind the post and comes out whole.
constexpr std::size_t settleReadings = 4;
constexpr float sureReading = 0.5f;
// A reading that fits a stricter format than the one it competes with (a look-alike of the
// winning text, or a fuller reading of a part) is no fluke once this heavy against it.
constexpr float lookAlikeShare = 0.2f;
// A fuller reading of a part this heavy against it is no stray mark or border read as one
// more character now and then.
constexpr float fullerReadingShare = 0.5f;
// Fewer characters than this tell too little to be known as a part of another reading.
constexpr std::size_t minPartLength = 4;

double IoU(const Rect& a, double cx, double cy, double width, double height)
{
    const double x0 = std::max<double>(a.x, cx - width / 2), y0 = std::max<double>(a.y, cy - height / 2);
    const double x1 = std::min<double>(a.x + a.width, cx + width / 2);
    const double y1 = std::min<double>(a.y + a.height, cy + height / 2);
    if (x1 <= x0 || y1 <= y0)
        return 0;
    const double inter = (x1 - x0) * (y1 - y0);
    return inter / (static_cast<double>(a.width) * a.height + width * height - inter);
}

double CentreX(const Rect& r)
{
    return r.x + r.width / 2.0;
}

double CentreY(const Rect& r)
{
    return r.y + r.height / 2.0;
}

// At most one edit apart: the same plate with one character misread, added or lost.
bool NearlySame(const std::string& a, const std::string& b)
{
    if (a == b)
        return true;
    const std::string& shorter = a.size() <= b.size() ? a : b;
    const std::string& longer = a.size() <= b.size() ? b : a;
    if (shorter.size() < 5 || longer.size() - shorter.size() > 1)
        return false;
    std::size_t i = 0;
    while (i < shorter.size() && shorter[i] == longer[i])
        ++i;
    if (shorter.size() == longer.size())
        return shorter.compare(i + 1, std::string::npos, longer, i + 1, std::string::npos) == 0;
    return shorter.compare(i, std::string::npos, longer, i + 1, std::string::npos) == 0;
}

// One a part of the other (the rest hidden or cut off), allowing one character of the part
// misread or lying past the other's cut: "D73EN" of "WF073EN", "C321K" of "321KT43",
// "GE5349" of "CPGF5349". A part of four must be read exactly. The part may also have lost
// one of a doubled character, as the reader merges two like characters that stand close:
// "9MN53" of "9MNN533".
bool PartOf(const std::string& a, const std::string& b)
{
    const auto part = [](const std::string& x, const std::string& y) {
        const std::string& shorter = x.size() <= y.size() ? x : y;
        const std::string& longer = x.size() <= y.size() ? y : x;
        if (shorter.size() < minPartLength)
            return false;
        const int slack = shorter.size() > minPartLength ? 1 : 0;
        const int n = static_cast<int>(shorter.size()), m = static_cast<int>(longer.size());
        for (int offset = -slack; offset + n <= m + slack; ++offset) {
            int mismatches = 0;
            for (int i = 0; i < n && mismatches <= slack; ++i)
                mismatches += offset + i < 0 || offset + i >= m || shorter[i] != longer[offset + i];
            if (mismatches <= slack)
                return true;
        }
        return false;
    };
    if (part(a, b))
        return true;
    const std::string& longer = a.size() >= b.size() ? a : b;
    const std::string& other = a.size() >= b.size() ? b : a;
    for (std::size_t i = 0; i + 1 < longer.size(); ++i)
        if (longer[i] == longer[i + 1] && part(std::string(longer).erase(i, 1), other))
            return true;
    return false;
}

// The part's characters all in the whole, in order: the rest hidden, cut off, or behind a
// post that stands in front of the plate ("KLA26" of "KLA4C26").
bool ShowsPartOf(const std::string& part, const std::string& whole)
{
    std::size_t i = 0;
    for (const char c : whole)
        if (i < part.size() && part[i] == c)
            ++i;
    return i == part.size();
}

// The same plate read again with a character misread, added or lost, or read in part: the
// rest hidden, cut off, or behind a post that stands in front of the plate.
bool ReadAlike(const std::string& a, const std::string& b)
{
    const std::string& shorter = a.size() <= b.size() ? a : b;
    const std::string& longer = a.size() <= b.size() ? b : a;
    return NearlySame(a, b) || PartOf(a, b) || (shorter.size() >= minPartLength && ShowsPartOf(shorter, longer));
}

// How far r lies beyond anchor along the motion (vx, vy): above 0 further on its way.
double Along(const Rect& r, const Rect& anchor, double vx, double vy)
{
    return (CentreX(r) - CentreX(anchor)) * vx + (CentreY(r) - CentreY(anchor)) * vy;
}

} // namespace

PlateTracker::PlateTracker(TrackerSettings s) : settings(s) {}

void PlateTracker::SetPictureSize(int width, int height)
{
    pictureWidth = std::max(0, width);
    pictureHeight = std::max(0, height);
}

void PlateTracker::SetFrameTime(uint64_t microseconds)
{
    // Judged on the latest spacing: a host may thin a stream or change its rate.
    if (timedFrames > 0 && microseconds > lastFrameTime)
        slowStream = microseconds - lastFrameTime >= settings.slowStreamMicroseconds;
    lastFrameTime = microseconds;
    timedFrames = std::min(timedFrames + 1, 2);
}

PlateTracker::Prediction PlateTracker::Predict(const Track& track, const Rect& from, int steps) const
{
    // Perspective: a plate that grows by g per frame comes closer, and its speed in the
    // picture grows by g squared.
    Prediction p{CentreX(from), CentreY(from), static_cast<double>(from.width), static_cast<double>(from.height)};
    double vx = track.vx, vy = track.vy;
    for (int step = 0; step < steps; ++step) {
        vx *= track.growth * track.growth;
        vy *= track.growth * track.growth;
        p.cx += vx;
        p.cy += vy;
        p.width *= track.growth;
        p.height *= track.growth;
    }
    return p;
}

PlateTracker::Agreement PlateTracker::Agrees(const Track& track, const std::string* consensus, const std::string& text)
{
    if (consensus) {
        // One character lost is mostly one hidden or cut off: the box is a part too.
        if (NearlySame(text, *consensus))
            return text.size() < consensus->size() ? Agreement::Part : Agreement::Whole;
        // A fuller reading of a plate so far read in part, or a part of it (the rest
        // hidden, cut off or lost in a gap).
        if (consensus->size() >= minPartLength && text.size() > consensus->size() &&
            text.find(*consensus) != std::string::npos)
            return Agreement::Whole;
        if (text.size() >= minPartLength && text.size() < consensus->size() &&
            consensus->find(text) != std::string::npos)
            return Agreement::Part;
    }
    // A text read twice, or once surely, is the track's own even when it is not (yet) the
    // consensus: the reader may never have agreed with itself on this plate.
    const bool own = std::any_of(track.votes.begin(), track.votes.end(), [&](const auto& vote) {
        return (vote.second.count >= 2 && NearlySame(text, vote.first)) ||
               (vote.first == text && vote.second.weight >= 0.5f);
    });
    return own ? Agreement::Whole : Agreement::None;
}

int PlateTracker::MissesAllowed(const Track& track) const
{
    if (slowStream)
        return track.readings >= 2 ? 1 : 0;
    if (!Shown(track))
        return tentativeMisses;
    const Prediction next = Predict(track, track.anchor, track.sinceAnchor + 1);
    const int right = pictureWidth > 0 ? pictureWidth : extentRight;
    const int bottom = pictureHeight > 0 ? pictureHeight : extentBottom;
    // Whether the predicted box, its half-sizes scaled by `reach`, crosses an edge.
    const auto crosses = [&](double reach) {
        return next.cx - reach * next.width / 2 < 0 || next.cy - reach * next.height / 2 < 0 ||
               next.cx + reach * next.width / 2 > right || next.cy + reach * next.height / 2 > bottom;
    };
    // A plate predicted with its centre beyond the picture can no longer be read: waiting
    // for it would only hold its report back, past the end of a recording. Readings alone
    // tell too little of the picture to be this sure.
    if (pictureWidth > 0 && pictureHeight > 0 && crosses(0))
        return 0;
    const bool leaving = crosses(1);
    if (leaving || track.agreeing < settleReadings)
        return settings.maxMissedFrames;
    // Long enough followed to be waited for while hidden, the longer the more often its
    // text was read (a slow vehicle is both read often and hidden long); only its own
    // texts along its path take it up again.
    const int hidden = std::max(settings.maxMissedFrames, settings.maxHiddenFrames);
    return std::clamp(static_cast<int>(std::min<std::size_t>(track.agreeing, INT32_MAX / 4)), hidden, 2 * hidden);
}

PlateTracker::Track* PlateTracker::HiddenBefore(const Track& later, const std::string& text)
{
    for (auto& t : tracks) {
        if (&t == &later || t.seenNow || t.plates.empty() || !Shown(t) || t.agreeing < settleReadings ||
            t.plates.back().timestampMicrosecond >= later.plates.front().timestampMicrosecond)
            continue;
        const std::string* own = TextOf(t);
        if (!own)
            continue;
        if (*own == text && Along(later.anchor, t.anchor, t.vx, t.vy) >= 0)
            return &t;
        // Read a character apart or in part, it must have begun further along: a follower
        // with a like plate comes from behind.
        if (ReadAlike(text, *own) && Along(later.plates.front().rect, t.anchor, t.vx, t.vy) > 0)
            return &t;
    }
    return nullptr;
}

void PlateTracker::TakeUpReturnedPlates()
{
    // A plate that comes out from behind a post or a passing vehicle is first read in part,
    // in boxes of that part: a new track starts and keeps it. Once that track reads surely
    // the text of a settled track hidden since before it began, further along its way,
    // it is that plate: one vehicle, one track. So it is once shown, however unsure, as
    // it would otherwise be told while the plate's own track still waits for it.
    for (auto later = tracks.begin(); later != tracks.end();) {
        const std::string* text = later->seenNow ? TextOf(*later) : nullptr;
        const auto vote = text ? later->votes.find(*text) : later->votes.end();
        const bool sure = vote != later->votes.end() && vote->second.weight >= settings.sureSingleReading &&
                          text->size() >= settings.loneReadingLength;
        Track* hidden = text && (sure || Shown(*later)) ? HiddenBefore(*later, *text) : nullptr;
        if (!hidden) {
            ++later;
            continue;
        }
        Track& earlier = *hidden;
        for (auto& plate : later->plates)
            KeepPlate(earlier, std::move(plate));
        for (const auto& [reading, v] : later->votes) {
            auto& merged = earlier.votes[reading];
            const float weight = merged.weight + v.weight;
            const int n = merged.count + v.count;
            merged = v;
            merged.weight = weight;
            merged.count = n;
        }
        DropWeakestTexts(earlier, maxTextsPerTrack);
        earlier.readings += later->readings;
        earlier.weight += later->weight;
        earlier.surest = std::max(earlier.surest, later->surest);
        earlier.agreeing += later->agreeing;
        earlier.missed = later->missed;
        earlier.seenNow = later->seenNow;
        earlier.anchor = later->anchor;
        earlier.anchoredNow = later->anchoredNow;
        earlier.sinceAnchor = later->sinceAnchor;
        earlier.vx = later->vx;
        earlier.vy = later->vy;
        earlier.growth = later->growth;
        later = tracks.erase(later);
    }
}

void PlateTracker::Attach(Track& t, PlateObservation& o, bool agrees)
{
    t.missed = 0;
    t.seenNow = true;
    if (agrees) {
        const Rect& last = t.anchor;
        const int steps = t.sinceAnchor + 1;
        const double nvx = (CentreX(o.plate.rect) - CentreX(last)) / steps;
        const double nvy = (CentreY(o.plate.rect) - CentreY(last)) / steps;
        const double ngrowth = std::clamp(
            std::pow(static_cast<double>(std::max(1, o.plate.rect.width)) / std::max(1, last.width), 1.0 / steps), 0.92,
            1.08);
        if (t.agreeing == 1) {
            t.vx = nvx;
            t.vy = nvy;
            t.growth = ngrowth;
        } else {
            // Poor readings often come with poor boxes: they move the motion less.
            const double rate = o.plate.reliability < 0.2f ? 0.25 : 0.5;
            t.vx += rate * (nvx - t.vx);
            t.vy += rate * (nvy - t.vy);
            t.growth += rate * (ngrowth - t.growth);
        }
        t.anchor = o.plate.rect;
        t.anchoredNow = true;
        ++t.agreeing;
    }
    if (t.votes.count(o.plate.text) == 0)
        DropWeakestTexts(t, maxTextsPerTrack - 1);
    t.surest = std::max(t.surest, LoneReliability(o.plate));
    auto& vote = t.votes[o.plate.text];
    vote.weight += o.plate.reliability;
    ++vote.count;
    vote.country = o.country;
    vote.type = o.type;
    vote.freePositions = o.freePositions;
    vote.doubleLine = o.doubleLine;
    current.push_back(o.plate);
    ++t.readings;
    t.weight += o.plate.reliability;
    KeepPlate(t, std::move(o.plate));
}

void PlateTracker::KeepPlate(Track& t, PlateResult plate) const
{
    t.plates.push_back(std::move(plate));
    if (t.plates.size() > settings.maxPlatesPerTrack)
        t.plates.erase(t.plates.begin() + 1); // keep the first sighting for direction and speed
}

void PlateTracker::DropWeakestTexts(Track& t, std::size_t keep)
{
    // Bounded memory: the weakest texts give way.
    while (t.votes.size() > keep)
        t.votes.erase(std::min_element(t.votes.begin(), t.votes.end(),
                                       [](const auto& a, const auto& b) { return a.second.weight < b.second.weight; }));
}

std::vector<TrackResult> PlateTracker::Update(std::vector<PlateObservation> observations)
{
    current.clear();
    for (auto& t : tracks)
        t.seenNow = t.anchoredNow = false;
    for (const auto& o : observations) {
        extentRight = std::max(extentRight, o.plate.rect.x + o.plate.rect.width);
        extentBottom = std::max(extentBottom, o.plate.rect.y + o.plate.rect.height);
    }

    // Greedy matching on how well a reading fits where the track should be now. A reading
    // of a settled track's own text outranks mere closeness: what a half-hidden plate
    // leaves (marks read as short garbage) must not catch the plate when it comes out.
    // Such a reading also takes up a track hidden a while, where its path leads.
    struct Pair {
        double score;
        std::size_t track, observation;
        bool agrees;
    };
    std::vector<Pair> pairs;
    for (std::size_t ti = 0; ti < tracks.size(); ++ti) {
        const auto& t = tracks[ti];
        const int steps = t.missed + 1;
        const int hidden = t.sinceAnchor + 1;
        const Prediction recent = Predict(t, t.plates.back().rect, steps);
        const Prediction anchored = Predict(t, t.anchor, hidden);
        const std::string* consensus = TextOf(t);
        const bool moving = t.agreeing >= 2;
        const bool settled = Shown(t) && t.agreeing >= settleReadings;
        for (std::size_t oi = 0; oi < observations.size(); ++oi) {
            const PlateResult& plate = observations[oi].plate;
            const Rect& r = plate.rect;
            const double ratio = r.width / std::max(1.0, recent.width);
            const double size = std::max(recent.width, static_cast<double>(r.width));
            const double distance = std::hypot(CentreX(r) - recent.cx, CentreY(r) - recent.cy) / std::max(1.0, size);
            const double overlap = IoU(r, recent.cx, recent.cy, recent.width, recent.height);
            const Agreement agreement = Agrees(t, consensus, plate.text);
            if (slowStream && agreement == Agreement::None)
                continue;
            // Beyond a short absence the prediction is too loose to trust a reading of
            // another text.
            const bool nearby = steps <= settings.maxMissedFrames + 1 &&
                                (moving ? ratio >= 0.65 && ratio <= 1.55 : ratio >= 0.55 && ratio <= 1.8) &&
                                (overlap >= 0.05 || distance <= 0.8 * std::min(steps, 3));
            // Along the path from the last reading of its own text: the prediction loosens
            // by a tenth of a plate width per frame hidden; a text one letter different
            // asks for half that, as a neighbour's plate may read so.
            const double anchoredRatio = r.width / std::max(1.0, anchored.width);
            const double anchoredDistance = std::hypot(CentreX(r) - anchored.cx, CentreY(r) - anchored.cy) /
                                            std::max({1.0, anchored.width, static_cast<double>(r.width)});
            const bool exact = consensus && plate.text == *consensus;
            // A part of a plate read alone has a box of that part only.
            const double lengths =
                consensus ? static_cast<double>(plate.text.size()) / std::max<std::size_t>(1, consensus->size()) : 1;
            // Until a track has moved, a plate close to the camera may be a couple of its
            // widths on at the next frame.
            const double reach = std::max(exact ? 1.0 + 0.1 * hidden : 0.75 + 0.05 * hidden,
                                          moving ? 0.0 : settings.firstStepReach * std::min(hidden, 2));
            const bool recognised = agreement != Agreement::None && anchoredRatio >= 0.5 * std::min(1.0, lengths) &&
                                    anchoredRatio <= 2 * std::max(1.0, lengths) && anchoredDistance <= reach;
            // Between a slow stream's frames a plate may move anywhere: its text is the guide.
            if (!nearby && !recognised && !slowStream)
                continue;
            double score = nearby ? overlap - distance : -anchoredDistance;
            if (recognised)
                score = std::max(score, -anchoredDistance);
            if (agreement != Agreement::None)
                score += settled ? 2.0 : 0.5;
            // A part's box is no guide to where the plate is going.
            pairs.push_back({score, ti, oi, agreement == Agreement::Whole || !settled});
        }
    }
    std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.score > b.score; });
    std::vector<bool> observationUsed(observations.size(), false);
    for (const auto& p : pairs) {
        auto& t = tracks[p.track];
        if (t.seenNow || observationUsed[p.observation])
            continue;
        observationUsed[p.observation] = true;
        Attach(t, observations[p.observation], p.agrees);
    }
    TakeUpReturnedPlates();
    // Tracks end before new ones start: a slow stream's plate read in part in the very
    // frame its track ends is known by that track.
    std::vector<TrackResult> finished;
    for (auto it = tracks.begin(); it != tracks.end();) {
        if (!it->seenNow)
            ++it->missed;
        if (!it->anchoredNow)
            ++it->sinceAnchor;
        else
            it->sinceAnchor = 0;
        if (!it->seenNow && it->missed > MissesAllowed(*it)) {
            // A part told with a live track must not then be taken for this plate coming back.
            if (const std::string* text = EndsAsPlate(*it)) {
                if (!TellsEndedAgain(*it, text))
                    finished.push_back(Finish(*it));
                RememberEnded(*it, text);
            }
            it = tracks.erase(it);
        } else {
            ++it;
        }
    }
    for (std::size_t oi = 0; oi < observations.size(); ++oi) {
        if (observationUsed[oi] || tracks.size() >= settings.maxLiveTracks)
            continue;
        auto& o = observations[oi];
        Track t;
        t.id = nextId;
        nextId = nextId == INT32_MAX ? 1 : nextId + 1;
        t.seenNow = t.anchoredNow = true;
        t.anchor = o.plate.rect;
        t.agreeing = 1;
        t.votes[o.plate.text] = {o.plate.reliability, 1, o.country, o.type, o.doubleLine};
        current.push_back(o.plate);
        t.plates.push_back(std::move(o.plate));
        t.readings = 1;
        t.weight = t.plates.back().reliability;
        t.surest = LoneReliability(t.plates.back());
        t.repeat = slowStream && EndedMomentsAgo(t.plates.back().text);
        tracks.push_back(std::move(t));
    }

    return finished;
}

const std::string* PlateTracker::Consensus(const Track& track, float& support, float& total, int& count)
{
    // A reading that is part of a longer one (a character hidden or cut off) supports
    // the longer reading rather than competing with it, when the longer one is read
    // about as often: a plate's border is also often read as an extra character. A longer
    // reading that fits a format telling more than the part's is no border, once it is no
    // fluke: a slow stream may see a plate whole only once.
    using Entry = std::pair<const std::string, Vote>;
    const Entry* won = nullptr;
    support = 0;
    total = 0;
    count = 0;
    for (const auto& entry : track.votes) {
        const auto& [text, vote] = entry;
        total += vote.weight;
        float s = vote.weight;
        int n = vote.count;
        for (const auto& [other, otherVote] : track.votes) {
            const float share = vote.freePositions < otherVote.freePositions ? lookAlikeShare : fullerReadingShare;
            if (other.size() < text.size() && other.size() >= minPartLength && ShowsPartOf(other, text) &&
                vote.weight >= share * otherVote.weight) {
                s += otherVote.weight;
                n += otherVote.count;
            }
        }
        if (!won || s > support) {
            won = &entry;
            support = s;
            count = n;
        }
    }
    if (!won)
        return nullptr;
    // A glyph printed alike as a letter and a digit splits a plate's readings between the two.
    // A loose format (any symbol anywhere) takes either side; the side that fits a stricter
    // format is the plate, once it is read often enough not to be a fluke.
    const Entry* stricter = nullptr;
    for (const auto& entry : track.votes) {
        const auto& [text, vote] = entry;
        if (vote.freePositions >= won->second.freePositions || vote.weight < lookAlikeShare * won->second.weight ||
            !LookAlikeVariants(text, won->first))
            continue;
        if (!stricter || vote.freePositions < stricter->second.freePositions ||
            (vote.freePositions == stricter->second.freePositions && vote.weight > stricter->second.weight))
            stricter = &entry;
    }
    if (!stricter) {
        // The twins on the looser side are readings of this plate too.
        for (const auto& [text, vote] : track.votes)
            if (&text != &won->first && vote.freePositions >= won->second.freePositions &&
                LookAlikeVariants(text, won->first)) {
                support += vote.weight;
                count += vote.count;
            }
        return &won->first;
    }
    support += stricter->second.weight;
    count += stricter->second.count;
    return &stricter->first;
}

const std::string* PlateTracker::TextOf(const Track& track)
{
    float support = 0, total = 0;
    int count = 0;
    return Consensus(track, support, total, count);
}

void PlateTracker::Fill(const Track& track, PlateTrackBase& out) const
{
    out.trackId = track.id;
    out.plates = track.plates;
    float support = 0, total = 0;
    int count = 0;
    const std::string* winner = Consensus(track, support, total, count);
    if (!winner)
        return;
    const Vote& vote = track.votes.at(*winner);
    // The share of the evidence that agrees, times the agreeing readings' mean reliability
    // raised towards 1 as more of them agree: many readings of one text are surer than
    // any one of them, but readings of one plate are not independent, so the gain is
    // slow (one reading: its own reliability; 8 agreeing: the fourth root of the mean).
    const float share = total > 0 ? std::min(1.f, support / total) : 0;
    const float mean = std::clamp(vote.weight / static_cast<float>(vote.count), 0.f, 1.f);
    const float exponent = 1.f / (1.f + std::log2(static_cast<float>(std::max(1, count))));
    // A young track has not shown yet whether its text holds.
    // A slow stream's plate may never be seen again: its readings are all there will be.
    const float maturity = MaySeeOnce() ? 1.f : std::min(1.f, static_cast<float>(track.readings) / matureReadings);
    out.reliability = std::clamp(share * std::pow(mean, exponent) * maturity, 0.f, 1.f);
    out.plateCountry = vote.country;
    out.plateType = vote.type;
    out.doubleLine = vote.doubleLine;
}

TrackResult PlateTracker::Finish(const Track& track) const
{
    TrackResult result;
    Fill(track, result);
    // A track ends with its last sure reading of exactly its text (or its last reading of
    // it, when none is sure): readings after it (the plate cut by the picture's edge, half
    // hidden, one letter misread as it comes out, too small to be sure of) tell neither
    // its text nor where it left, and the report is made of the last reading.
    if (const std::string* text = TextOf(track)) {
        auto& plates = result.plates;
        auto last = std::find_if(plates.rbegin(), plates.rend(),
                                 [&](const PlateResult& p) { return p.text == *text && p.reliability >= sureReading; });
        if (last == plates.rend())
            last = std::find_if(plates.rbegin(), plates.rend(), [&](const PlateResult& p) { return p.text == *text; });
        const auto keep = std::max<std::size_t>(2, static_cast<std::size_t>(plates.rend() - last));
        if (keep < plates.size())
            plates.resize(keep);
    }
    result.vehicleDirection = DirectionOf(result.plates);
    return result;
}

VehicleDirection PlateTracker::DirectionOf(const std::vector<PlateResult>& plates)
{
    if (plates.size() < 2)
        return VehicleDirection::Unknown;
    const Rect& a = plates.front().rect;
    const Rect& b = plates.back().rect;
    const double height = std::max(1.0, (a.height + b.height) / 2.0);
    const double dy = CentreY(b) - CentreY(a);
    // Towards the camera plates move down the picture and grow.
    if (dy > 0.5 * height)
        return VehicleDirection::Incoming;
    if (dy < -0.5 * height)
        return VehicleDirection::Outgoing;
    const double growth = static_cast<double>(b.width) / std::max(1, a.width);
    if (growth > 1.15)
        return VehicleDirection::Incoming;
    if (growth < 1 / 1.15)
        return VehicleDirection::Outgoing;
    return VehicleDirection::Unknown;
}

bool PlateTracker::ReadTwiceSurely(const Track& track) const
{
    // Readings that agree as the vote counts them (a part of the text, a look-alike glyph on
    // the stricter format's side) are readings of one text.
    float support = 0, total = 0;
    int count = 0;
    const std::string* text = Consensus(track, support, total, count);
    return text && count >= 2 && support >= settings.sureSingleReading && text->size() >= settings.loneReadingLength;
}

float PlateTracker::LoneReliability(const PlateResult& plate) const
{
    return plate.text.size() >= settings.loneReadingLength ? plate.reliability : 0.f;
}

void PlateTracker::RememberEnded(const Track& track, const std::string* text)
{
    if (!text)
        return;
    constexpr std::size_t kRemembered = 16;
    if (ended.size() >= kRemembered)
        ended.erase(ended.begin());
    ended.push_back({*text, lastFrameTime, track.anchor, track.vx, track.vy});
}

bool PlateTracker::EndedMomentsAgo(const std::string& text) const
{
    return std::any_of(ended.begin(), ended.end(), [&](const Ended& e) {
        const bool soon =
            lastFrameTime >= e.microseconds && lastFrameTime - e.microseconds <= settings.repeatMicroseconds;
        // The same plate read in part (a character cut off or hidden) is the same plate.
        return soon && ReadAlike(text, e.text);
    });
}

bool PlateTracker::TellsEndedAgain(const Track& track, const std::string* text) const
{
    // Video: a plate hidden longer than it is waited for comes back as a new track. Read as
    // a track that ended moments before it began, it is that plate, and was told; so is one
    // read a character apart or in part, when it begins further along the ended one's way
    // (a follower with a like plate comes from behind).
    if (slowStream || track.plates.empty() || !text)
        return false;
    const Rect& start = track.plates.front().rect;
    const uint64_t began = track.plates.front().timestampMicrosecond;
    return std::any_of(ended.begin(), ended.end(), [&](const Ended& e) {
        if (began > e.microseconds + settings.repeatMicroseconds)
            return false;
        if (e.text == *text)
            return true;
        return ReadAlike(*text, e.text) && Along(start, e.anchor, e.vx, e.vy) > 0;
    });
}

const std::string* PlateTracker::EndsAsPlate(const Track& track) const
{
    const std::string* text = Shown(track) ? TextOf(track) : nullptr;
    return text && !FollowsPartOfLiveTrack(track, text) ? text : nullptr;
}

bool PlateTracker::FollowsPartOfLiveTrack(const Track& track, const std::string* text) const
{
    // Video: a post or the picture's edge cuts a plate's box down to a part, which may be
    // followed on its own for a few frames beside the plate's own track. A track read as a
    // part of the text of a track that began before it (or a character or a look-alike glyph
    // apart), and read where that one was, is that plate's.
    if (slowStream || track.plates.empty() || !text)
        return false;
    const PlateResult& first = track.plates.front();
    const std::string part = LookAlikeFolded(*text);
    return std::any_of(tracks.begin(), tracks.end(), [&](const Track& t) {
        if (&t == &track || t.plates.empty() || !Shown(t) ||
            t.plates.front().timestampMicrosecond >= first.timestampMicrosecond)
            return false;
        const std::string* own = TextOf(t);
        if (!own)
            return false;
        const std::string whole = LookAlikeFolded(*own);
        if (!ReadAlike(part, whole))
            return false;
        // Where that track was read when this one began.
        const auto gap = [&](const PlateResult& p) {
            return std::max(p.timestampMicrosecond, first.timestampMicrosecond) -
                   std::min(p.timestampMicrosecond, first.timestampMicrosecond);
        };
        const auto then = std::min_element(t.plates.begin(), t.plates.end(),
                                           [&](const auto& a, const auto& b) { return gap(a) < gap(b); });
        return std::abs(CentreX(then->rect) - CentreX(first.rect)) < then->rect.width &&
               std::abs(CentreY(then->rect) - CentreY(first.rect)) < 2.0 * then->rect.height;
    });
}

std::vector<UnfinalizedTrack> PlateTracker::Live() const
{
    std::vector<UnfinalizedTrack> live;
    live.reserve(tracks.size());
    for (const auto& t : tracks) {
        // A part followed beside its plate's track is that plate, not a target of its own.
        const std::string* text = EndsAsPlate(t);
        if (!text)
            continue;
        UnfinalizedTrack u;
        Fill(t, u);
        u.fullText = *text;
        live.push_back(std::move(u));
    }
    return live;
}

std::vector<PlateResult> PlateTracker::Current() const
{
    return current;
}

std::vector<TrackResult> PlateTracker::FinishAll()
{
    std::vector<TrackResult> finished;
    for (const auto& t : tracks) {
        const std::string* text = EndsAsPlate(t);
        if (text && !TellsEndedAgain(t, text))
            finished.push_back(Finish(t));
    }
    tracks.clear();
    current.clear();
    return finished;
}

void PlateTracker::Reset()
{
    tracks.clear();
    current.clear();
    extentRight = extentBottom = 0;
    lastFrameTime = 0;
    timedFrames = 0;
    slowStream = false;
    ended.clear();
}

} // namespace VimoraNumbers::Internal
