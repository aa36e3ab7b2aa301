// The lock probe with its process lister named, for tests.
#ifndef VELLOMIR_PROBE_POSIX_H_
#define VELLOMIR_PROBE_POSIX_H_

#include <string>

namespace vellomir {

/// browserRunning with the process lister named: "/bin/ps" in the product, a
/// stand-in that records its arguments in tests.
bool browserRunningWithLister(const std::string& lockPath, const std::string& processName,
                              const std::string& ps);

}  // namespace vellomir

#endif  // VELLOMIR_PROBE_POSIX_H_
