/*
 * Runs the environment lookup against the real process environment and checks how the networks
 * folder is joined to a module path. A scope guard sets or removes a variable and puts the former
 * state back, so one test leaves nothing behind for the next. The environment belongs to the whole
 * process, so these tests must not run on parallel threads.
 */
#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "EnvVar.h"
#include "Module/ModelFolders.h"

namespace {

using OVN8::SafeFramework::GetEnvironmentValue;
using OVN8::SafeFramework::GetGpuCacheDir;

// Sets or removes a variable for the life of the guard.
class ScopedEnv {
public:
    // A null value removes the variable. Only the pointer to the name is kept, so the name must
    // outlive the guard, as a string literal does.
    ScopedEnv(const char* name, const char* value) : name(name)
    {
        // Copied into a string, because setenv may overwrite or free the text that getenv points
        // to.
        if (const char* old = std::getenv(name))
            previous = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (previous)
            setenv(name, previous->c_str(), 1);
        else
            unsetenv(name);
    }

private:
    const char* name;
    // Empty optional means the variable did not exist, which is different from existing with an
    // empty value: the first is removed again, the second set to "".
    std::optional<std::string> previous;
};

TEST(Environment, GpuCacheDirLookup)
{
    {
        ScopedEnv unset("GPU_CACHE_DIR", nullptr);
        EXPECT_EQ(GetGpuCacheDir(), "");
    }
    {
        ScopedEnv empty("GPU_CACHE_DIR", "");
        EXPECT_EQ(GetGpuCacheDir(), "");
    }
    {
        // The equals sign inside the value must survive: only the first one separates the name
        // from its value.
        ScopedEnv set("GPU_CACHE_DIR", "/var/cache/lpr=a");
        EXPECT_EQ(GetGpuCacheDir(), "/var/cache/lpr=a");
    }
}

TEST(Environment, NameMustMatchWhole)
{
    ScopedEnv unset("GPU_CACHE_DIR", nullptr);
    // One neighbour is longer and one shorter than the wanted name, so a comparison of prefixes in
    // either direction would answer "/wrong".
    ScopedEnv longer("GPU_CACHE_DIRX", "/wrong");
    ScopedEnv shorter("GPU_CACHE", "/wrong");
    EXPECT_EQ(GetGpuCacheDir(), "");
    EXPECT_EQ(GetEnvironmentValue("GPU_CACHE_DIRX"), "/wrong");
    EXPECT_EQ(GetEnvironmentValue("gpu_cache_dirx"), "");
}

TEST(Environment, ReadsAfreshOnEveryCall)
{
    ScopedEnv first("OVN_TEST_VALUE", "one");
    EXPECT_EQ(GetEnvironmentValue("OVN_TEST_VALUE"), "one");
    // Changed behind the guard's back, so a cached "one" would show. The guard still restores the
    // state from before the test.
    setenv("OVN_TEST_VALUE", "two", 1);
    EXPECT_EQ(GetEnvironmentValue("OVN_TEST_VALUE"), "two");
}

TEST(ModelFolders, NetworksDirJoinsComponents)
{
    const struct {
        const char* modulePath;
        const char* expected;
    } rows[] = {
        {"/opt/plugins", "/opt/plugins/VimoraSdk/VimoraNetworks"},
        {"/opt/plugins/", "/opt/plugins/VimoraSdk/VimoraNetworks"},
        {"", "VimoraSdk/VimoraNetworks"},
        {"relative/dir", "relative/dir/VimoraSdk/VimoraNetworks"},
        {"/", "/VimoraSdk/VimoraNetworks"},
    };
    // A separator is added only where it is missing: "/opt/plugins/" gets no second slash, "/"
    // keeps its single one, and an empty path stays relative.
    for (const auto& row : rows)
        EXPECT_EQ(LprVimora::GetNetworksDir(row.modulePath), row.expected) << row.modulePath;
}

} // namespace
