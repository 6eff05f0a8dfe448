#pragma once

#include "HostObjects/EventArgs.h"

namespace HostKit {

using HostObjects::BufferHandle;
using HostObjects::Flag;
using HostObjects::MaskData;
using HostObjects::PolylineData;
using HostObjects::PolylineList;
using HostObjects::PropertyValue;
using HostObjects::RectangleList;
using RecordingArgs = HostObjects::EventArgs;

} // namespace HostKit
