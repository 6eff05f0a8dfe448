#pragma once

#include "OVN8/Detector.h"
#include "OVN8/Services.h"

// The plug-in's exported C entry points, as a host declares them.
extern "C" {
int32_t InitializeModule(OVN8::IServiceProvider* services, const char* path);
OVN8::Analytics::IModule* GetModule();
void FinalizeModule();
}

using InitializeModuleFn = int32_t (*)(OVN8::IServiceProvider*, const char*);
using GetModuleFn = OVN8::Analytics::IModule* (*)();
using FinalizeModuleFn = void (*)();
