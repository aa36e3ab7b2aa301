// Starting a plan's program on Windows and letting it go.
#include <windows.h>

#include "cmdline.h"
#include "host.h"
#include "start_windows.h"
#include "utf_windows.h"

namespace vellomir {

namespace {

// Used by findProgram when PATHEXT is empty or unset. The order matters: within one folder,
// tool.com is tried before tool.exe.
constexpr std::string_view kDefaultPathExt = ".com;.exe;.bat;.cmd";

// Only A to Z change, so the bytes of multi-byte UTF-8 characters pass through untouched.
char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  return true;
}

// Splits a PATH or PATHEXT style list at semicolons and drops empty items, so ".;b;;" gives "."
// and "b". Callers rely on no item being empty when they look at its first or last character.
std::vector<std::string> splitList(std::string_view list) {
  std::vector<std::string> out;
  while (!list.empty()) {
    const size_t semi = list.find(';');
    // On the last item `semi` is npos, and substr then takes all that is left.
    std::string_view item = list.substr(0, semi);
    // PATH entries may be quoted, e.g. "C:\Program Files\x".
    if (item.size() >= 2 && item.front() == '"' && item.back() == '"')
      item = item.substr(1, item.size() - 2);
    if (!item.empty()) out.emplace_back(item);
    if (semi == std::string_view::npos) break;
    list.remove_prefix(semi + 1);
  }
  return out;
}

// The colon counts too, so "C:tool" is treated as a path and not looked up on PATH.
bool hasFolderPart(std::string_view p) { return p.find_first_of("\\/:") != std::string_view::npos; }

/// Drive-absolute ("C:\x") or UNC ("\\server\share"); anything else depends
/// on the current folder.
bool isAbsolute(std::string_view p) {
  const auto sep = [](char c) { return c == '\\' || c == '/'; };
  // The separator after the colon is required: "C:x" depends on that drive's current folder, and
  // "\x" on the current drive.
  if (p.size() >= 3 && p[1] == ':' && sep(p[2])) return true;
  return p.size() >= 2 && sep(p[0]) && sep(p[1]);
}

bool hasExtension(std::string_view name, const std::vector<std::string>& exts) {
  const size_t dot = name.find_last_of('.');
  // A dot inside a folder name is no extension: for "C:\a.b\tool" the part from the last dot is
  // ".b\tool", which holds a separator.
  if (dot == std::string_view::npos || hasFolderPart(name.substr(dot))) return false;
  for (const std::string& e : exts)
    if (equalNoCase(name.substr(dot), e)) return true;
  return false;
}

// Tries `base` itself only when it already ends in one of `exts`, then `base` with each extension
// in order. "tool.exe" is thus tried as it stands and then as "tool.exe.com" and so on, while a
// file named just "tool" is never answered. Empty when none exists.
std::string firstWithExtension(const std::string& base, const std::vector<std::string>& exts,
                               const isFileFn& isFile) {
  if (hasExtension(base, exts) && isFile(base)) return base;
  for (const std::string& e : exts)
    if (isFile(base + e)) return base + e;
  return {};
}

std::string systemMessage(DWORD code) {
  wchar_t text[512];
  // IGNORE_INSERTS is needed because system messages may hold placeholders such as %1, and no
  // arguments are passed for them. The result is 0 when the code has no message text, which leads
  // to the numeric fallback below.
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           code, 0, text, static_cast<DWORD>(std::size(text)), nullptr);
  while (n > 0 && (text[n - 1] == L'\n' || text[n - 1] == L'\r')) --n;
  if (n == 0) return "Windows error " + std::to_string(code);
  return toUtf8(std::wstring_view(text, n));
}

error startFailure(const plan& p, DWORD code) {
  return {"fork/exec " + p.path + ": " + systemMessage(code)};
}

// Reads a variable of any length; an unset one gives an empty string. On success the call returns
// the length without the NUL, which is below the buffer size. The loop asks again after growing,
// so a value that gets longer between two calls is still read whole.
std::wstring readVariable(const wchar_t* name) {
  std::wstring value(256, L'\0');
  for (;;) {
    const DWORD n = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    if (n < value.size()) {
      value.resize(n);
      return value;
    }
    value.resize(n);  // too small: n is the size needed, NUL included
  }
}

// Builds the block CreateProcessW expects: each entry ends in a NUL, and one more NUL ends the
// block.
std::wstring environmentBlock() {
  std::vector<std::wstring> entries;
  if (wchar_t* env = GetEnvironmentStringsW()) {
    // Entries lie one after the other, each with its NUL; an empty one marks the end.
    for (const wchar_t* e = env; *e != L'\0'; e += wcslen(e) + 1) entries.emplace_back(e);
    FreeEnvironmentStringsW(env);
  }
  std::wstring block;
  for (const std::wstring& e : childEnvironment(entries, readVariable(L"SYSTEMROOT"))) {
    block += e;
    block += L'\0';
  }
  // With no entries this adds the first NUL, and the string's own terminator is the second.
  block += L'\0';  // an empty block still needs its two NULs
  return block;
}

/// Closes the handle when it goes out of scope.
struct ownedHandle {
  HANDLE h;
  explicit ownedHandle(HANDLE handle) : h(handle) {}
  ownedHandle(const ownedHandle&) = delete;
  ownedHandle& operator=(const ownedHandle&) = delete;
  ~ownedHandle() {
    // CreateFileW reports failure as INVALID_HANDLE_VALUE, not null, so both are skipped.
    if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};

/// An inheritable handle on the null device; `failure` keeps the first error.
HANDLE openNull(DWORD access, DWORD& failure) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE h = CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                         OPEN_EXISTING, 0, nullptr);
  // GetLastError must be read here, before another call can replace it.
  if (h == INVALID_HANDLE_VALUE && failure == ERROR_SUCCESS) failure = GetLastError();
  return h;
}

}  // namespace

std::string findProgram(std::string_view program, std::string_view pathList,
                        std::string_view pathExt, const isFileFn& isFile) {
  std::vector<std::string> exts;
  // Extensions listed without a dot get one, so "EXE" works like ".EXE".
  for (std::string& e : splitList(pathExt.empty() ? kDefaultPathExt : pathExt))
    exts.push_back(e.front() == '.' ? e : "." + e);
  if (hasFolderPart(program)) {
    // Existence is not checked here; a missing file shows up when CreateProcessW fails.
    if (hasExtension(program, exts)) return std::string(program);
    std::string found = firstWithExtension(std::string(program), exts, isFile);
    // With no match the name goes back unchanged, so the start itself reports why it fails. Only a
    // bare name can give an empty result.
    return found.empty() ? std::string(program) : found;
  }
  for (const std::string& dir : splitList(pathList)) {
    if (!isAbsolute(dir)) continue;  // would resolve against the current folder
    // Avoids a doubled separator for entries such as "C:\".
    const bool endsInSep = dir.back() == '\\' || dir.back() == '/';
    std::string found =
        firstWithExtension(dir + (endsInSep ? "" : "\\") + std::string(program), exts, isFile);
    if (!found.empty()) return found;
  }
  return {};
}

std::vector<std::wstring> childEnvironment(const std::vector<std::wstring>& entries,
                                           std::wstring_view systemRoot) {
  // The name ends at the first "=" after the first character: Windows keeps
  // hidden per-drive entries such as "=C:=C:\x".
  const auto nameOf = [](const std::wstring& e) {
    // For "=C:=C:\w" the search from index 1 stops at the second "=", so the name is "=C:". An
    // entry without "=" is its own name.
    return std::wstring_view(e).substr(0, e.find(L'=', 1));
  };
  const auto sameName = [](std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
  };
  std::vector<std::wstring> out;
  for (size_t i = 0; i < entries.size(); ++i) {
    // An entry is dropped when a later one has the same name: of "Path=a", "X=1", "PATH=b" the
    // last two stay, in their order.
    bool later = false;
    for (size_t j = i + 1; j < entries.size() && !later; ++j)
      later = sameName(nameOf(entries[i]), nameOf(entries[j]));
    if (!later) out.push_back(entries[i]);
  }
  bool hasRoot = false;
  for (const std::wstring& e : out) hasRoot = hasRoot || sameName(nameOf(e), L"SYSTEMROOT");
  if (!hasRoot && !systemRoot.empty()) out.push_back(L"SYSTEMROOT=" + std::wstring(systemRoot));
  return out;
}

maybeError start(const plan& p) {
  // The child's first word is the name as the plan gives it, not the full path found.
  std::vector<std::string> words{p.path};
  words.insert(words.end(), p.args.begin(), p.args.end());
  // Windows cannot pass a NUL inside an argument; cutting the word short
  // would start something other than what the plan says.
  for (const std::string& w : words)
    if (w.find('\0') != std::string::npos) return startFailure(p, ERROR_INVALID_PARAMETER);

  const std::string program = findProgram(p.path, toUtf8(readVariable(L"PATH")),
                                          toUtf8(readVariable(L"PATHEXT")), isRegularFile);
  if (program.empty()) return startFailure(p, ERROR_FILE_NOT_FOUND);
  const std::optional<std::wstring> application = toWide(program);
  // Not const, because CreateProcessW may write into the command line buffer.
  std::optional<std::wstring> commandLine = toWide(windowsCommandLine(words));
  if (!application || !commandLine) return startFailure(p, ERROR_NO_UNICODE_TRANSLATION);

  DWORD nullFailure = ERROR_SUCCESS;
  // The owners close these at every return below; the child keeps its own inherited copies.
  const ownedHandle in(openNull(GENERIC_READ, nullFailure));
  const ownedHandle out(openNull(GENERIC_WRITE, nullFailure));
  const ownedHandle err(openNull(GENERIC_WRITE, nullFailure));
  if (nullFailure != ERROR_SUCCESS) return startFailure(p, nullFailure);

  // Only the three null-device handles are inherited, whatever else the
  // launcher holds open.
  HANDLE inherited[3] = {in.h, out.h, err.h};
  SIZE_T listSize = 0;
  // This first call is expected to fail: it only reports the size the list needs.
  InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
  std::vector<char> listBuffer(listSize);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listBuffer.data());
  if (!InitializeProcThreadAttributeList(list, 1, 0, &listSize)) {
    return startFailure(p, GetLastError());
  }
  // The list keeps a pointer to `inherited` and not a copy, so the array must live until the list
  // is deleted.
  if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                 sizeof inherited, nullptr, nullptr)) {
    const DWORD code = GetLastError();
    DeleteProcThreadAttributeList(list);
    return startFailure(p, code);
  }

  STARTUPINFOEXW info{};
  // The size of the extended structure, which must go together with EXTENDED_STARTUPINFO_PRESENT
  // below.
  info.StartupInfo.cb = sizeof info;
  info.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  info.StartupInfo.hStdInput = in.h;
  info.StartupInfo.hStdOutput = out.h;
  info.StartupInfo.hStdError = err.h;
  info.lpAttributeList = list;
  std::wstring environment = environmentBlock();
  PROCESS_INFORMATION child{};
  // Passing the application separately keeps Windows from searching for the first word itself,
  // which would include the current folder. Inheritance has to be TRUE for the handle list to
  // work; the list then narrows it to the three handles.
  const BOOL created = CreateProcessW(
      application->c_str(), commandLine->data(), nullptr, nullptr, TRUE,
      CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT, environment.data(), nullptr,
      &info.StartupInfo, &child);
  // Saved before the list is deleted, since that call could change the last error. It means
  // something only when `created` is false.
  const DWORD code = GetLastError();
  DeleteProcThreadAttributeList(list);
  if (!created) return startFailure(p, code);
  // Let the child go at once: it is never waited for.
  CloseHandle(child.hThread);
  // Closing the handles does not end the child; it only gives up this process's hold on it.
  CloseHandle(child.hProcess);
  return std::nullopt;
}

}  // namespace vellomir
