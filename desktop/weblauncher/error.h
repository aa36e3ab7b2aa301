// The one way failures travel: as values, never thrown.
#ifndef VELLOMIR_ERROR_H_
#define VELLOMIR_ERROR_H_

#include <optional>
#include <string>

namespace vellomir {

/// A failure carried as a value; "no error" is an empty optional.
struct error {
  std::string message;
};
using maybeError = std::optional<error>;

}  // namespace vellomir

#endif  // VELLOMIR_ERROR_H_
