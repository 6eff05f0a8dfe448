#pragma once

#include <memory>

#include "Reporting/ChannelState.h"

namespace LprVimora {

// Counts one processed frame when dismissed, or one processing error when an
// exception leaves the scope first.
class ProcessingGuard {
public:
    explicit ProcessingGuard(std::shared_ptr<VMUtils::ChannelState> state) noexcept : state(std::move(state)) {}
    ProcessingGuard(const ProcessingGuard&) = delete;
    ProcessingGuard& operator=(const ProcessingGuard&) = delete;
    ~ProcessingGuard()
    {
        if (state)
            state->CountProcessingError();
    }

    void Dismiss() noexcept
    {
        if (state)
            state->CountProcessedFrame();
        state.reset();
    }

private:
    std::shared_ptr<VMUtils::ChannelState> state;
};

} // namespace LprVimora
