#pragma once

#include <memory>

#include "Config/EngineBuildSettings.h"
#include "VimoraNumbers/VimoraNumbers.h"

namespace LprVimora {

// One loaded SDK inference engine of one kind. Build runs on an engine pool's build
// thread inside the build lock; it answers the engine or throws.
class InferenceEngineWrapperBase {
public:
    explicit InferenceEngineWrapperBase(std::shared_ptr<VimoraNumbers::IInferenceEngine> engine)
        : engine(std::move(engine))
    {
    }
    const std::shared_ptr<VimoraNumbers::IInferenceEngine>& GetInferenceEngine() const noexcept { return engine; }

private:
    std::shared_ptr<VimoraNumbers::IInferenceEngine> engine;
};

// Plate finding and reading.
class InferenceEngineWrapper final : public InferenceEngineWrapperBase {
public:
    using InferenceEngineWrapperBase::InferenceEngineWrapperBase;
    static std::shared_ptr<InferenceEngineWrapper> Build(const EngineBuildSettings& settings);
};

// Vehicle brand, model, colour and headlights.
class VehicleRecognizerInferenceEngineWrapper final : public InferenceEngineWrapperBase {
public:
    using InferenceEngineWrapperBase::InferenceEngineWrapperBase;
    static std::shared_ptr<VehicleRecognizerInferenceEngineWrapper> Build(const EngineBuildSettings& settings);
};

// Vehicle detection.
class VehicleDetInferenceEngineWrapper final : public InferenceEngineWrapperBase {
public:
    using InferenceEngineWrapperBase::InferenceEngineWrapperBase;
    static std::shared_ptr<VehicleDetInferenceEngineWrapper> Build(const EngineBuildSettings& settings);
};

} // namespace LprVimora
