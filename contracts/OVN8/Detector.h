/*
 * Declares the interfaces through which a module creates detectors and a detector takes media
 * buffers, visual elements and an advisor. The interfaces derive from IContract, so the holder of
 * one reaches another through QueryContract.
 */
#pragma once

#include "OVN8/Buffers.h"
#include "OVN8/Events.h"
#include "OVN8/Geometry.h"

namespace OVN8::Analytics {

struct IDetector : OVN8::IDestroyable {};

struct IMediaReceiver : IContract {
    virtual int32_t Receive(OVN8::MFF::IMultimediaBuffer* buffer) = 0;
};

struct IVisualSyncAdjuster : OVN8::ISyncAdjuster {
    virtual int32_t SetVisualElement(const char* name, OVN8::IPolylineEnumerator* elements) = 0;
};

struct AdviceRequest {
    int32_t type;
    int32_t reserved[7];
};
// The type and seven reserved values make 4 + 28 = 32 bytes. A new field has to replace reserved
// entries, or the build stops here.
static_assert(sizeof(AdviceRequest) == 32);

struct IDetectorAdvisor : IContract {
    virtual uint32_t GetCapabilities() const = 0;
    virtual void Advise(const AdviceRequest& request) = 0;
};

struct IAdvisingDetector : IContract {
    virtual void SetAdvisor(IDetectorAdvisor* advisor) = 0;
};

} // namespace OVN8::Analytics

namespace OVN8::PLUGIN {

struct IPluginModule : OVN8::IContract {};

} // namespace OVN8::PLUGIN

namespace OVN8::Analytics {

struct IModule : OVN8::PLUGIN::IPluginModule {
    virtual IDetector* CreateDetector(const char* detectorId, IDetectorEventFactory* eventFactory) = 0;
};

} // namespace OVN8::Analytics
