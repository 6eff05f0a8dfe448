#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "OVN8/Contracts.h"

namespace HostKit {

// Property bag of a host visual element: string values answer with the two-call
// protocol (11 and the needed length, then 0), other types directly.
class PropertyBag : public OVN8::IPropertiesGetter {
public:
    using Value = std::variant<std::string, int32_t, bool, double>;
    using OVN8::IPropertiesGetter::QueryContract;
    const void* QueryContract(const char* typeName) const override;
    int32_t GetValue(const char* name, char* buffer, uint32_t* length) override;
    int32_t GetValue(const char* name, int32_t* out) override;
    int32_t GetValue(const char* name, bool* out) override;
    int32_t GetValue(const char* name, double* out) override;

    std::map<std::string, Value> values;
};

// A host polyline element with its property bag ("id", "is_alive", ...).
class VisualPolyline final : public OVN8::IPolyline {
public:
    VisualPolyline(std::string id, std::vector<OVN8::Point2d> points, bool alive = true, int32_t kind = 0,
                   bool closed = true);

    const void* QueryContract(const char* typeName) const override;
    void* QueryContract(const char* typeName) override;
    bool MoveNext() override;
    OVN8::Point2d Current() const override;
    void Reset() override { cursor = -1; }
    int32_t GetKind() const override { return kind; }
    bool IsClosed() const override { return closed; }

    std::vector<OVN8::Point2d> points;
    int32_t kind;
    bool closed;
    PropertyBag properties;
    bool offerProperties = true; // answers IPropertiesGetter queries

private:
    long cursor = -1;
};

// Enumerates polylines the test owns.
class PolylineEnumerator final : public OVN8::IPolylineEnumerator {
public:
    PolylineEnumerator() = default;
    explicit PolylineEnumerator(std::vector<OVN8::IPolyline*> items) : items(std::move(items)) {}
    using OVN8::IPolylineEnumerator::QueryContract;
    const void* QueryContract(const char* typeName) const override;
    bool MoveNext() override;
    OVN8::IPolyline* Current() override;
    void Reset() override { cursor = -1; }

    std::vector<OVN8::IPolyline*> items;

private:
    long cursor = -1;
};

// Advisor that records its requests.
class RecordingAdvisor final : public OVN8::Analytics::IDetectorAdvisor {
public:
    explicit RecordingAdvisor(uint32_t capabilities = 2) : capabilities(capabilities) {}
    using OVN8::Analytics::IDetectorAdvisor::QueryContract;
    const void* QueryContract(const char* typeName) const override;
    uint32_t GetCapabilities() const override { return capabilities; }
    void Advise(const OVN8::Analytics::AdviceRequest& request) override { requests.push_back(request); }

    uint32_t capabilities;
    std::vector<OVN8::Analytics::AdviceRequest> requests;
};

} // namespace HostKit
