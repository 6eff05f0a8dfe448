#pragma once

// Everything a detector needs to raise host events.
#include "BufferHolder.h"
#include "DetectorEvent.h"
#include "DetectorEventFactory.h"
#include "DetectorGroups.h"
#include "EventTexts.h"
#include "LengthyDetectorEventRaiser.h"
