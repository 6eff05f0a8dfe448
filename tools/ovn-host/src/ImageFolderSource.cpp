/*
 * Plays a folder's pictures as a video. The constructor lists and sorts the files, and Next opens
 * them one at a time through VideoFileSource, skipping those that yield no frame. Time stamps come
 * from a picture's place in the list and the frame rate.
 */
#include "ImageFolderSource.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "VideoFileSource.h"

namespace OvnHost {

namespace {
bool IsPicture(const std::filesystem::path& path)
{
    std::string extension = path.extension().string();
    // Lower case first, so that .JPG counts too.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return extension == ".jpg" || extension == ".jpeg" || extension == ".png" || extension == ".bmp";
}
} // namespace

ImageFolderSource::ImageFolderSource(const std::string& folder, uint64_t start, double frameRate)
    : startTimeMs(start), rate(frameRate > 0 ? frameRate : 25)
{
    // With an error code, a folder that cannot be opened gives an empty loop instead of a
    // filesystem exception, and is then reported as InputError.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_regular_file() && IsPicture(entry.path()))
            files.push_back(entry.path().string());
    if (error)
        throw InputError("cannot read the folder " + folder + ": " + error.message());
    if (files.empty())
        throw InputError("the folder " + folder + " holds no pictures (.jpg, .jpeg, .png, .bmp)");
    // Directory order is unspecified. The sort compares characters, so img10.png comes before
    // img2.png.
    std::sort(files.begin(), files.end());
}

bool ImageFolderSource::Next(Frame& frame)
{
    while (next < files.size()) {
        // Advanced before decoding, so a bad picture is not tried again.
        const size_t index = next++;
        try {
            VideoFileSource picture(files[index], 0);
            if (!picture.Next(frame)) {
                ++corrupt;
                continue;
            }
        } catch (const InputError&) {
            ++corrupt; // an unreadable picture is skipped like a corrupt frame
            continue;
        }
        // Uses the list index, so a skipped picture leaves a gap and the later ones keep their
        // times. At 25 frames per second index 3 is 120 ms after the start.
        frame.timeMs = startTimeMs + static_cast<uint64_t>(std::llround(index * 1000.0 / rate));
        return true;
    }
    return false;
}

} // namespace OvnHost
