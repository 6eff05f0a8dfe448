/*
 * Guards an on-disk engine cache with a list of file digests. VerifyCache finds the directory of a
 * kind, reads its list and hashes the files, then either sets the kind's flag, which holds until
 * ForgetVerifications, or deletes the directory. WriteVerificationFile produces the list a later
 * VerifyCache reads, so it has to run once the directory's files are complete. Both take their
 * digests from FileSha1, whose text format must not change or existing lists stop matching.
 */
#include "EngineCache.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <cryptopp/sha.h>

#include "EnvVar.h"

namespace LprVimora {

namespace fs = boost::filesystem;

namespace {

// Part of the directory path: a new value starts a new cache directory and leaves the old one on
// disk.
constexpr const char* kNetworkSet = "2025.05.21";

// Held through the whole of VerifyCache, hashing and deletion included, so two threads of this
// process never check or delete a directory at the same time.
std::mutex verificationMutex;
bool lprVerified = false;
bool vehicleVerified = false;

// Closes the descriptor on every way out, the throws in FileSha1 included. A copy would close the
// same descriptor twice, hence the deleted copy operations.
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
        // High four bits first: the byte 0x3a becomes "3a".
        text[2 * i] = digits[bytes[i] >> 4];
        text[2 * i + 1] = digits[bytes[i] & 0x0f];
    }
    return text;
}

// name -> digest; the first line that names a file wins.
std::map<std::string, std::string> ReadVerificationList(const fs::path& file)
{
    // The name runs up to the tab and may contain spaces; the digest ends at the first whitespace,
    // so a trailing carriage return is not part of it.
    static const std::regex linePattern("([^\t]+)\t(\\S+)");
    std::map<std::string, std::string> list;
    std::ifstream stream(file.string(), std::ios::binary);
    std::string line;
    std::smatch match;
    while (std::getline(stream, line)) {
        if (std::regex_search(line, match, linePattern))
            list.emplace(match[1].str(), match[2].str());
    }
    return list;
}

// Every kind but "lpr" lands on the vehicle flag, so unknown kinds must be turned away first. The
// reference is to shared state: use it only under verificationMutex.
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
    // With an error_code these calls report failure through their result, so an unusable root ends
    // in an empty path instead of an exception.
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
    // Built from the same path the iterator starts from, which lets the plain comparison in the
    // loop recognise the list itself.
    const fs::path verificationFile = directory / VerificationFileName;
    const auto list = ReadVerificationList(verificationFile);

    size_t matches = 0;
    for (fs::directory_iterator entry(directory), end; entry != end; ++entry) {
        const fs::path& path = entry->path();
        if (path == verificationFile)
            continue;
        // The SDK keeps only regular files here. Anything else (a link, a sub-directory)
        // is never followed or read: it makes the cache disagree, so it gets rebuilt.
        if (entry->symlink_status().type() != fs::regular_file)
            break;
        const auto listed = list.find(path.filename().string());
        if (listed == list.end())
            break;
        if (listed->second != FileSha1(path))
            break;
        ++matches;
    }

    // The count catches listed files that are gone or changed: three names with two good files
    // give 2 against 3, and the directory is deleted. The flag then stays false, so the next call
    // checks again.
    if (matches == list.size()) {
        verified = true;
        return;
    }
    // remove_all never follows symbolic links: a linked kind directory or entry goes as
    // a link and its target stays.
    fs::remove_all(directory);
}

void EngineCache::WriteVerificationFile(const fs::path& directory)
{
    const fs::path verificationFile = directory / VerificationFileName;
    std::ofstream stream(verificationFile.string(), std::ios::binary | std::ios::trunc);
    if (!stream.is_open())
        throw std::runtime_error("Failed to create verification file.\n");
    for (fs::directory_iterator entry(directory), end; entry != end; ++entry) {
        if (entry->symlink_status().type() != fs::regular_file)
            continue;
        const std::string name = entry->path().filename().string();
        // The list is already open in this directory, so the loop can meet it; it cannot hold its
        // own digest.
        if (name == VerificationFileName)
            continue;
        stream << name << '\t' << FileSha1(entry->path()) << '\n';
    }
    // Closing flushes what is still buffered, so a write error such as a full disk shows in fail()
    // instead of being lost in the destructor.
    stream.close();
    // A half-written list would only make the next verification rebuild the cache, but
    // the build should not claim a good cache it could not record.
    if (stream.fail())
        throw std::runtime_error("Failed to create verification file.\n");
}

std::string EngineCache::FileSha1(const fs::path& file)
{
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0)
        ThrowFileError("Cannot open", file, errno);
    ::posix_fadvise(fd.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    constexpr size_t kChunk = 1 << 20;
    // One buffer of 1 MiB per thread, kept between files, so threads can hash at the same time
    // without sharing it.
    thread_local std::vector<CryptoPP::byte> buffer(kChunk);
    CryptoPP::SHA1 sha;
    for (;;) {
        const ssize_t got = ::read(fd.Get(), buffer.data(), buffer.size());
        if (got < 0) {
            // A signal interrupted the read before any data arrived; nothing is lost by asking
            // again.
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
    // The 20 digest bytes become 40 characters.
    return LowerHex(digest, sizeof digest);
}

// Waits for a verification in progress, which could otherwise set its flag again right after the
// reset.
void EngineCache::ForgetVerifications()
{
    std::lock_guard lock(verificationMutex);
    lprVerified = false;
    vehicleVerified = false;
}

} // namespace LprVimora
