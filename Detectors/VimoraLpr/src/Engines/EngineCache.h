#pragma once

#include <string>

#include <boost/filesystem/path.hpp>

#include "OVN8/Services.h"

namespace LprVimora {

// The on-disk cache of GPU engines the SDK builds, one directory per network kind
// ("lpr", "vehicle") below $GPU_CACHE_DIR/VM/2025.05.21, guarded by a file of SHA-1
// digests. Used by the engine builders on the pool's build threads.
class EngineCache {
public:
    static constexpr const char* VerificationFileName = "verificationFile.kxvf";
    // Bounds on the verification file: beyond them it cannot be one we wrote.
    static constexpr size_t MaxVerificationFileBytes = 1 << 20;
    static constexpr size_t MaxVerificationLineBytes = 4096;

    // The kind directory, created if needed; empty when no cache can be used.
    static boost::filesystem::path GetCacheDirectory(const std::string& kind);

    // Once per process and kind: compares the kind directory with its verification file
    // and deletes the directory on any disagreement. File-system failures throw.
    static void VerifyCache(const std::string& kind);

    // Rewrites the verification file from the regular files the directory holds.
    static void WriteVerificationFile(const boost::filesystem::path& directory);

    // Lower-case hexadecimal SHA-1 of a file's whole content.
    static std::string FileSha1(const boost::filesystem::path& file);

    // The host logger for cache messages. The first one given is kept for the life of
    // the process, as the SDK keeps its logger: builds outlive the detector that started them.
    static void UseLogger(OVN8::ILogger* logger) noexcept;

    // Clears the once-per-process verification flags. For tests and benchmarks only.
    static void ForgetVerifications();
};

} // namespace LprVimora
