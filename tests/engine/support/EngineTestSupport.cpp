/*
 * Gives the engine tests their shared set-up: configs, temp folders, file access, polling and a
 * fixture that clears global state before each test. A global gtest environment builds one engine
 * with the process logger before the first test runs, so that later engines meet a logger already
 * registered. Configs get a cache folder named after the running test, which keeps the tests
 * apart. The guard and folder classes undo their effect in their destructors.
 */
#include "EngineTestSupport.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "Engines/EngineCache.h"

namespace EngineTests {

namespace fs = boost::filesystem;

HostKit::RecordingLogger& ProcessLogger()
{
    static HostKit::RecordingLogger logger(0);
    return logger;
}

namespace {

class RegisterSdkLogger : public ::testing::Environment {
public:
    void SetUp() override
    {
        LprVimora::VimoraEngine engine(&ProcessLogger(), MakeConfig(DetectorKind::Live, kCpu));
        ProcessLogger().Clear();
    }
};

[[maybe_unused]] auto* const registered = ::testing::AddGlobalTestEnvironment(new RegisterSdkLogger);

} // namespace

std::shared_ptr<DetectorConfig> MakeConfig(DetectorKind kind, int32_t deviceType,
                                           const LprVimora::CountrySet& countries, const std::string& gpuCacheDir)
{
    auto config = std::make_shared<DetectorConfig>(kind);
    config->SetMode(deviceType, 0);
    config->SetCountries(countries);
    // An empty text asks for the per-test folder, so a caller cannot request an empty cache folder
    // through this function.
    config->SetGpuCacheDir(gpuCacheDir.empty() ? UniqueCacheKey() : gpuCacheDir);
    config->SetNetworksDir("/module/VimoraSdk/VimoraNetworks");
    return config;
}

std::string UniqueCacheKey()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (info == nullptr)
        return "/cache/environment";
    return std::string("/cache/") + info->test_suite_name() + "." + info->name();
}

CacheRootGuard::CacheRootGuard(const std::optional<std::string>& value)
{
    // Copied before the change below, because setenv may invalidate the pointer getenv returned.
    // An unset variable leaves previous empty, so the destructor unsets it again.
    if (const char* old = std::getenv("GPU_CACHE_DIR"))
        previous = old;
    if (value)
        ::setenv("GPU_CACHE_DIR", value->c_str(), 1);
    else
        ::unsetenv("GPU_CACHE_DIR");
}

CacheRootGuard::~CacheRootGuard()
{
    if (previous)
        ::setenv("GPU_CACHE_DIR", previous->c_str(), 1);
    else
        ::unsetenv("GPU_CACHE_DIR");
}

TempDir::TempDir() : path(fs::temp_directory_path() / fs::unique_path("engine-test-%%%%-%%%%-%%%%"))
{
    fs::create_directories(path);
}

TempDir::~TempDir()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    boost::system::error_code ignored;
    fs::remove_all(path, ignored);
}

void WriteFile(const fs::path& file, const std::string& content)
{
    std::ofstream stream(file.string(), std::ios::binary | std::ios::trunc);
    stream << content;
}

std::string ReadFile(const fs::path& file)
{
    std::ifstream stream(file.string(), std::ios::binary);
    std::ostringstream content;
    content << stream.rdbuf();
    return content.str();
}

bool PollUntil(const std::function<bool()>& predicate)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!predicate()) {
        // Checked only after a false answer, so a predicate that holds at once passes whatever the
        // clock says.
        if (std::chrono::steady_clock::now() > limit) {
            ADD_FAILURE() << "condition not reached";
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

bool PollReady(LprVimora::VimoraEngine& engine)
{
    return PollUntil([&] { return engine.Init(); });
}

void EngineTest::SetUp()
{
    sdk.Reset();
    LprVimora::EngineCache::ForgetVerifications();
    ProcessLogger().Clear();
}

void EngineTest::TearDown()
{
    sdk.Reset();
}

} // namespace EngineTests
