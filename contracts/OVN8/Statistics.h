/*
 * Declares a sink that creates named metrics and accepts them with a count through Push.
 */
#pragma once

#include "OVN8/IContract.h"

namespace OVN8::Statistics {

struct IMetric : OVN8::IDestroyable {
    virtual void SetValue(double value) = 0;
    // A plain int converts equally well to double and uint64_t, so such a call is ambiguous and
    // needs a cast.
    virtual void SetValue(uint64_t value) = 0;
    virtual void SetLabel(const char* key, const char* value) = 0;
};

struct ISink : IContract {
    virtual IMetric* CreateMetric(const char* name, int32_t periodMs) = 0;
    virtual void Push(IMetric* metric, int32_t count) = 0;
};

} // namespace OVN8::Statistics
