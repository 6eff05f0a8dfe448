#pragma once

namespace OVN8::Framework {

// File text of every log line about event raising.
inline constexpr const char* kEventRaisingLogFile = "OvnFramework/src/EventRaising";

} // namespace OVN8::Framework
