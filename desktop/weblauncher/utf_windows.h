// UTF-8 <-> UTF-16 at the Windows calls. Nothing here goes through the ANSI
// code page.
#ifndef VELLOMIR_UTF_WINDOWS_H_
#define VELLOMIR_UTF_WINDOWS_H_

#include <optional>
#include <string>
#include <string_view>

namespace vellomir {

/// How bytes that are not UTF-8 are met.
enum class badBytes { refuse, replace };

/// UTF-16 of a UTF-8 text; none when it holds a NUL (Windows would cut it
/// short there), or bytes that are not UTF-8 unless they may become U+FFFD.
std::optional<std::wstring> toWide(std::string_view utf8, badBytes bad = badBytes::refuse);

/// UTF-8 of a UTF-16 text; an unpaired surrogate becomes U+FFFD.
std::string toUtf8(std::wstring_view wide);

}  // namespace vellomir

#endif  // VELLOMIR_UTF_WINDOWS_H_
