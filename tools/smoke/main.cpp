// Loads the plug-in as a host does, initialises it with a console logger, creates
// one detector of each kind and says what happened.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "HostObjects/TargetListFactory.h"
#include "OVN8/ContractName.h"
#include "OVN8/Contracts.h"
#include "OVN8/EntryPoints.h"

namespace {

// Gives the plug-in a logger that prints to standard output, indented so its lines stand apart
// from this program's own.
class ConsoleLogger final : public OVN8::ILogger {
public:
    // Overriding one overload hides the others inherited under that name, so the using declaration
    // below brings them back; the other contract classes here do the same.
    const void* QueryContract(const char* typeName) const override
    {
        return OVN8::QueryAnswer<OVN8::ILogger>(this, typeName);
    }
    using OVN8::ILogger::QueryContract;
    int32_t GetLogLevel() const override { return 0; }
    void Log(int32_t level, const char* text) override { std::printf("  log[%d] %s\n", level, text); }
    void Log(int32_t level, const char* file, int32_t line, const char* function, const char* text) override
    {
        std::printf("  log[%d] %s:%d %s: %s\n", level, file, line, function, text);
    }
};

// The smoke run sends no frames, so the factories only have to exist.
class NoTargets final : public HostObjects::TargetListFactory {
public:
    OVN8::Analytics::ITargetEnumerator* CreateTargetEnumerator(uint64_t) override { return nullptr; }
};

// Passed to each CreateDetector call. Its methods return null, so it can stand in only as long as
// no detector needs a real event.
class NoEvents final : public OVN8::Analytics::IDetectorEventFactory {
public:
    const void* QueryContract(const char* typeName) const override
    {
        return OVN8::QueryAnswer<OVN8::Analytics::IDetectorEventFactory>(this, typeName);
    }
    using OVN8::Analytics::IDetectorEventFactory::QueryContract;
    OVN8::Analytics::IDetectorEvent* CreateEvent(OVN8::Analytics::IDetector*, const char*, uint64_t, int32_t) override
    {
        return nullptr;
    }
    OVN8::Analytics::IDetectorEvent* CreateTargetsEvent(OVN8::Analytics::IDetector*, const char*, uint64_t) override
    {
        return nullptr;
    }
};

// Hands the plug-in its host services by contract name. It keeps plain pointers and owns nothing,
// so the logger and the factory must outlive it.
class Services final : public OVN8::IServiceProvider {
public:
    Services(OVN8::ILogger* logger, OVN8::Analytics::ITargetEnumeratorFactory* targets)
        : logger(logger), targets(targets)
    {
    }
    const void* QueryContract(const char* typeName) const override
    {
        return OVN8::QueryAnswer<OVN8::IServiceProvider>(this, typeName);
    }
    using OVN8::IServiceProvider::QueryContract;
    // The result travels as void*, so it must point to exactly the interface asked for. Keeping
    // the members as interface pointers ensures that, because the conversion from the concrete
    // class was made in the constructor call.
    void* QueryService(const char* typeName) override
    {
        if (OVN8::IsContract<OVN8::ILogger>(typeName))
            return logger;
        if (OVN8::IsContract<OVN8::Analytics::ITargetEnumeratorFactory>(typeName))
            return targets;
        // Any other contract gets null, which the plug-in has to cope with.
        return nullptr;
    }

private:
    OVN8::ILogger* logger;
    OVN8::Analytics::ITargetEnumeratorFactory* targets;
};

// For "build/bin/smoke" this gives "build/bin/../lib/libLprDetector_Vimora.so". A name without a
// slash, as when found through PATH, makes the path relative to the current directory.
std::string DefaultPluginPath(const char* argv0)
{
    std::string self(argv0);
    const auto slash = self.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : self.substr(0, slash);
    return dir + "/../lib/libLprDetector_Vimora.so";
}

} // namespace

int main(int argc, char** argv)
{
    const std::string pluginPath = argc > 1 ? argv[1] : DefaultPluginPath(argv[0]);
    std::printf("loading %s\n", pluginPath.c_str());
    // RTLD_NOW resolves the functions the library needs at once, so a missing one is reported here
    // and not in the middle of a later call. RTLD_LOCAL keeps its symbols from being used by
    // libraries loaded later.
    void* library = dlopen(pluginPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "cannot load the plug-in: %s\n", dlerror());
        return 1;
    }
    // Looked up by plain name, so the plug-in must export these without C++ name mangling. All
    // three are checked before the first is called.
    auto initialize = reinterpret_cast<InitializeModuleFn>(dlsym(library, "InitializeModule"));
    auto getModule = reinterpret_cast<GetModuleFn>(dlsym(library, "GetModule"));
    auto finalize = reinterpret_cast<FinalizeModuleFn>(dlsym(library, "FinalizeModule"));
    if (!initialize || !getModule || !finalize) {
        std::fprintf(stderr, "the plug-in lacks an entry point\n");
        dlclose(library);
        return 1;
    }

    // These are locals of main, so they outlive the detectors and the finalize call, which may
    // still use them.
    ConsoleLogger logger;
    NoTargets targets;
    NoEvents events;
    Services services(&logger, &targets);
    // Keeps the trailing slash: "a/b.so" gives "a/". Without a slash npos + 1 wraps to 0 and the
    // directory is empty.
    const std::string moduleDir = pluginPath.substr(0, pluginPath.find_last_of('/') + 1);
    const int32_t result = initialize(&services, moduleDir.c_str());
    std::printf("InitializeModule -> %d\n", result);
    OVN8::Analytics::IModule* module = getModule();
    if (result != 0 || module == nullptr) {
        dlclose(library);
        return 1;
    }

    int failures = 0;
    for (const char* kind : {"LprDetector_Vimora", "LprDetector_VimoraArchive", "LprDetector_VimoraParking"}) {
        OVN8::Analytics::IDetector* detector = module->CreateDetector(kind, &events);
        // Whether a detector takes frames is only printed; it does not count as a failure.
        const bool receives = detector != nullptr && OVN8::QueryAs<OVN8::Analytics::IMediaReceiver>(detector);
        std::printf("CreateDetector(%s) -> %s%s\n", kind, detector ? "detector" : "null",
                    receives ? " (receives frames)" : "");
        if (detector == nullptr)
            ++failures;
        else
            detector->Destroy();
    }
    finalize();
    std::printf("FinalizeModule done; %d detector kind(s) failed\n", failures);
    dlclose(library);
    // The exit status is zero only if every kind was created, so a script can rely on it.
    return failures == 0 ? 0 : 1;
}
