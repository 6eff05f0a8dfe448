#pragma once

#include "OVN8/Buffers.h"

namespace LprVimora {

// Whether every byte the plug-in and the SDK will read from this frame lies inside the
// planes the host handed over. Width and height are known to be positive.
bool IsReadable(OVN8::MFF::IPlanarBuffer& frame);
bool IsReadable(OVN8::MFF::ICompositeBuffer2& frame);

} // namespace LprVimora
