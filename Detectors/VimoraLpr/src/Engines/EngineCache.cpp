#include "Engines/EngineCache.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <cryptopp/sha.h>

#include "EnvVar.h"
#include "Logging.h"

namespace LprVimora {

namespace fs = boost::filesystem;

namespace {

constexpr const char* kNetworkSet = "2025.05.21";
constexpr const char* kLogFile = "Detectors/VimoraLpr/src/EngineCache";
constexpr const char* kWriteFailure = "Failed to create verification file.\n";
constexpr std::string_view kWhitespace = " \t\n\v\f\r";

std::atomic<OVN8::ILogger*> cacheLogger{nullptr};

std::mutex verificationMutex;
bool lprVerified = false;
bool vehicleVerified = false;

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd(fd) {}
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const noexcept { return fd; }

private:
    int fd;
};

[[noreturn]] void ThrowFileError(const std::string& what, const fs::path& file, int error)
{
    throw std::runtime_error(what + " " + file.string() + ": " + std::strerror(error));
}

std::string LowerHex(const CryptoPP::byte* bytes, size_t size)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text(size * 2, '0');
    for (size_t i = 0; i < size; ++i) {
        text[2 * i] = digits[bytes[i] >> 4];
        text[2 * i + 1] = digits[bytes[i] & 0x0f];
    }
    return text;
}

// Removes a file when the scope ends, unless dismissed.
class RemovedOnExit {
public:
    explicit RemovedOnExit(fs::path file) : file(std::move(file)) {}
    ~RemovedOnExit()
    {
        if (!file.empty())
            ::unlink(file.c_str());
    }
    RemovedOnExit(const RemovedOnExit&) = delete;
    RemovedOnExit& operator=(const RemovedOnExit&) = delete;
    void Dismiss() noexcept { file.clear(); }

private:
    fs::path file;
};

struct VerificationList {
    // name -> digest; the first line that names a file wins.
    std::map<std::string, std::string> digests;
    // Why the file cannot be trusted; empty when it can, or when there is none.
    std::string problem;
};

// A line's name and digest: the first field followed by a tab and a digest, which ends
// at whitespace. Lines naming nothing are skipped.
std::optional<std::pair<std::string_view, std::string_view>> ParseLine(std::string_view line)
{
    size_t fieldStart = 0;
    for (size_t tab = line.find('\t'); tab != std::string_view::npos; tab = line.find('\t', fieldStart)) {
        const size_t digestEnd = std::min(line.find_first_of(kWhitespace, tab + 1), line.size());
        if (tab > fieldStart && digestEnd > tab + 1)
            return std::pair(line.substr(fieldStart, tab - fieldStart), line.substr(tab + 1, digestEnd - tab - 1));
        fieldStart = tab + 1;
    }
    return std::nullopt;
}

// Only a bounded regular file is read: a FIFO, device or link in its place could block,
// never end, or lead out of the cache.
VerificationList ReadVerificationList(const fs::path& file)
{
    VerificationList list;
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.Get() < 0) {
        // A missing or unreadable file records nothing, as it always did.
        if (errno == ELOOP)
            list.problem = "it is a symbolic link";
        return list;
    }
    struct stat status {};
    if (::fstat(fd.Get(), &status) != 0) {
        list.problem = std::string("it cannot be examined: ") + std::strerror(errno);
        return list;
    }
    const auto tooLarge = [] {
        return "it is larger than " + std::to_string(EngineCache::MaxVerificationFileBytes) + " bytes";
    };
    if (!S_ISREG(status.st_mode)) {
        list.problem = "it is not a regular file";
        return list;
    }
    if (static_cast<uintmax_t>(status.st_size) > EngineCache::MaxVerificationFileBytes) {
        list.problem = tooLarge();
        return list;
    }

    // One byte more than allowed tells a file that grew past the bound since fstat.
    std::string content(EngineCache::MaxVerificationFileBytes + 1, '\0');
    size_t size = 0;
    while (size < content.size()) {
        const ssize_t got = ::read(fd.Get(), content.data() + size, content.size() - size);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            list.problem = std::string("it cannot be read: ") + std::strerror(errno);
            return list;
        }
        if (got == 0)
            break;
        size += static_cast<size_t>(got);
    }
    if (size > EngineCache::MaxVerificationFileBytes) {
        list.problem = tooLarge();
        return list;
    }

    std::string_view text(content.data(), size);
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        if (line.size() > EngineCache::MaxVerificationLineBytes) {
            list.digests.clear();
            list.problem = "a line is longer than " + std::to_string(EngineCache::MaxVerificationLineBytes) + " bytes";
            return list;
        }
        if (const auto entry = ParseLine(line))
            list.digests.emplace(entry->first, entry->second);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return list;
}

// Whether the directory holds exactly the listed files with their digests, whatever
// order it lists them in. A list naming nothing has nothing to disagree with.
bool DirectoryAgrees(const fs::path& directory, const fs::path& verificationFile,
                     const std::map<std::string, std::string>& digests)
{
    fs::directory_iterator entry(directory);
    if (digests.empty())
        return true;
    size_t matches = 0;
    for (const fs::directory_iterator end; entry != end; ++entry) {
        const fs::path& path = entry->path();
        if (path == verificationFile)
            continue;
        // The SDK keeps only regular files here. Anything else (a link, a sub-directory)
        // is never followed or read: it makes the cache disagree, so it gets rebuilt.
        if (entry->symlink_status().type() != fs::regular_file)
            return false;
        const auto listed = digests.find(path.filename().string());
        if (listed == digests.end() || listed->second != EngineCache::FileSha1(path))
            return false;
        ++matches;
    }
    return matches == digests.size();
}

bool WriteAll(int fd, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        text.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

bool& VerifiedFlag(const std::string& kind)
{
    if (kind == "lpr")
        return lprVerified;
    return vehicleVerified;
}

} // namespace

fs::path EngineCache::GetCacheDirectory(const std::string& kind)
{
    const std::string root = OVN8::SafeFramework::GetGpuCacheDir();
    if (root.empty())
        return {};
    boost::system::error_code error;
    if (!fs::is_directory(root, error))
        return {};
    fs::path directory(root);
    directory /= "VM";
    directory /= kNetworkSet;
    directory /= kind;
    if (fs::is_directory(directory, error))
        return directory;
    // A cache we cannot create is no cache: the engine is then built without one
    // instead of failing every build attempt.
    if (fs::create_directories(directory, error) && !error)
        return directory;
    return {};
}

void EngineCache::VerifyCache(const std::string& kind)
{
    std::lock_guard lock(verificationMutex);
    if (kind != "lpr" && kind != "vehicle")
        return;
    bool& verified = VerifiedFlag(kind);
    if (verified)
        return;
    const fs::path directory = GetCacheDirectory(kind);
    if (directory.empty())
        return;
    const fs::path verificationFile = directory / VerificationFileName;
    const VerificationList list = ReadVerificationList(verificationFile);
    if (list.problem.empty() && DirectoryAgrees(directory, verificationFile, list.digests)) {
        verified = true;
        return;
    }
    if (!list.problem.empty())
        OVN_LOG(cacheLogger.load(), OVN8::Framework::LogWarning, kLogFile, "VerifyCache",
                "GPU cache verification file " + verificationFile.string() + " is not used, " + list.problem +
                    "; the cache is rebuilt.");
    // remove_all never follows symbolic links: a linked kind directory or entry goes as
    // a link and its target stays.
    fs::remove_all(directory);
}

void EngineCache::WriteVerificationFile(const fs::path& directory)
{
    // Written aside and renamed over the old file, so whatever has its name (a link, a
    // FIFO) is replaced instead of written through.
    const fs::path temporary = directory / fs::unique_path(std::string(VerificationFileName) + ".%%%%-%%%%-%%%%.tmp");
    FileDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (fd.Get() < 0)
        throw std::runtime_error(kWriteFailure);
    RemovedOnExit removed(temporary);

    const std::string temporaryName = temporary.filename().string();
    std::string content;
    for (fs::directory_iterator entry(directory), end; entry != end; ++entry) {
        if (entry->symlink_status().type() != fs::regular_file)
            continue;
        const std::string name = entry->path().filename().string();
        if (name == VerificationFileName || name == temporaryName)
            continue;
        content += name + '\t' + FileSha1(entry->path()) + '\n';
    }
    // A half-written list would only make the next verification rebuild the cache, but
    // the build should not claim a good cache it could not record.
    if (!WriteAll(fd.Get(), content) || ::rename(temporary.c_str(), (directory / VerificationFileName).c_str()) != 0)
        throw std::runtime_error(kWriteFailure);
    removed.Dismiss();
}

std::string EngineCache::FileSha1(const fs::path& file)
{
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0)
        ThrowFileError("Cannot open", file, errno);
    ::posix_fadvise(fd.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    constexpr size_t kChunk = 1 << 20;
    thread_local std::vector<CryptoPP::byte> buffer(kChunk);
    CryptoPP::SHA1 sha;
    for (;;) {
        const ssize_t got = ::read(fd.Get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            ThrowFileError("Cannot read", file, errno);
        }
        if (got == 0)
            break;
        sha.Update(buffer.data(), static_cast<size_t>(got));
    }
    CryptoPP::byte digest[CryptoPP::SHA1::DIGESTSIZE];
    sha.Final(digest);
    return LowerHex(digest, sizeof digest);
}

void EngineCache::UseLogger(OVN8::ILogger* logger) noexcept
{
    OVN8::ILogger* none = nullptr;
    cacheLogger.compare_exchange_strong(none, logger);
}

void EngineCache::ForgetVerifications()
{
    std::lock_guard lock(verificationMutex);
    lprVerified = false;
    vehicleVerified = false;
}

} // namespace LprVimora
