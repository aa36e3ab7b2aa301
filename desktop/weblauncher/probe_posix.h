// The lock probe's pieces that tests look at directly.
#ifndef VELLOMIR_PROBE_POSIX_H_
#define VELLOMIR_PROBE_POSIX_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vellomir {

/// A signed decimal: one optional sign, then digits only, within 64 bits.
std::optional<std::int64_t> parseInt64(std::string_view text);

/// browserRunning with the process lister named: "/bin/ps" in the product, a
/// stand-in that records its arguments in tests.
bool browserRunningAsking(const std::string& lockPath, const std::string& processName,
                          const std::string& ps);

}  // namespace vellomir

#endif  // VELLOMIR_PROBE_POSIX_H_
