// Program start on Windows (Wine in CI): real children, the program search
// and the child's environment.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cmdline.h"
#include "host.h"
#include "start_windows.h"
#include "test_support_windows.h"
#include "utf_windows.h"

namespace vellomir {
namespace {

using testing::exists;
using testing::readFile;
using testing::sameFile;
using testing::tempDir;
using testing::testBin;
using testing::variable;
using testing::waitFor;
using testing::wide;
using testing::writeFile;

/// The rest of the first line of a child's report that starts with `key` and a space.
std::string reported(const std::string& report, std::string_view key) {
  const std::string text = "\n" + readFile(report);
  const size_t at = text.find("\n" + std::string(key) + " ");
  if (at == std::string::npos) return "(no " + std::string(key) + " line)";
  const size_t from = at + key.size() + 2;
  return text.substr(from, text.find('\n', from) - from);
}

/// This process's environment block, entry by entry.
std::vector<std::wstring> ownEnvironment() {
  std::vector<std::wstring> out;
  wchar_t* block = GetEnvironmentStringsW();
  for (const wchar_t* e = block; e != nullptr && *e != L'\0'; e += wcslen(e) + 1)
    out.emplace_back(e);
  FreeEnvironmentStringsW(block);
  return out;
}

bool namedPath(std::wstring_view entry) {
  return entry.size() >= 5 && CompareStringOrdinal(entry.data(), 5, L"PATH=", 5, TRUE) == CSTR_EQUAL;
}

/// Runs test_starter with these creation flags and environment block (null:
/// ours), letting it start test_child to write `report`; answers its exit
/// status once it has ended.
DWORD runStarter(const std::string& report, DWORD flags, wchar_t* environment) {
  const std::string program = testBin() + "\\test_starter.exe";
  std::wstring command = wide(
      windowsCommandLine({program, report, testBin() + "\\test_child.exe", report, "-"}));
  STARTUPINFOW info{};
  info.cb = sizeof info;
  PROCESS_INFORMATION starter{};
  if (!CreateProcessW(wide(program).c_str(), command.data(), nullptr, nullptr, FALSE, flags,
                      environment, nullptr, &info, &starter)) {
    ADD_FAILURE() << "cannot start " << program << ": error " << GetLastError();
    return 99;
  }
  WaitForSingleObject(starter.hProcess, 60000);  // a bound for a broken test only
  DWORD status = 99;
  GetExitCodeProcess(starter.hProcess, &status);
  CloseHandle(starter.hThread);
  CloseHandle(starter.hProcess);
  return status;
}

void copyTestChild(const std::string& to) {
  ASSERT_TRUE(CopyFileW(wide(testBin() + "\\test_child.exe").c_str(), wide(to).c_str(), FALSE))
      << to;
}

/// Runs a scope in another current folder and with another PATH, restoring both.
struct folderAndPath {
  std::wstring oldDir;
  std::string oldPath;
  folderAndPath(const std::string& dir, const std::string& path)
      : oldDir(MAX_PATH, L'\0'), oldPath(variable("PATH")) {
    oldDir.resize(GetCurrentDirectoryW(MAX_PATH, oldDir.data()));
    EXPECT_TRUE(SetCurrentDirectoryW(wide(dir).c_str())) << dir;
    setPath(path);
  }
  folderAndPath(const folderAndPath&) = delete;
  folderAndPath& operator=(const folderAndPath&) = delete;
  ~folderAndPath() {
    SetCurrentDirectoryW(oldDir.c_str());
    setPath(oldPath);
  }
  static void setPath(const std::string& path) {
    SetEnvironmentVariableW(L"PATH", wide(path).c_str());
  }
};

// The start tests run the launcher's start on real children: test_child
// reports what it was given, test_starter runs the start from an environment
// and a console a test chooses. One thing they cannot show under Wine: that the child inherits
// no handle at all unless handle inheritance is on. Wine hands a child the
// null-device handles of its start-up information even with inheritance off,
// so a start that turned it off would pass here; only a real Windows shows it.
TEST(StartWindows, ChildGetsEveryWordNullStdHandlesAndNoOtherHandle) {
  tempDir dir;
  const std::string report = dir / "report.txt";
  const std::string release = dir / "release";
  // An inheritable handle the launcher holds must not reach the child.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE held = CreateFileW(wide(dir / "held.txt").c_str(), GENERIC_WRITE, 0, &inherit,
                            CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  char value[32];
  snprintf(value, sizeof value, "%llx",
           static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(held)));
  SetEnvironmentVariableA("VELLOMIR_PROBE_HANDLE", value);
  SetEnvironmentVariableW(L"VELLOMIR_CHILD_ECHO", L"\u4e2d\u6587 x");

  const std::vector<std::string> args = {report,      release,      "",        "two words",
                                         "a\\\"b",    "trail\\ x\\", "中文 é",  "with space\\",
                                         "--app=https://vellomir.app/?a=1&b=2"};
  const plan p{"", testBin() + "\\test_child.exe", args};
  ASSERT_EQ(start(p), std::nullopt);
  // start has returned; the child is alive and blocked until we release it.
  ASSERT_TRUE(waitFor(report));
  EXPECT_FALSE(exists(release + ".done"));

  std::vector<std::string> words{p.path};
  words.insert(words.end(), args.begin(), args.end());
  std::string expected = "cmdline " + windowsCommandLine(words) + "\nimage " + p.path + "\n";
  for (const std::string& w : words) expected += "arg " + w + "\n";
  // No show state is imposed: the browser opens its window as it sees fit.
  expected += "show unset\n";
  // Standard input reads as empty, both outputs take what is written.
  expected += "std0 null\nstd1 null\nstd2 null\nread0 ok 0\nwrite1 ok 2\nwrite2 ok 2\n";
  expected += "probe none\n";
  // What Windows does with the console of a console-less parent's child
  // differs from Wine's; ChildSharesTheConsoleOfItsStarter checks it.
  expected += "console " + reported(report, "console") + "\n";
  // The child sees the launcher's environment.
  expected += "env SYSTEMROOT=" + variable("SYSTEMROOT") + "\nenv VELLOMIR_CHILD_ECHO=中文 x\n";
  std::vector<std::wstring> path = ownEnvironment();
  std::erase_if(path, [](const std::wstring& e) { return !namedPath(e); });
  ASSERT_EQ(path.size(), 1u);
  expected += "path " + toUtf8(path[0]) + "\n";
  EXPECT_EQ(readFile(report), expected);

  writeFile(release);
  EXPECT_TRUE(waitFor(release + ".done"));
  CloseHandle(held);
  SetEnvironmentVariableA("VELLOMIR_PROBE_HANDLE", nullptr);
  SetEnvironmentVariableW(L"VELLOMIR_CHILD_ECHO", nullptr);
}

TEST(StartWindows, ChildGetsTheBuiltEnvironmentNotTheInheritedOne) {
  tempDir dir;
  const std::string report = dir / "report.txt";
  // test_starter's environment: ours, with PATH twice under two spellings, as
  // a program started from a POSIX shell may have it.
  std::wstring block;
  for (const std::wstring& e : ownEnvironment()) {
    if (!namedPath(e)) block += e + L'\0';
  }
  block += std::wstring(L"Path=C:\\first") + L'\0' + L"PATH=C:\\second" + L'\0' + L'\0';

  ASSERT_EQ(runStarter(report, CREATE_UNICODE_ENVIRONMENT, block.data()), 0u);
  ASSERT_TRUE(waitFor(report));

  // One PATH, the last one given. (A missing SYSTEMROOT cannot be checked
  // this way: Wine gives every process one of its own.)
  const std::string text = readFile(report);
  EXPECT_EQ(text.substr(text.find("\npath ") + 1), "path PATH=C:\\second\n");
}

TEST(StartWindows, ChildSharesTheConsoleOfItsStarter) {
  tempDir dir;
  const std::string report = dir / "report.txt";
  // A console, without a window, that the starter has for itself alone; the
  // started child must use it rather than get a new one, which for a console
  // program would flash up a window.
  ASSERT_EQ(runStarter(report, CREATE_NO_WINDOW, nullptr), 0u);
  ASSERT_TRUE(waitFor(report));
  EXPECT_EQ(reported(report, "console"), "shared");
}

TEST(StartWindows, MissingProgramIsAnErrorAndStartsNothing) {
  tempDir dir;
  for (const std::string& path : {dir / "missing.exe", std::string("no-such-program-anywhere")}) {
    const maybeError e = start({"", path, {"x"}});
    ASSERT_TRUE(e.has_value()) << path;
    const std::string prefix = "fork/exec " + path + ": ";
    EXPECT_EQ(e->message.substr(0, prefix.size()), prefix);
    EXPECT_GT(e->message.size(), prefix.size());
    EXPECT_NE(e->message.back(), '\n');
    EXPECT_NE(e->message.back(), '\r');
  }
}

TEST(StartWindows, AWordHoldingNulIsRefusedNotCut) {
  tempDir dir;
  const std::string report = dir / "report.txt";
  const maybeError e =
      start({"", testBin() + "\\test_child.exe", {report, "-", std::string("a\0b", 3)}});
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->message.rfind("fork/exec ", 0), 0u);
  Sleep(500);
  EXPECT_FALSE(exists(report));
}

TEST(StartWindows, BareNamesComeFromPathNeverFromTheCurrentFolder) {
  tempDir onPath, current;
  copyTestChild(onPath / "viapath.exe");
  copyTestChild(current / "here.exe");
  ASSERT_TRUE(CreateDirectoryW(wide(current / "tools").c_str(), nullptr));
  copyTestChild(current / "tools\\here.exe");
  ASSERT_EQ(current.path[1], ':') << current.path;
  const std::string drive = current.path.substr(0, 2);
  const std::string leaf = current.path.substr(current.path.find_last_of('\\') + 1);
  const folderAndPath scope(current.path, ".;;" + onPath.path);

  const std::string viaPath = onPath / "report.txt";
  EXPECT_EQ(start({"", "viapath", {viaPath, "-"}}), std::nullopt);
  EXPECT_TRUE(waitFor(viaPath));

  // Each of these PATH entries names a folder holding here.exe, but only by
  // way of the current folder or the current drive.
  const std::string relative[] = {
      ".",
      "",
      "tools",
      "..\\" + leaf + "\\tools",
      current.path.substr(2) + "\\tools",  // \x\tools: the current drive's root
      drive + "tools",                      // C:tools: that drive's current folder
  };
  for (size_t i = 0; i < std::size(relative); ++i) {
    folderAndPath::setPath(relative[i] + ";" + onPath.path);
    const std::string viaCwd = current / ("report" + std::to_string(i) + ".txt");
    const maybeError refused = start({"", "here", {viaCwd, "-"}});
    ASSERT_TRUE(refused.has_value()) << "PATH entry " << relative[i];
    EXPECT_EQ(refused->message.rfind("fork/exec here: ", 0), 0u) << relative[i];
    EXPECT_FALSE(exists(viaCwd)) << relative[i];
  }
}

TEST(StartWindows, StartsTheProgramFoundNotOneOfTheSameNameInTheCurrentFolder) {
  tempDir onPath, current;
  copyTestChild(onPath / "viapath.exe");
  copyTestChild(current / "viapath.exe");
  const folderAndPath scope(current.path, onPath.path);
  // Left to find the command line's first word itself, Windows would look in
  // the current folder before PATH.
  for (const std::string name : {"viapath", "viapath.exe"}) {
    const std::string report = onPath / (name + ".txt");
    ASSERT_EQ(start({"", name, {report, "-"}}), std::nullopt) << name;
    ASSERT_TRUE(waitFor(report)) << name;
    const std::string image = reported(report, "image");
    EXPECT_TRUE(sameFile(image, onPath / "viapath.exe")) << name << " started " << image;
    EXPECT_EQ(reported(report, "arg"), name);
  }
}

TEST(FindProgram, ExtensionsAndFolders) {
  tempDir a, b;
  writeFile(a / "tool.cmd");
  writeFile(b / "tool.exe");
  writeFile(b / "Other.EXE");
  writeFile(b / "plain");
  const std::string both = a.path + ";\"" + b.path + "\"";
  // From the temporary folder, a's folder is also reachable as "\<path>" on
  // the current drive and as "C:<name>" from that drive's current folder.
  const size_t cut = a.path.find_last_of('\\');
  const folderAndPath scope(a.path.substr(0, cut), variable("PATH"));
  // As Windows sets it: upper case, while names are mostly written in lower case.
  const std::string windowsPathExt = ".COM;.EXE;.BAT;.CMD;.VBS;.VBE;.JS;.JSE;.WSF;.WSH;.MSC";
  struct row {
    std::string program, pathList, pathExt, want;
  } const rows[] = {
      // PATHEXT order decides within a folder, folder order across folders.
      {"tool", both, "", a / "tool.cmd"},
      {"tool", both, ".EXE;.CMD", a / "tool.cmd"},
      {"tool", b.path + ";" + a.path, "", b / "tool.exe"},
      {"tool", both, windowsPathExt, a / "tool.cmd"},
      // A name with its extension already, compared without case either way.
      {"tool.exe", both, "", b / "tool.exe"},
      {"tool.exe", both, windowsPathExt, b / "tool.exe"},
      {"tool.EXE", both, "", b / "tool.exe"},
      {"other", b.path, "EXE", b / "other.EXE"},
      {"plain", b.path, "", ""},
      {"absent", both, "", ""},
      // Relative folders would mean the current folder: never searched.
      {"tool", ".;b;;", "", ""},
      {"tool", a.path.substr(2), "", ""},
      {"tool", a.path.substr(0, 2) + a.path.substr(cut + 1), "", ""},
      // A full path with an executable extension is taken as it stands.
      {"C:\\nowhere\\x.exe", both, "", "C:\\nowhere\\x.exe"},
      {b / "tool", "", "", b / "tool.exe"},
  };
  for (const row& r : rows) {
    std::string got = findProgram(r.program, r.pathList, r.pathExt, isRegularFile);
    EXPECT_TRUE(sameFile(got, r.want))
        << r.program << " in " << r.pathList << " with PATHEXT " << r.pathExt << " gave " << got;
  }
}

TEST(ChildEnvironment, LastOfEachNameWinsAndSystemRootIsSupplied) {
  EXPECT_EQ(childEnvironment({L"Path=a", L"X=1", L"PATH=b", L"=C:=C:\\w", L"=D:=D:\\"}, L"C:\\w"),
            (std::vector<std::wstring>{L"X=1", L"PATH=b", L"=C:=C:\\w", L"=D:=D:\\",
                                       L"SYSTEMROOT=C:\\w"}));
  EXPECT_EQ(childEnvironment({L"SystemRoot=C:\\os", L"A=1"}, L"C:\\other"),
            (std::vector<std::wstring>{L"SystemRoot=C:\\os", L"A=1"}));
  EXPECT_EQ(childEnvironment({}, L""), std::vector<std::wstring>{});
}

}  // namespace
}  // namespace vellomir
