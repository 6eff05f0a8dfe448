#pragma once

#include "OVN8/Buffers.h"
#include "OVN8/ContractName.h"
#include "OVN8/Detector.h"
#include "OVN8/Events.h"
#include "OVN8/Geometry.h"
#include "OVN8/IContract.h"
#include "OVN8/Services.h"
#include "OVN8/Statistics.h"
#include "OVN8/Targets.h"
