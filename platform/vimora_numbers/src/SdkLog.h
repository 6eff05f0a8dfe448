#pragma once

#include <string>

namespace VimoraNumbers::Internal {

// Level 0 is an error; every other level is diagnostic.
void SdkLog(int level, const std::string& text);

} // namespace VimoraNumbers::Internal
