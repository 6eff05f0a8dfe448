#pragma once

#include <string>

namespace LprVimora {

// Folder of the SDK's networks below the module folder: modulePath/VimoraSdk/VimoraNetworks.
std::string GetNetworksDir(const std::string& modulePath);

} // namespace LprVimora
