#pragma once

#include <string>

#include <boost/filesystem/path.hpp>

namespace LprVimora {

// The on-disk cache of GPU engines the SDK builds, one directory per network kind
// ("lpr", "vehicle") below $GPU_CACHE_DIR/VM/2025.05.21, guarded by a file of SHA-1
// digests. Used by the engine builders on the pool's build threads.
class EngineCache {
public:
    static constexpr const char* VerificationFileName = "verificationFile.kxvf";

    // The kind directory, created if needed; empty when no cache can be used.
    static boost::filesystem::path GetCacheDirectory(const std::string& kind);

    // Once per process and kind: compares the kind directory with its verification file
    // and deletes the directory on any disagreement. File-system failures throw.
    static void VerifyCache(const std::string& kind);

    // Rewrites the verification file from the regular files the directory holds.
    static void WriteVerificationFile(const boost::filesystem::path& directory);

    // Lower-case hexadecimal SHA-1 of a file's whole content.
    static std::string FileSha1(const boost::filesystem::path& file);

    // Clears the once-per-process verification flags. For tests and benchmarks only.
    static void ForgetVerifications();
};

} // namespace LprVimora
