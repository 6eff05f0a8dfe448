/*
 * Keeps the fixed list of detector group names and checks a comma-separated string against it. The
 * string is split and accepted when each piece is found in the list; the event factory's
 * constructor throws on a string that fails.
 */
#include "DetectorGroups.h"

#include <algorithm>

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>

namespace OVN8::Framework {

const std::vector<std::string>& KnownDetectorGroups()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const std::vector<std::string> names{"MotionDetector",
                                                "Tracker",
                                                "FaceDetector",
                                                "SituationDetector",
                                                "LprDetector",
                                                "VehicleDetector",
                                                "AudioDetector",
                                                "FireDetector",
                                                "VideoQualityDetector",
                                                "Counter",
                                                "SceneChangeDetector",
                                                "TemperatureDetector",
                                                "GeoPosition",
                                                "Mask",
                                                "AIDetector",
                                                "Segmentation",
                                                "FeatureExtractor",
                                                "PoseEstimation",
                                                "System",
                                                "FaceEvasionDetector",
                                                "NoDetector",
                                                "PrivacyDetector",
                                                "StoppedObjectDetector"};
    return names;
}

bool IsValidDetectorsGroup(const std::string& groups)
{
    std::vector<std::string> items;
    // A run of commas counts as one, so "Tracker,,Mask" gives two items. A comma at either end
    // still leaves an empty item, which is not in the list, and an empty string fails the same
    // way.
    boost::algorithm::split(items, groups, boost::algorithm::is_any_of(","), boost::algorithm::token_compress_on);
    const auto& known = KnownDetectorGroups();
    return std::all_of(items.begin(), items.end(), [&known](const std::string& item) {
        // The match is exact: case matters and blanks are not trimmed, so "Tracker, Mask" fails on
        // " Mask".
        return std::find(known.begin(), known.end(), item) != known.end();
    });
}

} // namespace OVN8::Framework
