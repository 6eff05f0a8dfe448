#pragma once

#include <string>
#include <vector>

#include "OVN8/Contracts.h"

namespace OvnHost {

// Property bag of a visual element: "id" (text, two-call protocol) and "is_alive".
class ElementProperties final : public OVN8::IPropertiesGetter {
public:
    explicit ElementProperties(std::string id) : id(std::move(id)) {}
    using OVN8::IPropertiesGetter::QueryContract;
    const void* QueryContract(const char* typeName) const override;
    int32_t GetValue(const char* name, char* buffer, uint32_t* length) override;
    int32_t GetValue(const char* name, int32_t* out) override;
    int32_t GetValue(const char* name, bool* out) override;
    int32_t GetValue(const char* name, double* out) override;

private:
    std::string id;
};

// One polyline of normalised points, alive, closed.
class VisualPolyline final : public OVN8::IPolyline {
public:
    VisualPolyline(std::string id, std::vector<OVN8::Point2d> points)
        : points(std::move(points)), properties(std::move(id))
    {
    }
    const void* QueryContract(const char* typeName) const override;
    void* QueryContract(const char* typeName) override;
    bool MoveNext() override;
    OVN8::Point2d Current() const override;
    void Reset() override { cursor = -1; }
    int32_t GetKind() const override { return 0; }
    bool IsClosed() const override { return true; }

private:
    std::vector<OVN8::Point2d> points;
    ElementProperties properties;
    long cursor = -1;
};

class PolylineList final : public OVN8::IPolylineEnumerator {
public:
    explicit PolylineList(const std::vector<std::vector<OVN8::Point2d>>& lines);
    using OVN8::IPolylineEnumerator::QueryContract;
    const void* QueryContract(const char* typeName) const override;
    bool MoveNext() override;
    OVN8::IPolyline* Current() override;
    void Reset() override { cursor = -1; }

private:
    std::vector<VisualPolyline> items;
    long cursor = -1;
};

} // namespace OvnHost
