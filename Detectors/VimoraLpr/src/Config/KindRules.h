#pragma once

#include "Config/DetectorKind.h"

namespace LprVimora {

// What sets an archive detector apart from a live one, decided once from its kind.
struct KindRules {
    // Live: a track's report builds up while it is seen and is given when it ends.
    // Archive: the report is made from the finished track as a whole.
    bool reportsWhileTracking = true;
    // Archive: a target no longer refreshed ends though the SDK still holds its track.
    bool endsStaleTargets = false;
    bool recognizesVehicles = true;
    bool estimatesSpeed = true;

    static constexpr KindRules For(DetectorKind kind) noexcept
    {
        if (kind != DetectorKind::Archive)
            return {};
        return {.reportsWhileTracking = false,
                .endsStaleTargets = true,
                .recognizesVehicles = false,
                .estimatesSpeed = false};
    }
};

} // namespace LprVimora
