// Where the launcher's output lines go: the driver writes to sinks, the host
// provides the ones of the process's standard streams.
#ifndef VELLOMIR_TEXT_SINK_H_
#define VELLOMIR_TEXT_SINK_H_

#include <functional>
#include <string_view>

namespace vellomir {

/// A plain callable rather than a stream keeps iostreams (and their size)
/// out of the executable.
using textSink = std::function<void(std::string_view text)>;

}  // namespace vellomir

#endif  // VELLOMIR_TEXT_SINK_H_
