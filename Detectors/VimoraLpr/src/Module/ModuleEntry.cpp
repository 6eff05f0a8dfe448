/*
 * Hands Module to the framework macro that defines the entry points.
 */
#include "DetectorAPI.h"
#include "Module/Module.h"

OVN_DEFINE_MODULE_ENTRY_POINTS(LprVimora::Module)
