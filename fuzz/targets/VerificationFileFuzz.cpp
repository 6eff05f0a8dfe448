// Cache verification over random directory contents and random verification files: it
// never throws anything but a file-system error, never touches anything outside the
// kind directory, and a list it wrote itself always verifies.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

#include <boost/filesystem.hpp>

#include "Engines/EngineCache.h"
#include "FuzzInput.h"

namespace {

namespace fs = boost::filesystem;
using Fuzz::Fail;
using Fuzz::FuzzInput;
using LprVimora::EngineCache;

struct CacheRoot {
    CacheRoot()
    {
        char pattern[] = "/tmp/ovn-fuzz-cache-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            Fail("no temporary directory");
        root = pattern;
        ::setenv("GPU_CACHE_DIR", root.c_str(), 1);
        outside = root / "outside.bin";
        std::ofstream(outside.string()) << "keep me";
    }
    ~CacheRoot()
    {
        boost::system::error_code ignored;
        fs::remove_all(root, ignored);
    }
    fs::path root;
    fs::path outside;
};

// Names the SDK could write: no separators, tabs or line ends.
std::string AnyFileName(FuzzInput& in)
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789._- ";
    const uint32_t length = 1 + in.Pick(12);
    std::string name;
    for (uint32_t i = 0; i < length; ++i)
        name += alphabet[in.Pick(sizeof alphabet - 1)];
    return name == "." || name == ".." || name == EngineCache::VerificationFileName ? "plain" : name;
}

void Write(const fs::path& file, const std::string& content)
{
    std::ofstream stream(file.string(), std::ios::binary | std::ios::trunc);
    stream << content;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CacheRoot cache;
    FuzzInput in(data, size);
    const fs::path directory = EngineCache::GetCacheDirectory("lpr");
    if (directory.empty())
        Fail("no kind directory under a writable root");
    const uint32_t files = in.Pick(6);
    for (uint32_t i = 0; i < files; ++i) {
        const fs::path entry = directory / AnyFileName(in);
        boost::system::error_code ignored;
        switch (in.Pick(8)) {
        case 0:
            fs::create_directories(entry / "inner", ignored);
            break;
        case 1:
            fs::create_symlink(cache.outside, entry, ignored);
            break;
        default:
            // Never through a link made above: that would be this harness writing outside.
            if (!fs::is_symlink(fs::symlink_status(entry, ignored)))
                Write(entry, in.Text(256));
            break;
        }
    }
    const uint32_t listing = in.Pick(3);
    bool selfWritten = false;
    try {
        if (listing == 0) {
            Write(directory / EngineCache::VerificationFileName, in.Text(512));
        } else if (listing == 1) {
            EngineCache::WriteVerificationFile(directory);
            selfWritten = true;
        }
    } catch (const std::exception&) {
    }

    // Symbolic links and sub-directories are not listed, so they may still make it disagree.
    bool onlyFiles = true;
    for (fs::directory_iterator entry(directory), end; entry != end; ++entry)
        onlyFiles = onlyFiles && entry->symlink_status().type() == fs::regular_file;

    EngineCache::ForgetVerifications();
    try {
        EngineCache::VerifyCache("lpr");
    } catch (const fs::filesystem_error&) {
    } catch (const std::runtime_error&) {
    } catch (...) {
        Fail("verification threw something else");
    }
    if (selfWritten && onlyFiles && !fs::is_directory(directory))
        Fail("a list written by the cache itself did not verify");
    std::ifstream kept(cache.outside.string());
    std::string content;
    std::getline(kept, content);
    if (content != "keep me")
        Fail("verification touched a file outside the cache");

    boost::system::error_code ignored;
    fs::remove_all(directory, ignored);
    return 0;
}
