#pragma once

#include <cstdint>
#include <string>

#include "Options.h"

namespace OvnHost {

// The option values that are more than a number or a name: each checks its text and
// raises a UsageError that names the option and what it takes.

// Milliseconds since 1970, or an ISO time such as 2024-05-01T08:00:00.
uint64_t StartTime(const std::string& text);
// HOST, HOST:PORT, [IPV6] or [IPV6]:PORT into the delivery's host and port.
void MqttAddress(const std::string& text, DeliveryOptions& delivery);
std::string MqttPrefix(const std::string& text);
std::string WebhookUrl(const std::string& text);
EventCrops Crops(const std::string& text);
// WIDTHxHEIGHT into the demo scene's size.
void DemoSize(const std::string& text, SourceOptions& source);
// Seconds (fractions allowed) as milliseconds.
int SinkTimeoutMs(const std::string& text);
// The option's seconds (above 0, up to 300; fractions allowed) as whole milliseconds.
int Milliseconds(const std::string& option, const std::string& text);

} // namespace OvnHost
