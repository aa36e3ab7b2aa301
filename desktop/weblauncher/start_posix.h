// Starting programs on POSIX hosts: the PATH search and the one way every
// child process of the launcher is started (plans, notices, the lock probe).
#ifndef VELLOMIR_START_POSIX_H_
#define VELLOMIR_START_POSIX_H_

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"

namespace vellomir {

enum class lookFailure { none, notFound, notExecutable, onlyRelative };

struct pathMatch {
  std::string path;      ///< The executable found; empty on failure.
  std::size_t name = 0;  ///< Which of the names searched for was found.
  lookFailure failure = lookFailure::none;
};

/// Searches the folders of `pathList` in order, each for every name in turn.
/// A match in a relative folder (an empty entry is the current folder) is never
/// answered: the search goes on, and fails with `onlyRelative` when nothing else matches.
pathMatch lookPath(std::span<const std::string_view> names, std::string_view pathList);

/// This process's PATH; empty when unset.
std::string_view currentPath();

enum class childMode {
  detach,   ///< Start and return at once.
  wait,     ///< Wait for the child to end.
  capture,  ///< Wait, and keep what it writes to standard output.
};

struct childResult {
  maybeError failed;   ///< Set when the program could not be started.
  int exitCode = -1;   ///< Waited children: the exit status; -1 when killed or unknown.
  std::string output;  ///< Captured standard output.
};

/// Starts `program` (a bare name is looked up on PATH) with argv {program, args...},
/// standard streams on /dev/null and no other descriptor of this process.
childResult runChild(const std::string& program, const std::vector<std::string>& args,
                     childMode mode);

}  // namespace vellomir

#endif  // VELLOMIR_START_POSIX_H_
