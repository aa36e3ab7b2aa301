// Host services: the one narrow interface between the launcher and the
// operating system. Implemented once per platform (*_posix.cc, *_windows.cc).
// A platform whose calls differ gets files of its own suffix; one that shares
// a family's calls and differs in a few lines (macOS in *_posix) uses #ifdef.
#ifndef VELLOMIR_HOST_H_
#define VELLOMIR_HOST_H_

#include <string>
#include <utility>
#include <vector>

#include "browser.h"
#include "error.h"
#include "text_sink.h"

namespace vellomir {

/// Puts in place what the launcher relies on from its process, whatever it
/// inherited: the entry's very first act, before anything can load a library
/// or start a child.
void settleProcess();

/// The description of the host this executable was built for.
system hostSystem();

/// Browser installation folders and the system folder, plus the home folder
/// (always empty on Windows).
std::pair<hostDirs, std::string> installedDirectories();

/// True only for an existing regular file, after following links.
bool isRegularFile(const std::string& path);

/// Whether the browser holding the profile lock at `lockPath` runs now under
/// a command containing `processName`. Every failure answers false.
bool browserRunning(const std::string& lockPath, const std::string& processName);

/// Starts the plan's program and lets it go; never waits for it.
maybeError start(const plan& p);

/// Shows a notice and returns once the user has dismissed it.
void alert(const std::string& text);

/// Sinks writing bytes unchanged to the process's standard streams.
textSink standardOutput();
textSink standardError();

}  // namespace vellomir

#endif  // VELLOMIR_HOST_H_
