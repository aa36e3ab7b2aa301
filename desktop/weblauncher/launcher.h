// The launch driver: one pass from the command line to an exit status.
#ifndef VELLOMIR_LAUNCHER_H_
#define VELLOMIR_LAUNCHER_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "browser.h"
#include "error.h"
#include "product.h"
#include "text_sink.h"

namespace vellomir {

using startFn = std::function<maybeError(const plan& p)>;
using alertFn = std::function<void(const std::string& text)>;

/// The two texts fixed when the executable is built.
struct settings {
  std::string_view site;
  std::string_view version;
};

/// The site and version this executable was built with.
settings builtInSettings();

/// Runs one pass and answers the exit status: 0 started (or printed),
/// 1 nothing could be started, 2 the built-in site is malformed.
int run(const std::vector<std::string>& args, const textSink& stdout_, const textSink& stderr_,
        const system& host, const startFn& start, const alertFn& alert,
        const settings& built = builtInSettings());

}  // namespace vellomir

#endif  // VELLOMIR_LAUNCHER_H_
