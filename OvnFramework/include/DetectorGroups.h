#pragma once

#include <string>
#include <vector>

namespace OVN8::Framework {

// Every group name a detector may claim, in the host's order.
const std::vector<std::string>& KnownDetectorGroups();

// A comma-separated list of known group names; runs of commas count as one
// separator, nothing is trimmed and case matters.
bool IsValidDetectorsGroup(const std::string& groups);

} // namespace OVN8::Framework
