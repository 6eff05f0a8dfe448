/*
 * Checks which detector group texts are accepted, first through the validating function and then
 * through the factory constructor that depends on the same rule. A group is a comma-separated list
 * whose items must match the known names exactly. The list of names is checked for its size and a
 * few positions, and then fed back to the validator as one long group.
 */
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "DetectorGroups.h"
#include "FrameworkFixture.h"

using OVN8::Framework::IsValidDetectorsGroup;
using OVN8::Framework::KnownDetectorGroups;

namespace {

// The text is a std::string rather than a C string so that a row can hold an embedded zero: the
// last one is the 11 letters of a known name plus a zero byte, 12 in all, and must be refused.
struct GroupCase {
    std::string text;
    bool valid;
};

TEST(DetectorGroups, AcceptsOnlyExactKnownItems)
{
    const GroupCase cases[] = {
        {"LprDetector", true},
        {"LprDetector,VehicleDetector", true},
        {"LprDetector,,VehicleDetector", true}, // adjacent commas merge
        {"LprDetector,,,,Tracker,System", true},
        {"StoppedObjectDetector", true},
        {"", false},
        {",", false},
        {"LprDetector,", false},                 // trailing empty item
        {",LprDetector", false},                 // leading empty item
        {"LprDetector, VehicleDetector", false}, // nothing is trimmed
        {"LprDetector ", false},
        {"lprdetector", false}, // case matters
        {"LPRDETECTOR", false},
        {"LprDetector;VehicleDetector", false},
        {"LprDetector,Unknown", false},
        {std::string("LprDetector\0", 12), false},
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(IsValidDetectorsGroup(text), valid) << '"' << text << '"';
}

TEST(DetectorGroups, KnowsTheTwentyThreeNamesInOrder)
{
    const auto& names = KnownDetectorGroups();
    ASSERT_EQ(names.size(), 23u);
    EXPECT_EQ(names.front(), "MotionDetector");
    EXPECT_EQ(names[4], "LprDetector");
    EXPECT_EQ(names[13], "Mask");
    EXPECT_EQ(names.back(), "StoppedObjectDetector");
    std::string all;
    // Joins the names with single commas and none at the ends, since a leading or trailing comma
    // would make the group invalid.
    for (const auto& name : names)
        all += (all.empty() ? "" : ",") + name;
    EXPECT_TRUE(IsValidDetectorsGroup(all));
}

TEST(DetectorGroups, FactoryRefusesUnknownGroup)
{
    FrameworkTest::StubDetector detector;
    HostKit::Host host;
    try {
        OVN8::Framework::CDetectorEventFactory factory(&detector, &host.events, &host.logger, "LprDetector,");
        FAIL() << "factory built with an invalid group";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "Incorrect detector group");
    }
    // The same arguments with a valid group must pass, which shows that the group text caused the
    // throw above.
    EXPECT_NO_THROW(
        OVN8::Framework::CDetectorEventFactory(&detector, &host.events, &host.logger, "LprDetector,VehicleDetector"));
}

} // namespace
