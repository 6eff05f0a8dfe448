// Cache verification against sha1sum over the same files, and GetEngine for a GPU key
// that is already shared.
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <benchmark/benchmark.h>
#include <boost/filesystem.hpp>

#include "Engines/EngineCache.h"
#include "Engines/EnginePool.h"
#include "Engines/VimoraEngine.h"

// posix_spawnp takes the child's environment as an argument; handing over environ gives sha1sum
// the same one as this process.
extern char** environ;

namespace {

namespace fs = boost::filesystem;
using namespace LprVimora;

constexpr int kFiles = 32;
constexpr size_t kFileSize = 8u << 20; // 32 x 8 MiB = 256 MiB

// A kind directory of 256 MiB with a matching verification file, made once per run.
struct CacheTree {
    CacheTree() : root(fs::temp_directory_path() / fs::unique_path("engine-bench-%%%%-%%%%"))
    {
        kindDir = root / "VM" / "2025.05.21" / "lpr";
        fs::create_directories(kindDir);
        // The fixed seed makes the same bytes on every run, and the generator runs on from file to
        // file, so the files differ from one another.
        std::mt19937_64 random(42);
        std::vector<uint64_t> block(kFileSize / sizeof(uint64_t));
        for (int i = 0; i < kFiles; ++i) {
            for (auto& word : block)
                word = random();
            // The temporary stream closes at the end of its statement, so each file is complete on
            // disk before WriteVerificationFile runs.
            const fs::path file = kindDir / ("engine-" + std::to_string(i) + ".plan");
            std::ofstream(file.string(), std::ios::binary)
                .write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(kFileSize));
            files.push_back(file.string());
        }
        ::setenv("GPU_CACHE_DIR", root.c_str(), 1);
        EngineCache::WriteVerificationFile(kindDir);
    }
    ~CacheTree()
    {
        // The error_code overload does not throw, which matters in a destructor; a tree that
        // cannot be removed is left behind.
        boost::system::error_code ignored;
        fs::remove_all(root, ignored);
    }

    fs::path root;
    fs::path kindDir;
    std::vector<std::string> files;
};

CacheTree& Tree()
{
    // Built by whichever benchmark asks first and removed at exit. Both callers ask before their
    // timed loop, so writing the files is not measured.
    static CacheTree tree;
    return tree;
}

void BM_VerifyCache(benchmark::State& state)
{
    auto& tree = Tree();
    for (auto _ : state) {
        // Dropped before each pass so that no remembered result can stand in for the work; the
        // cost of dropping it is within the timing.
        EngineCache::ForgetVerifications();
        EngineCache::VerifyCache("lpr");
    }
    // A cache that failed verification and was deleted would leave later passes nothing to do and
    // a flattering figure, so it is reported as an error.
    if (!fs::exists(tree.kindDir / "engine-0.plan"))
        state.SkipWithError("verification deleted the cache");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFiles * static_cast<int64_t>(kFileSize));
}
BENCHMARK(BM_VerifyCache)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// The reference: sha1sum over the same files, as a subprocess, output discarded.
void BM_Sha1sumReference(benchmark::State& state)
{
    auto& tree = Tree();
    std::vector<std::string> arguments = {"sha1sum"};
    arguments.insert(arguments.end(), tree.files.begin(), tree.files.end());
    std::vector<char*> argv;
    // argv points into the strings of arguments, so that vector must not change or go away while
    // argv is in use.
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        pid_t child = 0;
        // The error comes back as the return value. Without a child there is nothing to wait for,
        // and the loop must be left after SkipWithError.
        if (posix_spawnp(&child, "sha1sum", &actions, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("sha1sum could not be started");
            break;
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // A child killed by a signal has no exit status, so WIFEXITED is asked first.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("sha1sum failed");
            break;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFiles * static_cast<int64_t>(kFileSize));
}
// Wall time is needed here: the hashing happens in the child, and this process's own CPU time
// would show almost none of it.
BENCHMARK(BM_Sha1sumReference)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

std::shared_ptr<DetectorConfig> GpuConfig(const std::string& cacheKey)
{
    auto config = std::make_shared<DetectorConfig>(DetectorKind::Live);
    config->SetMode(VimoraCommon::DeviceInfo::NvidiaGPU, 0);
    config->SetCountries({"Belarus", "Kazakhstan", "Russia", "Ukraine"});
    config->SetGpuCacheDir(cacheKey);
    return config;
}

// GetEngine for a key whose engine is built and in use, among a few other live keys.
void BM_GetEngineShared(benchmark::State& state)
{
    ::unsetenv("GPU_CACHE_DIR");
    std::vector<std::unique_ptr<VimoraEngine>> engines;
    for (int i = 0; i < 8; ++i) {
        engines.push_back(std::make_unique<VimoraEngine>(nullptr, GpuConfig("/cache/" + std::to_string(i))));
        // Init is called again until it returns true, so an engine that never becomes ready keeps
        // the benchmark here for good.
        while (!engines.back()->Init())
            std::this_thread::yield();
    }
    // A new object with the same values as the config of engine 3, so the key has to match by
    // content and not by address.
    const auto config = GpuConfig("/cache/3");
    auto& pool = EnginePool<InferenceEngineWrapper>::Instance();
    for (auto _ : state) {
        // The handle is released at the end of each pass, so the figure covers taking and giving
        // back.
        auto handle = pool.GetEngine(config);
        benchmark::DoNotOptimize(handle.get());
    }
    if (pool.SharedCount() != engines.size())
        state.SkipWithError("the key was not shared");
}
BENCHMARK(BM_GetEngineShared);

} // namespace

BENCHMARK_MAIN();
