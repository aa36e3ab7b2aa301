// The check of the built-in site address.
#ifndef VELLOMIR_SITE_H_
#define VELLOMIR_SITE_H_

#include <string_view>

#include "error.h"

namespace vellomir {

/// Whether `address` is fit to be handed to a browser as one argument.
/// The message of a failure is one of four fixed texts.
maybeError validSite(std::string_view address);

}  // namespace vellomir

#endif  // VELLOMIR_SITE_H_
