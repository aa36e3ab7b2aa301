// The POSIX standard streams: whole writes whose failures change nothing.
#ifndef VELLOMIR_WRITE_ALL_POSIX_H_
#define VELLOMIR_WRITE_ALL_POSIX_H_

#include <string_view>

namespace vellomir {

/// Writes every byte, retrying short writes and EINTR; other failures are dropped.
void writeAll(int fd, std::string_view bytes);

}  // namespace vellomir

#endif  // VELLOMIR_WRITE_ALL_POSIX_H_
