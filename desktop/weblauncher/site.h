// The check of the built-in site address.
#ifndef VELLOMIR_SITE_H_
#define VELLOMIR_SITE_H_

#include <optional>
#include <string_view>

#include "error.h"

namespace vellomir {

/// Whether `address` is fit to be handed to a browser as one argument.
/// The message of a failure is one of four fixed texts.
maybeError validSite(std::string_view address);

/// The pieces of an address that `validSite` accepts, as written in it.
struct siteParts {
  std::string_view scheme;
  std::string_view host;  ///< Without the brackets of an IPv6 literal.
  std::string_view port;  ///< The digits after the host's colon; empty without them.
};

/// The pieces of `address`, for rules beyond the launcher's own (a release
/// refuses more than the launcher does); none when `validSite` refuses it.
std::optional<siteParts> splitSite(std::string_view address);

}  // namespace vellomir

#endif  // VELLOMIR_SITE_H_
