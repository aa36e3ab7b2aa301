// The product's name, shown by the driver's lines and the host's notices.
#ifndef VELLOMIR_PRODUCT_H_
#define VELLOMIR_PRODUCT_H_

#include <string_view>

namespace vellomir {

/// The notice caption and the start of every console line.
inline constexpr std::string_view kProductName = "Vellomir";

}  // namespace vellomir

#endif  // VELLOMIR_PRODUCT_H_
