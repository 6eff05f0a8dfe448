#include "VimoraLpr.h"

#include "EnvVar.h"
#include "Logging.h"
#include "ModelFolders.h"

namespace LprVimora {

namespace {
constexpr const char* kLogFile = "Detectors/VimoraLpr/src/VimoraLpr";
constexpr int32_t kResultNotHandled = 5;
constexpr int32_t kResultUnsupported = 10;
} // namespace

LprDetector::LprDetector(OVN8::Analytics::IDetectorEventFactory* eventFactory, OVN8::ILogger* hostLogger,
                         const std::string& modulePath, OVN8::Analytics::ITargetEnumeratorFactory* enumeratorFactory,
                         DetectorKind kind)
    : logger(hostLogger), hostEventFactory(eventFactory), targetEnumeratorFactory(enumeratorFactory),
      config(std::make_shared<DetectorConfig>(kind))
{
    config->SetGpuCacheDir(OVN8::SafeFramework::GetGpuCacheDir());
    config->SetNetworksDir(GetNetworksDir(modulePath));
}

LprDetector::~LprDetector() = default;

void* LprDetector::QueryContract(const char* typeName)
{
    return const_cast<void*>(static_cast<const LprDetector*>(this)->QueryContract(typeName));
}

const void* LprDetector::QueryContract(const char* typeName) const
{
    using namespace OVN8;
    if (typeName == nullptr)
        return nullptr;
    if (IsContract<IContract>(typeName) || IsContract<IDestroyable>(typeName) ||
        IsContract<Analytics::IDetector>(typeName))
        return static_cast<const Analytics::IDetector*>(this);
    if (IsContract<Analytics::IMediaReceiver>(typeName))
        return static_cast<const Analytics::IMediaReceiver*>(this);
    if (IsContract<ISyncAdjuster>(typeName) || IsContract<Analytics::IVisualSyncAdjuster>(typeName))
        return static_cast<const Analytics::IVisualSyncAdjuster*>(this);
    if (IsContract<Analytics::IAdvisingDetector>(typeName))
        return static_cast<const Analytics::IAdvisingDetector*>(this);
    return nullptr;
}

void LprDetector::Destroy()
{
    delete this; // the host created it through CreateDetector and ends it here
}

int32_t LprDetector::Receive(OVN8::MFF::IMultimediaBuffer* buffer)
{
    if (buffer == nullptr)
        return kResultUnsupported;
    try {
        buffer->Release();
    } catch (...) {
        OVN_LOG(logger, OVN8::Framework::LogError, kLogFile, "Receive", "buffer release failed");
    }
    return kResultUnsupported;
}

int32_t LprDetector::SetValue(const char*, bool)
{
    return kResultNotHandled;
}

int32_t LprDetector::SetValue(const char*, int32_t)
{
    return kResultNotHandled;
}

int32_t LprDetector::SetValue(const char*, double)
{
    return kResultNotHandled;
}

int32_t LprDetector::SetValue(const char*, const char*)
{
    return kResultNotHandled;
}

int32_t LprDetector::SetRectangleArray(const char*, OVN8::IRectangleEnumerator*)
{
    return kResultNotHandled;
}

int32_t LprDetector::SetMask(const char*, OVN8::IMask*)
{
    return kResultNotHandled;
}

int32_t LprDetector::SetVisualElement(const char*, OVN8::IPolylineEnumerator*)
{
    return kResultNotHandled;
}

void LprDetector::SetAdvisor(OVN8::Analytics::IDetectorAdvisor* newAdvisor)
{
    constexpr uint32_t kAdviceCapability = 2;
    try {
        if (newAdvisor != nullptr && (newAdvisor->GetCapabilities() & kAdviceCapability) != 0) {
            std::lock_guard lock(mutex);
            advisor = newAdvisor;
            OVN8::Analytics::AdviceRequest request{};
            request.type = config->IsGpu() ? 4 : 1;
            advisor->Advise(request);
            return;
        }
        std::lock_guard lock(mutex);
        advisor = nullptr;
    } catch (const std::exception& e) {
        OVN_LOG(logger, OVN8::Framework::LogError, kLogFile, "SetAdvisor", e.what());
    } catch (...) {
        OVN_LOG(logger, OVN8::Framework::LogError, kLogFile, "SetAdvisor", "unknown error");
    }
}

} // namespace LprVimora
