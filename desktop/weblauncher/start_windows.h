// Pieces of the Windows program start that tests look at directly.
#ifndef VELLOMIR_START_WINDOWS_H_
#define VELLOMIR_START_WINDOWS_H_

#include <string>
#include <string_view>
#include <vector>

#include "browser.h"

namespace vellomir {

/// The file to start for `program`: a bare name is searched in the absolute
/// folders of `pathList` with the extensions of `pathExt` (never in the
/// current folder); empty when nothing is found. A name with a folder part is
/// used as it stands when it carries an executable extension.
std::string findProgram(std::string_view program, std::string_view pathList,
                        std::string_view pathExt, const isFileFn& isFile);

/// The child's environment: for names that repeat (compared without case)
/// only the last entry stays, and SYSTEMROOT is added from `systemRoot` when
/// no entry carries it.
std::vector<std::wstring> childEnvironment(const std::vector<std::wstring>& entries,
                                           std::wstring_view systemRoot);

}  // namespace vellomir

#endif  // VELLOMIR_START_WINDOWS_H_
