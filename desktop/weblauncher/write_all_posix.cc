// Whole writes to a descriptor: a short write is continued, a failure dropped.
#include "write_all_posix.h"

#include <errno.h>
#include <unistd.h>

namespace vellomir {

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace vellomir
