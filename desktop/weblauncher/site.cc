#include "browser.h"
namespace vellomir {
maybeError validSite(std::string_view) { return std::nullopt; }  // placeholder, being written
}
