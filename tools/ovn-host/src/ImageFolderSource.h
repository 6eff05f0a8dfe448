#pragma once

#include <string>
#include <vector>

#include "FrameSource.h"

namespace OvnHost {

// Every picture of a folder, in name order, one frame each at a fixed rate.
class ImageFolderSource final : public FrameSource {
public:
    ImageFolderSource(const std::string& folder, uint64_t startTimeMs, double frameRate);
    bool Next(Frame& frame) override;
    long ExpectedFrames() const override { return static_cast<long>(files.size()); }
    double FrameRate() const override { return rate; }
    long CorruptFrames() const override { return corrupt; }
    const std::vector<std::string>& Files() const { return files; }

private:
    std::vector<std::string> files;
    size_t next = 0;
    uint64_t startTimeMs;
    double rate;
    long corrupt = 0;
};

} // namespace OvnHost
