// The Windows command-line form of a word list: what CreateProcessW is given
// so that a program splitting its command line by the common rules
// (CommandLineToArgvW, the C runtime) gets every word back unchanged.
// Portable so that it can be tested and fuzzed on any host.
#ifndef VELLOMIR_CMDLINE_H_
#define VELLOMIR_CMDLINE_H_

#include <string>
#include <string_view>
#include <vector>

namespace vellomir {

/// Appends one word in the Windows command-line form.
void appendWindowsWord(std::string& out, std::string_view word);

/// The words in the Windows command-line form, joined by single spaces.
std::string windowsCommandLine(const std::vector<std::string>& words);

}  // namespace vellomir

#endif  // VELLOMIR_CMDLINE_H_
