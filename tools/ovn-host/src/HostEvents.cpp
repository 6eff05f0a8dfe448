/*
 * Turns a committed event into plain JSON for the host's handler. EventFactory::Committed copies
 * the event's name, time and phase, and converts its arguments and targets through the helpers
 * here. PropertiesJson visits each property variant with ValueJson, and TargetsJson uses the same
 * path for the properties of each target. The resulting record owns its data, so it does not
 * depend on the event being kept.
 */
#include "HostEvents.h"

#include <variant>

namespace OvnHost {

namespace {
// Written as an array in the order x, y, width, height.
Json::Value RectJson(const OVN8::Rect& rect)
{
    Json::Value value(Json::arrayValue);
    value.append(rect.x);
    value.append(rect.y);
    value.append(rect.width);
    value.append(rect.height);
    return value;
}

// Visitor for std::visit with one overload per value type, so a type added to the variant needs
// one here too. Without an exact match it fails to compile or converts silently to another type.
struct ValueJson {
    Json::Value operator()(bool value) const { return value; }
    Json::Value operator()(int32_t value) const { return value; }
    Json::Value operator()(double value) const { return value; }
    Json::Value operator()(const std::string& value) const { return value; }
    Json::Value operator()(const HostObjects::RectangleList& value) const
    {
        Json::Value list(Json::arrayValue);
        for (const auto& rectangle : value.rectangles)
            list.append(RectJson(rectangle));
        return list;
    }
    // Nested arrays: one line from (1, 2) to (3, 4) becomes [[[1, 2], [3, 4]]].
    Json::Value operator()(const HostObjects::PolylineList& value) const
    {
        Json::Value list(Json::arrayValue);
        for (const auto& polyline : value.polylines) {
            Json::Value points(Json::arrayValue);
            for (const auto& point : polyline.points) {
                Json::Value pair(Json::arrayValue);
                pair.append(point.x);
                pair.append(point.y);
                points.append(pair);
            }
            list.append(points);
        }
        return list;
    }
    Json::Value operator()(const HostObjects::MaskData& value) const
    {
        // Stays null for a mask with no size and no data; otherwise only the dimensions are
        // written, not the mask's contents.
        Json::Value mask;
        if (value.size.width != 0 || value.size.height != 0 || !value.data.empty()) {
            mask["width"] = value.size.width;
            mask["height"] = value.size.height;
        }
        return mask;
    }
    // PropertiesJson filters handles out before visiting, but std::visit still needs an overload
    // for every alternative.
    Json::Value operator()(const HostObjects::BufferHandle&) const { return {}; }
    // A flag carries no value of its own, so its presence is written as true.
    Json::Value operator()(HostObjects::Flag) const { return true; }
};

// Buffers are left out: a target list is written as the event's targets.
Json::Value PropertiesJson(const HostObjects::PropertyMap& values)
{
    // Created as an object so that an empty map gives {} rather than null.
    Json::Value properties(Json::objectValue);
    for (const auto& [name, value] : values)
        if (!std::holds_alternative<HostObjects::BufferHandle>(value))
            properties[name] = std::visit(ValueJson{}, value);
    return properties;
}

Json::Value TargetsJson(const std::vector<HostObjects::TargetData>& targets)
{
    Json::Value list(Json::arrayValue);
    for (const auto& target : targets) {
        Json::Value item;
        item["id"] = target.id;
        item["parentId"] = target.parentId;
        item["class"] = target.objectClass;
        item["lifeState"] = target.lifeState;
        item["confidence"] = target.confidence;
        item["rect"] = RectJson(target.rect);
        if (!target.properties.empty())
            item["properties"] = PropertiesJson(target.properties);
        list.append(item);
    }
    return list;
}
} // namespace

void EventFactory::Committed(HostObjects::Event& event)
{
    // With an empty handler the event is not converted at all. The braces fill EventRecord in
    // declaration order, so a field added or moved there must be matched here.
    if (handler)
        handler({event.name, event.time, event.phase, event.targetsEvent, PropertiesJson(event.args.All()),
                 TargetsJson(event.args.Targets())});
}

} // namespace OvnHost
