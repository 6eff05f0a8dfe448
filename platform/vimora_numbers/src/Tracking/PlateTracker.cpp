#include "Tracking/PlateTracker.h"

#include <algorithm>
#include <cmath>

namespace VimoraNumbers::Internal {

namespace {

constexpr std::size_t maxTextsPerTrack = 32;

double IoU(const Rect& a, const Rect& b)
{
    const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    if (x1 <= x0 || y1 <= y0)
        return 0;
    const double inter = static_cast<double>(x1 - x0) * (y1 - y0);
    return inter / (static_cast<double>(a.width) * a.height + static_cast<double>(b.width) * b.height - inter);
}

double CentreX(const Rect& r)
{
    return r.x + r.width / 2.0;
}

double CentreY(const Rect& r)
{
    return r.y + r.height / 2.0;
}

} // namespace

PlateTracker::PlateTracker(TrackerSettings s) : settings(s) {}

std::vector<TrackResult> PlateTracker::Update(std::vector<PlateObservation> observations)
{
    current.clear();
    for (auto& t : tracks)
        t.seenNow = false;

    // Greedy matching on how well a reading fits where the track should be now.
    struct Pair {
        double score;
        std::size_t track, observation;
    };
    std::vector<Pair> pairs;
    for (std::size_t ti = 0; ti < tracks.size(); ++ti) {
        const auto& t = tracks[ti];
        const Rect& last = t.plates.back().rect;
        const int steps = t.missed + 1;
        Rect predicted = last;
        predicted.x += static_cast<int>(t.vx * steps);
        predicted.y += static_cast<int>(t.vy * steps);
        for (std::size_t oi = 0; oi < observations.size(); ++oi) {
            const Rect& r = observations[oi].plate.rect;
            const double size = std::max(1, std::max(last.width, r.width));
            const double ratio = static_cast<double>(r.width) / std::max(1, last.width);
            if (ratio < 0.55 || ratio > 1.8)
                continue;
            const double distance = std::hypot(CentreX(r) - CentreX(predicted), CentreY(r) - CentreY(predicted)) / size;
            const double overlap = IoU(r, predicted);
            if (overlap < 0.05 && distance > 0.8 * steps)
                continue;
            const bool sameText = t.votes.count(observations[oi].plate.text) > 0;
            pairs.push_back({overlap - distance + (sameText ? 0.5 : 0), ti, oi});
        }
    }
    std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.score > b.score; });
    std::vector<bool> observationUsed(observations.size(), false);
    for (const auto& p : pairs) {
        auto& t = tracks[p.track];
        if (t.seenNow || observationUsed[p.observation])
            continue;
        observationUsed[p.observation] = true;
        t.seenNow = true;
        auto& o = observations[p.observation];
        const Rect& last = t.plates.back().rect;
        const int steps = t.missed + 1;
        const float nvx = static_cast<float>((CentreX(o.plate.rect) - CentreX(last)) / steps);
        const float nvy = static_cast<float>((CentreY(o.plate.rect) - CentreY(last)) / steps);
        t.vx = t.plates.size() == 1 ? nvx : 0.5f * t.vx + 0.5f * nvx;
        t.vy = t.plates.size() == 1 ? nvy : 0.5f * t.vy + 0.5f * nvy;
        t.missed = 0;
        if (t.votes.size() >= maxTextsPerTrack && t.votes.count(o.plate.text) == 0) {
            // Bounded memory: the weakest text gives way.
            auto weakest = std::min_element(t.votes.begin(), t.votes.end(), [](const auto& a, const auto& b) {
                return a.second.weight < b.second.weight;
            });
            t.votes.erase(weakest);
        }
        auto& vote = t.votes[o.plate.text];
        vote.weight += o.plate.reliability;
        ++vote.count;
        vote.country = o.country;
        vote.type = o.type;
        vote.doubleLine = o.doubleLine;
        current.push_back(o.plate);
        t.plates.push_back(std::move(o.plate));
        if (t.plates.size() > settings.maxPlatesPerTrack)
            t.plates.erase(t.plates.begin() + 1); // keep the first sighting for direction and speed
    }
    for (std::size_t oi = 0; oi < observations.size(); ++oi) {
        if (observationUsed[oi] || tracks.size() >= settings.maxLiveTracks)
            continue;
        auto& o = observations[oi];
        Track t;
        t.id = nextId;
        nextId = nextId == INT32_MAX ? 1 : nextId + 1;
        t.seenNow = true;
        t.votes[o.plate.text] = {o.plate.reliability, 1, o.country, o.type, o.doubleLine};
        current.push_back(o.plate);
        t.plates.push_back(std::move(o.plate));
        tracks.push_back(std::move(t));
    }

    std::vector<TrackResult> finished;
    for (auto it = tracks.begin(); it != tracks.end();) {
        if (!it->seenNow && ++it->missed > settings.maxMissedFrames) {
            finished.push_back(Finish(*it));
            it = tracks.erase(it);
        } else {
            ++it;
        }
    }
    return finished;
}

const std::string* PlateTracker::Consensus(const Track& track, float& support, float& total)
{
    // A reading that is part of a longer one (a character hidden or cut off) supports
    // the longer reading rather than competing with it.
    const std::string* winner = nullptr;
    support = 0;
    total = 0;
    for (const auto& [text, vote] : track.votes) {
        total += vote.weight;
        float s = vote.weight;
        for (const auto& [other, otherVote] : track.votes)
            if (other.size() < text.size() && other.size() >= 4 && text.find(other) != std::string::npos &&
                vote.weight >= 0.3f * otherVote.weight) // not a stray mark read now and then
                s += otherVote.weight;
        if (!winner || s > support) {
            winner = &text;
            support = s;
        }
    }
    return winner;
}

void PlateTracker::Fill(const Track& track, PlateTrackBase& out) const
{
    out.trackId = track.id;
    out.plates = track.plates;
    float support = 0, total = 0;
    const std::string* winner = Consensus(track, support, total);
    if (!winner)
        return;
    const Vote& vote = track.votes.at(*winner);
    // Agreement among readings times their mean reliability; a lone reading is trusted less.
    const float share = total > 0 ? std::min(1.f, support / total) : 0;
    const float mean = vote.weight / static_cast<float>(vote.count);
    const float repeated = std::min(1.f, 0.6f + 0.2f * static_cast<float>(vote.count));
    out.reliability = std::clamp(share * mean * repeated, 0.f, 1.f);
    out.plateCountry = vote.country;
    out.plateType = vote.type;
    out.doubleLine = vote.doubleLine;
}

TrackResult PlateTracker::Finish(const Track& track) const
{
    TrackResult result;
    Fill(track, result);
    result.vehicleDirection = DirectionOf(track);
    return result;
}

VehicleDirection PlateTracker::DirectionOf(const Track& track)
{
    if (track.plates.size() < 2)
        return VehicleDirection::Unknown;
    const Rect& a = track.plates.front().rect;
    const Rect& b = track.plates.back().rect;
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

std::vector<UnfinalizedTrack> PlateTracker::Live() const
{
    std::vector<UnfinalizedTrack> live;
    live.reserve(tracks.size());
    for (const auto& t : tracks) {
        UnfinalizedTrack u;
        Fill(t, u);
        float support = 0, total = 0;
        if (const std::string* text = Consensus(t, support, total))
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
    for (const auto& t : tracks)
        finished.push_back(Finish(t));
    tracks.clear();
    current.clear();
    return finished;
}

void PlateTracker::Reset()
{
    tracks.clear();
    current.clear();
}

} // namespace VimoraNumbers::Internal
