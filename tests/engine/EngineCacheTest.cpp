/*
 * Tests the cache of engine files on real folders: finding or making a kind's folder, writing the
 * list of digests, and checking the folder against that list before use. Verification either keeps
 * a folder untouched or deletes it whole, so most tests fill a folder, verify it and look whether
 * it still exists. A kind that passed is not checked again in the process, which is why tables of
 * cases clear that memory before each case. A second temporary folder holds link targets, which
 * have to survive every deletion and every write.
 */
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "Engines/EngineCache.h"

namespace EngineTests {
namespace {

namespace fs = boost::filesystem;
using LprVimora::EngineCache;

// Digests of the text "abc" and of an empty file, the two contents most tests give their cache
// files. Lower case matters, because digests are compared as text.
constexpr const char* kAbcSha1 = "a9993e364706816aba3e25717850c26c9cd0d89d";
constexpr const char* kEmptySha1 = "da39a3ee5e6b4b0d3255bfef95601890afd80709";

// Asks the sha1sum tool, so that FileSha1 is measured against something other than itself. If the
// tool cannot be run, the result is shorter than 40 characters, which the caller checks.
std::string Sha1sum(const fs::path& file)
{
    const std::string command = "sha1sum '" + file.string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return {};
    char digest[41] = {};
    // Only the 40 hex digits are read; the file name that follows them in the output is left.
    const size_t got = std::fread(digest, 1, 40, pipe);
    ::pclose(pipe);
    // Built with the length really read, so short output is not padded to look like a digest.
    return std::string(digest, got);
}

class EngineCacheTest : public EngineTest {
protected:
    // The layout EngineCache makes below its root, written out here so that a change to it fails
    // the tests.
    fs::path KindDir(const std::string& kind) const { return root.Path() / "VM" / "2025.05.21" / kind; }

    // Fills the kind directory with files and, when given, a verification file.
    fs::path Fill(const std::string& kind, const std::map<std::string, std::string>& files,
                  const std::optional<std::string>& verification)
    {
        const fs::path dir = KindDir(kind);
        fs::create_directories(dir);
        // Adds to whatever is already in the folder, so a test that needs a fresh one removes it
        // first.
        for (const auto& [name, content] : files)
            WriteFile(dir / name, content);
        // No value means no list at all, which is a different case from a list that is empty.
        if (verification)
            WriteFile(dir / EngineCache::VerificationFileName, *verification);
        return dir;
    }

    // The cache root. It is declared before the guard that uses its path.
    TempDir root;
    // Holds what the cache must leave alone, such as the targets of links.
    TempDir outside;
    CacheRootGuard cacheRoot{root.Path().string()};
};

TEST_F(EngineCacheTest, NoRootMeansNoCacheAndNothingCreated)
{
    {
        CacheRootGuard unset(std::nullopt);
        EXPECT_TRUE(EngineCache::GetCacheDirectory("lpr").empty());
        // Without a root there is no folder to check, and the call simply returns.
        EngineCache::VerifyCache("lpr");
    }
    {
        WriteFile(outside.Path() / "plain-file", "x");
        CacheRootGuard notADirectory((outside.Path() / "plain-file").string());
        EXPECT_TRUE(EngineCache::GetCacheDirectory("lpr").empty());
    }
    {
        CacheRootGuard missing((outside.Path() / "missing").string());
        EXPECT_TRUE(EngineCache::GetCacheDirectory("lpr").empty());
        // A missing root is not created; only folders below an existing one are.
        EXPECT_FALSE(fs::exists(outside.Path() / "missing"));
    }
    // The fixture's own root was not used in place of the bad ones.
    EXPECT_FALSE(fs::exists(root.Path() / "VM"));
}

TEST_F(EngineCacheTest, MissingKindDirectoryIsCreatedBelowTheNetworkSet)
{
    // Only the root exists at this point, so the call makes all three levels below it.
    const fs::path dir = EngineCache::GetCacheDirectory("vehicle");
    EXPECT_EQ(dir, KindDir("vehicle"));
    EXPECT_TRUE(fs::is_directory(dir));
    // Existing: the same path again.
    EXPECT_EQ(EngineCache::GetCacheDirectory("vehicle"), dir);
}

TEST_F(EngineCacheTest, KindDirectoryThatCannotBeCreatedMeansNoCache)
{
    // A plain file named VM blocks the folders below it. The failure comes back as an empty path,
    // not as an exception.
    WriteFile(root.Path() / "VM", "a file where a folder belongs");
    EXPECT_TRUE(EngineCache::GetCacheDirectory("lpr").empty());
}

// Whether the kind directory survives a verification, for a table of directory and list contents.
TEST_F(EngineCacheTest, VerificationKeepsAgreeingCachesAndDeletesOthers)
{
    const std::string abcLine = std::string("a.plan\t") + kAbcSha1 + "\n";
    const std::string emptyLine = std::string("b.plan\t") + kEmptySha1 + "\n";
    const std::string wrongA = "a.plan\t0000000000000000000000000000000000000000\n";
    struct Case {
        const char* name;
        std::map<std::string, std::string> files;
        std::optional<std::string> list;
        bool kept;
    };
    // A folder is kept only when files and list agree both ways. The list is read leniently: lines
    // without a tab are skipped, whatever follows a second tab is ignored, and the first line for
    // a name counts. The comparison itself is strict, down to the case of the digest.
    const std::vector<Case> cases = {
        {"no verification file", {{"a.plan", "abc"}, {"b.plan", ""}}, std::nullopt, true},
        {"every file listed", {{"a.plan", "abc"}, {"b.plan", ""}}, abcLine + emptyLine, true},
        {"one byte changed", {{"a.plan", "abd"}, {"b.plan", ""}}, abcLine + emptyLine, false},
        {"listed file missing", {{"a.plan", "abc"}}, abcLine + emptyLine, false},
        {"unlisted file", {{"a.plan", "abc"}, {"b.plan", ""}}, abcLine, false},
        {"first of two lines wins, right first", {{"a.plan", "abc"}}, abcLine + wrongA, true},
        {"first of two lines wins, wrong first", {{"a.plan", "abc"}}, wrongA + abcLine, false},
        {"extra field after the digest", {{"a.plan", "abc"}}, std::string("a.plan\t") + kAbcSha1 + "\textra\n", true},
        {"line without tab ignored", {{"a.plan", "abc"}}, "garbage line\n" + abcLine, true},
        {"upper-case digest differs", {{"a.plan", "abc"}}, "a.plan\tA9993E364706816ABA3E25717850C26C9CD0D89D\n", false},
        {"last line without newline", {{"a.plan", "abc"}}, std::string("a.plan\t") + kAbcSha1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the first case that is kept would mark the kind as verified, and every
        // later case would be kept unread.
        EngineCache::ForgetVerifications();
        fs::remove_all(root.Path() / "VM");
        const fs::path dir = Fill("lpr", c.files, c.list);
        EngineCache::VerifyCache("lpr");
        EXPECT_EQ(fs::exists(dir), c.kept);
        if (c.kept) {
            // Being kept also means that no file was rewritten.
            for (const auto& [name, content] : c.files)
                EXPECT_EQ(ReadFile(dir / name), content);
        }
    }
}

// No build writes a verification file beyond the bounds: such a file is not parsed, the
// cache is rebuilt and the reason logged. Within the bounds it is read as ever.
TEST_F(EngineCacheTest, VerificationFilesBeyondTheBoundsRebuildTheCache)
{
    const std::string abcLine = std::string("a.plan\t") + kAbcSha1 + "\n";
    // Also cuts a text that is longer than size; here each text is shorter and only grows.
    const auto padded = [](std::string text, size_t size, char fill) {
        text.resize(size, fill);
        return text;
    };
    // Name, digest and two tabs take 48 bytes and 4048 fill characters bring the line to 4096, so
    // the newline does not count towards the bound. The fill sits in the ignored third field, so
    // the line still agrees.
    const std::string lineAtBound =
        padded(std::string("a.plan\t") + kAbcSha1 + "\t", EngineCache::MaxVerificationLineBytes, 'x') + "\n";
    std::string fileAtBound = abcLine;
    // Adds lines of 100 bytes while more than 100 bytes are free. They hold no tab, so they change
    // only the size of the file, not what it lists.
    while (fileAtBound.size() + 100 < EngineCache::MaxVerificationFileBytes)
        fileAtBound += std::string(99, '#') + "\n";
    // Fills up to one byte short of the bound and ends with a newline, exactly 1048576 bytes. This
    // last line stays far below the line bound, so only the file bound is tested.
    fileAtBound = padded(fileAtBound, EngineCache::MaxVerificationFileBytes - 1, '#') + "\n";
    struct Case {
        const char* name;
        std::string list;
        const char* logged; // null: the cache is kept
    };
    // Each list also holds the right line for a.plan, so a folder that is deleted fell to a bound
    // and not to a wrong digest.
    const std::vector<Case> cases = {
        {"name of 100,000 characters before a tab", abcLine + std::string(100000, 'n') + "\t" + kAbcSha1 + "\n",
         "a line is longer than 4096 bytes"},
        {"line of 20,000 characters without a tab", std::string(20000, 'n') + "\n" + abcLine,
         "a line is longer than 4096 bytes"},
        {"overlong last line without newline", abcLine + std::string(EngineCache::MaxVerificationLineBytes + 1, 'n'),
         "a line is longer than 4096 bytes"},
        {"file one byte over the bound", fileAtBound + "#", "it is larger than 1048576 bytes"},
        {"line at the bound", lineAtBound, nullptr},
        {"file at the bound", fileAtBound, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EngineCache::ForgetVerifications();
        fs::remove_all(root.Path() / "VM");
        const fs::path dir = Fill("lpr", {{"a.plan", "abc"}}, c.list);
        // Cleared after the folder is filled, so the single line expected below comes from this
        // verification.
        ProcessLogger().Clear();
        EngineCache::VerifyCache("lpr");
        EXPECT_EQ(fs::exists(dir), c.logged == nullptr);
        if (c.logged != nullptr) {
            const auto lines = ProcessLogger().Find(c.logged);
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].text, "GPU cache verification file " +
                                         (dir / EngineCache::VerificationFileName).string() + " is not used, " +
                                         c.logged + "; the cache is rebuilt.");
        }
    }
}

// Whatever has the verification file's name in place of a regular file is neither read
// nor followed: the cache is rebuilt, a link's target stays as it was.
TEST_F(EngineCacheTest, VerificationFileThatIsNoRegularFileRebuildsTheCache)
{
    const std::string abcLine = std::string("a.plan\t") + kAbcSha1 + "\n";
    // This list would agree if it were read through the link, so the deletion shows that the link
    // was not followed.
    WriteFile(outside.Path() / "agreeing-list", abcLine);
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* logged;
    };
    // Reading the device would never end, and opening a FIFO without a writer can block, so an
    // entry's type has to be known before it is read. A mistake here shows as a hanging test.
    const std::vector<Case> cases = {
        {"link to a list that agrees",
         [&](const fs::path& file) { fs::create_symlink(outside.Path() / "agreeing-list", file); },
         "it is a symbolic link"},
        {"link to an endless device", [](const fs::path& file) { fs::create_symlink("/dev/zero", file); },
         "it is a symbolic link"},
        {"FIFO", [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, "it is not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EngineCache::ForgetVerifications();
        fs::remove_all(root.Path() / "VM");
        const fs::path dir = Fill("lpr", {{"a.plan", "abc"}}, std::nullopt);
        c.make(dir / EngineCache::VerificationFileName);
        ProcessLogger().Clear();
        EngineCache::VerifyCache("lpr");
        // symlink_status looks at the entry itself, so a link left in its place would be noticed
        // even if its target were gone.
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir)));
        EXPECT_TRUE(ProcessLogger().Contains(c.logged));
    }
    EXPECT_EQ(ReadFile(outside.Path() / "agreeing-list"), abcLine);
}

// Whatever has the verification file's name is replaced, never written through, and
// nothing but the new file is left behind.
TEST_F(EngineCacheTest, WritingReplacesWhateverHasTheVerificationFileName)
{
    const std::string abcLine = std::string("a.plan\t") + kAbcSha1 + "\n";
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
    };
    const std::vector<Case> cases = {
        {"link to a writable file outside",
         [&](const fs::path& file) {
             WriteFile(outside.Path() / "precious", "keep me");
             fs::create_symlink(outside.Path() / "precious", file);
         }},
        {"FIFO", [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
        {"earlier list", [](const fs::path& file) { WriteFile(file, "stale\tcontent\n"); }},
    };
    // Nothing is verified in this loop, so the memory of verified kinds needs no clearing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root.Path() / "VM");
        const fs::path dir = Fill("lpr", {{"a.plan", "abc"}}, std::nullopt);
        const fs::path file = dir / EngineCache::VerificationFileName;
        c.make(file);
        EngineCache::WriteVerificationFile(dir);
        // Asks about the entry itself; a link to a regular file would not pass.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
        EXPECT_EQ(ReadFile(file), abcLine);
        // The names are collected to show that no temporary file stays beside the new list.
        std::set<std::string> names;
        for (fs::directory_iterator entry(dir), end; entry != end; ++entry)
            names.insert(entry->path().filename().string());
        EXPECT_EQ(names, (std::set<std::string>{"a.plan", EngineCache::VerificationFileName}));
    }
    // Writing through the link would have put the list in here.
    EXPECT_EQ(ReadFile(outside.Path() / "precious"), "keep me");
}

// An entry the list does not name makes the cache disagree wherever the directory lists
// it: entries are made in both orders under several names until one is listed last.
TEST_F(EngineCacheTest, UnlistedEntriesFailVerificationInAnyDirectoryOrder)
{
    const std::string abcLine = std::string("a.plan\t") + kAbcSha1 + "\n";
    WriteFile(outside.Path() / "target", "abc");
    struct Kind {
        const char* name;
        std::function<void(const fs::path&)> make;
    };
    // The file and the link's target both hold "abc", so it is the missing name in the list and
    // not the content that makes them disagree.
    const std::vector<Kind> kinds = {
        {"regular file", [](const fs::path& entry) { WriteFile(entry, "abc"); }},
        {"sub-directory", [](const fs::path& entry) { fs::create_directory(entry); }},
        {"symbolic link", [&](const fs::path& entry) { fs::create_symlink(outside.Path() / "target", entry); }},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        bool listedLast = false;
        // Directory order depends on the file system, so it cannot be set, only varied: even
        // attempts make the unlisted entry first, odd ones last, and each uses another name.
        for (int attempt = 0; attempt < 16; ++attempt) {
            EngineCache::ForgetVerifications();
            fs::remove_all(root.Path() / "VM");
            const fs::path dir = KindDir("lpr");
            fs::create_directories(dir);
            const std::string unlisted = "unlisted-" + std::to_string(attempt);
            const bool unlistedFirst = attempt % 2 == 0;
            if (unlistedFirst)
                kind.make(dir / unlisted);
            WriteFile(dir / "a.plan", "abc");
            WriteFile(dir / EngineCache::VerificationFileName, abcLine);
            if (!unlistedFirst)
                kind.make(dir / unlisted);
            std::string last;
            for (fs::directory_iterator entry(dir), end; entry != end; ++entry) {
                // The list is skipped because it never counts as an entry to verify; what matters
                // is the last of the others.
                if (entry->path().filename() != EngineCache::VerificationFileName)
                    last = entry->path().filename().string();
            }
            // Stays true once an attempt has had the unlisted entry last.
            listedLast = listedLast || last == unlisted;

            EngineCache::VerifyCache("lpr");
            EXPECT_FALSE(fs::exists(fs::symlink_status(dir))) << unlisted;
        }
        // Checks the test itself: if the entry had never come last, a verification that overlooks
        // the last entry would have passed unnoticed.
        EXPECT_TRUE(listedLast) << "no attempt had the directory list the unlisted entry last";
    }
    EXPECT_EQ(ReadFile(outside.Path() / "target"), "abc");
}

TEST_F(EngineCacheTest, AVerifiedKindIsNotReadAgainButAFailedOneIs)
{
    const fs::path lpr = Fill("lpr", {{"a.plan", "abc"}}, std::string("a.plan\t") + kAbcSha1 + "\n");
    EngineCache::VerifyCache("lpr");
    // The content no longer fits the list, so a second check would delete the folder.
    WriteFile(lpr / "a.plan", "changed after verification");
    EngineCache::VerifyCache("lpr");
    EXPECT_TRUE(fs::exists(lpr / "a.plan")) << "second verification in the process must not run";

    // The kinds have separate flags; a failed kind is checked again on its next call.
    const fs::path vehicle = Fill("vehicle", {{"v.plan", "abd"}}, std::string("v.plan\t") + kAbcSha1 + "\n");
    // The file holds "abd" and the list gives the digest of "abc", so this check fails, although
    // lpr has passed before.
    EngineCache::VerifyCache("vehicle");
    EXPECT_FALSE(fs::exists(vehicle));
    // The failed check removed the folder, so it is filled again with the same mismatch; that it
    // vanishes again shows that a failure is not remembered.
    Fill("vehicle", {{"v.plan", "abd"}}, std::string("v.plan\t") + kAbcSha1 + "\n");
    EngineCache::VerifyCache("vehicle");
    EXPECT_FALSE(fs::exists(vehicle));

    // Kinds other than the two are never verified.
    const fs::path other = Fill("other", {{"x.plan", "abd"}}, std::string("x.plan\t") + kAbcSha1 + "\n");
    EngineCache::VerifyCache("other");
    // The same mismatch as for vehicle, yet the folder stays.
    EXPECT_TRUE(fs::exists(other / "x.plan"));
}

TEST_F(EngineCacheTest, DeletingNeverReachesThroughSymbolicLinks)
{
    // An entry that links to a file outside the cache, with a list that cannot match.
    WriteFile(outside.Path() / "precious", "abc");
    // A folder with a file in it, since deleting through a link to a folder would empty the
    // target.
    fs::create_directories(outside.Path() / "precious-dir");
    WriteFile(outside.Path() / "precious-dir" / "inside", "keep me");
    const fs::path lpr =
        Fill("lpr", {{"a.plan", "abc"}}, std::string("a.plan\t") + kAbcSha1 + "\n" + "linked\t" + kAbcSha1 + "\n");
    // The target's digest is the listed one, so the link disagrees by being a link, not by its
    // content.
    fs::create_symlink(outside.Path() / "precious", lpr / "linked");
    fs::create_directory_symlink(outside.Path() / "precious-dir", lpr / "linked-dir");
    EngineCache::VerifyCache("lpr");
    // The folder goes with both links in it, while their targets stay.
    EXPECT_FALSE(fs::exists(fs::symlink_status(lpr)));
    EXPECT_EQ(ReadFile(outside.Path() / "precious"), "abc");
    EXPECT_EQ(ReadFile(outside.Path() / "precious-dir" / "inside"), "keep me");

    // The kind directory itself a link to a folder outside the cache root.
    const fs::path target = outside.Path() / "real-vehicle-cache";
    fs::create_directories(target);
    WriteFile(target / "v.plan", "abd");
    WriteFile(target / EngineCache::VerificationFileName, std::string("v.plan\t") + kAbcSha1 + "\n");
    // Only the parent folders are made, because the kind folder itself has to be the link.
    fs::create_directories(KindDir("vehicle").parent_path());
    fs::create_directory_symlink(target, KindDir("vehicle"));
    EngineCache::VerifyCache("vehicle");
    // Just the link is removed. The target keeps its files, the disagreeing list included.
    EXPECT_FALSE(fs::exists(fs::symlink_status(KindDir("vehicle"))));
    EXPECT_EQ(ReadFile(target / "v.plan"), "abd");
    EXPECT_TRUE(fs::exists(target / EngineCache::VerificationFileName));
}

TEST_F(EngineCacheTest, VerificationFileListsEveryRegularFileButItself)
{
    // The old list is there to show that it is replaced, neither extended nor listed in the new
    // one.
    const fs::path dir = Fill("lpr", {{"a.plan", "abc"}, {"b.plan", ""}}, std::string("stale\tcontent\n"));
    fs::create_directory(dir / "subdir");
    WriteFile(outside.Path() / "linked", "abc");
    fs::create_symlink(outside.Path() / "linked", dir / "link");

    EngineCache::WriteVerificationFile(dir);

    // A map, because the order of the lines follows the directory and is not fixed.
    std::map<std::string, std::string> lines;
    std::istringstream text(ReadFile(dir / EngineCache::VerificationFileName));
    for (std::string line; std::getline(text, line);) {
        const auto tab = line.find('\t');
        // Fatal, since the line could not be split into name and digest without the tab.
        ASSERT_NE(tab, std::string::npos) << line;
        lines[line.substr(0, tab)] = line.substr(tab + 1);
    }
    EXPECT_EQ(lines, (std::map<std::string, std::string>{{"a.plan", kAbcSha1}, {"b.plan", kEmptySha1}}));
    EXPECT_EQ(ReadFile(dir / EngineCache::VerificationFileName).back(), '\n');

    // What was written verifies, once the entries the SDK would not make are gone.
    fs::remove(dir / "subdir");
    // The folder and the link are not in the list, so verification would delete the cache if they
    // stayed.
    fs::remove(dir / "link");
    EngineCache::VerifyCache("lpr");
    EXPECT_TRUE(fs::exists(dir / "a.plan"));
}

TEST_F(EngineCacheTest, VerificationFileThatCannotBeCreatedThrowsTheFixedMessage)
{
    try {
        EngineCache::WriteVerificationFile(root.Path() / "does-not-exist");
        // Reached only when nothing was thrown.
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        // The whole text counts, its final newline included; the engine build logs it as it is.
        EXPECT_STREQ(e.what(), "Failed to create verification file.\n");
    }
}

TEST_F(EngineCacheTest, DigestsMatchSha1sumAcrossReadChunks)
{
    WriteFile(root.Path() / "empty", "");
    WriteFile(root.Path() / "abc", "abc");
    EXPECT_EQ(EngineCache::FileSha1(root.Path() / "empty"), kEmptySha1);
    EXPECT_EQ(EngineCache::FileSha1(root.Path() / "abc"), kAbcSha1);

    // 3 MiB plus 17 bytes takes the digest through several reads, and the odd remainder makes the
    // last one a short one.
    std::string large(3 * (1 << 20) + 17, '\0');
    // The product alone repeats every 256 bytes; the shifted part changes the pattern every 512,
    // so neighbouring blocks differ.
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>((i * 131) ^ (i >> 9));
    WriteFile(root.Path() / "large", large);
    const std::string expected = Sha1sum(root.Path() / "large");
    // Stops here if sha1sum gave no digest, so a missing tool is not mistaken for a wrong
    // FileSha1.
    ASSERT_EQ(expected.size(), 40u);
    EXPECT_EQ(EngineCache::FileSha1(root.Path() / "large"), expected);

    // A file that cannot be opened is an error, not an empty file with the digest of nothing.
    EXPECT_THROW(EngineCache::FileSha1(root.Path() / "missing"), std::runtime_error);
}

} // namespace
} // namespace EngineTests
