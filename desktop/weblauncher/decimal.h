// Decimal numbers as the launcher reads them: the process ids of lock links
// and of its own open descriptors.
#ifndef VELLOMIR_DECIMAL_H_
#define VELLOMIR_DECIMAL_H_

#include <cstdint>
#include <optional>
#include <string_view>

namespace vellomir {

/// A signed decimal: one optional sign, then digits only, within 64 bits.
std::optional<std::int64_t> parseInt64(std::string_view text);

}  // namespace vellomir

#endif  // VELLOMIR_DECIMAL_H_
