#pragma once

#include "BaseModule.h"
#include "Config/DetectorKind.h"

namespace LprVimora {

class Module : public OVN8::Framework::BaseModule {
public:
    // Throws when the host offers no target enumerator factory.
    Module(OVN8::IServiceProvider* services, const char* path);

    OVN8::Analytics::IDetector* CreateDetector(const char* detectorId,
                                               OVN8::Analytics::IDetectorEventFactory* eventFactory) override;

private:
    OVN8::Analytics::ITargetEnumeratorFactory* targetEnumeratorFactory;
};

} // namespace LprVimora
