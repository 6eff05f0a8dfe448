/*
 * Loads the plug-in as a host would and drives it through its three exported functions, checking
 * the status codes, the module pointer and the lines a recording logger received. Status 0 means
 * that a module was created, 9 that one already existed, and 10 that an argument or a service was
 * missing. The module lives in the loaded library rather than in the test, so the fixture
 * finalizes it after each test. The last test needs no host and inspects the library's symbol
 * table with nm.
 */
#include <array>
#include <cstdio>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "HostKit/Host.h"

namespace {

using HostKit::Host;
using HostKit::LoadedPlugin;

// Each test gets the plug-in loaded and leaves no module behind.
class EntryPoints : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test calls an entry
    // point of a plug-in that did not load.
    void SetUp() override { ASSERT_TRUE(plugin.Loaded()) << plugin.Error(); }
    void TearDown() override { plugin.finalizeModule(); }

    LoadedPlugin plugin;
    // TearDown runs before the members are destroyed, so the module is finalized while these
    // services still exist.
    Host host;
};

TEST_F(EntryPoints, CreatesTheModuleAndLogsItsVersion)
{
    EXPECT_EQ(plugin.initializeModule(&host.services, "/opt/plugins"), 0);
    ASSERT_NE(plugin.getModule(), nullptr);

    const auto version = host.logger.Find("Module's file version: ");
    ASSERT_EQ(version.size(), 1u);
    EXPECT_EQ(version[0].level, 1);
    EXPECT_EQ(version[0].file, "OvnFramework/include/BaseModule");
    EXPECT_EQ(version[0].function, "BaseModule");
    EXPECT_NE(version[0].text.find("; product version: "), std::string::npos);
    EXPECT_NE(version[0].text.find("; company name: OVN"), std::string::npos);

    const auto created = host.logger.Find("module was created");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].level, 0);
    EXPECT_EQ(created[0].file, "OvnSafeFramework/include/DetectorAPI");
    EXPECT_EQ(created[0].function, "InitializeModule");
}

TEST_F(EntryPoints, SecondInitializationKeepsTheFirstModule)
{
    ASSERT_EQ(plugin.initializeModule(&host.services, "/a"), 0);
    auto* first = plugin.getModule();
    EXPECT_EQ(plugin.initializeModule(&host.services, "/b"), 9);
    // The second call must neither replace nor rebuild the module: a host may still hold the first
    // pointer.
    EXPECT_EQ(plugin.getModule(), first);
    const auto lines = host.logger.Find("module already was initialized");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, 0);
}

TEST_F(EntryPoints, LoggerLevelFiltersMessages)
{
    // Creation logs at levels 0 and 1 only, as the first test shows, so a threshold of 2 must
    // leave nothing.
    host.logger.SetLevel(2);
    ASSERT_EQ(plugin.initializeModule(&host.services, "/a"), 0);
    EXPECT_TRUE(host.logger.Lines().empty());
}

TEST_F(EntryPoints, RejectsMissingArgumentsAndServices)
{
    HostKit::RecordingLogger logger;
    HostKit::RecordingTargetEnumeratorFactory targets;
    HostKit::ServiceProvider noLogger;
    noLogger.Add<OVN8::Analytics::ITargetEnumeratorFactory>(&targets);

    EXPECT_EQ(plugin.initializeModule(nullptr, "/a"), 10);
    EXPECT_EQ(plugin.initializeModule(&host.services, nullptr), 10);
    EXPECT_EQ(plugin.initializeModule(&noLogger, "/a"), 10);
    EXPECT_EQ(plugin.getModule(), nullptr);
    // These refusals are silent, even for the null path, where the provider did offer a logger.
    EXPECT_TRUE(host.logger.Lines().empty());
}

TEST_F(EntryPoints, MissingTargetEnumeratorFactoryFailsWithItsReason)
{
    host.services.Remove<OVN8::Analytics::ITargetEnumeratorFactory>();
    EXPECT_EQ(plugin.initializeModule(&host.services, "/a"), 10);
    EXPECT_EQ(plugin.getModule(), nullptr);
    const auto lines = host.logger.Find("Error during module initialization: ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, 3);
    EXPECT_EQ(lines[0].text, "Error during module initialization: Could not obtain ITargetEnumeratorFactory from "
                             "service provider");
    // A later, complete provider still works.
    host.services.Add<OVN8::Analytics::ITargetEnumeratorFactory>(&host.targets);
    // The failed attempt must leave no half-made module, or this call would return 9 instead of 0.
    EXPECT_EQ(plugin.initializeModule(&host.services, "/a"), 0);
}

TEST_F(EntryPoints, FinalizeWithoutModuleOrTwiceDoesNothing)
{
    plugin.finalizeModule();
    ASSERT_EQ(plugin.initializeModule(&host.services, "/a"), 0);
    plugin.finalizeModule();
    EXPECT_EQ(plugin.getModule(), nullptr);
    plugin.finalizeModule();
    // Getting 0 here rather than 9 shows that finalizing really cleared the module and that the
    // extra call did no harm.
    EXPECT_EQ(plugin.initializeModule(&host.services, "/a"), 0);
}

TEST_F(EntryPoints, ModuleAnswersItsContracts)
{
    ASSERT_EQ(plugin.initializeModule(&host.services, "/a"), 0);
    auto* module = plugin.getModule();
    // Contracts are asked for by mangled type name, where a number gives the length of the part
    // after it: N4OVN89IContractE is OVN8 (4 characters), then IContract (9).
    for (const char* name : {"N4OVN89IContractE", "N4OVN86PLUGIN13IPluginModuleE", "N4OVN89Analytics7IModuleE"})
        EXPECT_EQ(module->QueryContract(name), static_cast<void*>(module)) << name;
    EXPECT_EQ(module->QueryContract("N4OVN89Analytics9IDetectorE"), nullptr);
    EXPECT_EQ(module->QueryContract(nullptr), nullptr);
}

// Only the three entry points are visible to a host.
TEST(PluginLibrary, ExportsExactlyTheEntryPoints)
{
    const std::string command = std::string("nm -D --defined-only '") + OVN_PLUGIN_PATH + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    ASSERT_TRUE(pipe);
    std::set<std::string> symbols;
    std::array<char, 512> line{};
    while (fgets(line.data(), line.size(), pipe.get()) != nullptr) {
        std::string text(line.data());
        // nm puts the name last on each line, so the text after the final space is the symbol,
        // still with its newline, which the erase below removes.
        const auto last = text.find_last_of(' ');
        std::string symbol = text.substr(last + 1);
        symbol.erase(symbol.find_last_not_of("\r\n") + 1);
        symbols.insert(symbol);
    }
    // Comparing whole sets fails on an extra export as well as on a missing one, and also when nm
    // printed nothing.
    EXPECT_EQ(symbols, (std::set<std::string>{"FinalizeModule", "GetModule", "InitializeModule"}));
}

} // namespace
