/*
 * Tests the masking of plate texts by a short format: a count before the dash hides that many
 * leading characters, a count after it hides trailing ones, and a lone dash replaces the whole
 * text. The constructor parses the mask and logs a bad one, and Apply then works from the parsed
 * result without logging. A bad mask hides everything, so a wrong setting does not reveal a text.
 */
#include <string>

#include <gtest/gtest.h>

#include "HostKit/Logger.h"
#include "LpTextMasker.h"

using OVN8::Framework::LpTextMasker;

namespace {

// The invalid flag means that one error line is expected; the fixed replacement text alone does
// not tell, as the lone dash gives it without an error.
struct MaskCase {
    std::string mask;
    std::string text;
    std::string expected;
    bool invalid;
};

TEST(LpTextMasker, MaskTable)
{
    // Counting is by byte: "2-" covers both bytes of the first letter, so one letter turns into
    // two stars and the other four bytes stay.
    const std::string twoByteText = "\xD0\x90\xD0\x91\xD0\x92"; // three two-byte letters
    const MaskCase cases[] = {
        {"", "A123BC77", "A123BC77", false},
        {"", "", "", false},
        {"3-", "A123BC77", "***3BC77", false},
        {"-2", "A123BC77", "A123BC**", false},
        {"10-", "ABC123", "******", false},
        {"-10", "ABC123", "******", false},
        {"0-", "ABC123", "ABC123", false},
        {"-0", "ABC123", "ABC123", false},
        {"007-", "ABCDEFGHI", "*******HI", false},
        {"3-", "", "", false},
        {"4294967295-", "ABC123", "******", false},   // 32-bit -1 hides everything
        {"4294967296-", "ABC123", "ABC123", false},   // low 32 bits are 0
        {"99999999999999999999-", "AB", "**", false}, // saturates, then -1
        {"2-", twoByteText, "**\xD0\x91\xD0\x92", false},
        {"-", "A123BC77", "GDPR ON", false},
        {"-", "", "GDPR ON", false},
        {"3", "A123BC77", "GDPR ON", true},
        {" 3-", "A123BC77", "GDPR ON", true},
        {"3- ", "A123BC77", "GDPR ON", true},
        {"3-4", "A123BC77", "GDPR ON", true},
        {"--", "A123BC77", "GDPR ON", true},
        {"-3-", "A123BC77", "GDPR ON", true},
        {"+3-", "A123BC77", "GDPR ON", true},
        {"all", "", "GDPR ON", true},
    };
    for (const auto& [mask, text, expected, invalid] : cases) {
        // The argument is the lowest level the logger takes, so 0 lets the level 3 error through.
        HostKit::RecordingLogger logger(0);
        const LpTextMasker masker(&logger, mask);
        EXPECT_EQ(masker.Apply(text), expected) << "mask '" << mask << "' on '" << text << "'";
        EXPECT_EQ(masker.Apply(text).size(), expected.size());
        const auto lines = logger.Lines();
        if (!invalid) {
            EXPECT_TRUE(lines.empty()) << "mask '" << mask << "'";
            continue;
        }
        // Apply has run twice by now, so a single line shows that the constructor logs and Apply
        // does not.
        ASSERT_EQ(lines.size(), 1u) << "mask '" << mask << "'";
        EXPECT_EQ(lines[0].level, 3);
        EXPECT_EQ(lines[0].file, "OvnFramework/src/LpTextMasker");
        EXPECT_EQ(lines[0].function, "LpTextMasker");
        EXPECT_GT(lines[0].line, 0);
        EXPECT_EQ(lines[0].text, "Invalid mask format, masking all symbols, requested bad mask: " + mask);
    }
}

TEST(LpTextMasker, DefaultKeepsTextsAndCopiesKeepTheirAction)
{
    const LpTextMasker keep;
    EXPECT_EQ(keep.Apply("A123BC77"), "A123BC77");
    LpTextMasker assigned;
    // The source is a temporary, so the assigned masker must hold its own copy of the action. Of
    // eight characters the last three are hidden.
    assigned = LpTextMasker(nullptr, "-3");
    EXPECT_EQ(assigned.Apply("A123BC77"), "A123B***");
    EXPECT_EQ(assigned.Apply("A123BC77"), "A123B***"); // applying changes nothing in the masker
}

TEST(LpTextMasker, InvalidMaskLogsOnlyWhenTheLoggerTakesErrors)
{
    // Level 4 shuts out the level 3 error. The text must be masked all the same, here and with no
    // logger at all.
    HostKit::RecordingLogger quiet(4);
    EXPECT_EQ(LpTextMasker(&quiet, "bad").Apply("X"), "GDPR ON");
    EXPECT_TRUE(quiet.Lines().empty());
    EXPECT_EQ(LpTextMasker(nullptr, "bad").Apply("X"), "GDPR ON");
    HostKit::RecordingLogger errors(3);
    LpTextMasker(&errors, "bad");
    EXPECT_EQ(errors.Lines().size(), 1u);
}

} // namespace
