#include "host.h"

namespace vellomir {

/// Profile locks are symbolic links checked with /bin/ps on macOS; Windows
/// has neither, and nothing on Windows asks.
bool browserRunning(const std::string&, const std::string&) { return false; }

}  // namespace vellomir
