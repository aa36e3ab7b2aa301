// The Windows folder query: its failure rules on stand-ins, and the real
// folders.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "dirs_windows.h"
#include "host.h"
#include "test_support_windows.h"
#include "utf_windows.h"

namespace vellomir {
namespace {

using testing::variable;
using testing::wide;

/// Stand-ins for GetSystemDirectoryW and SHGetFolderPathW; each case sets
/// what they answer. A folder text of 260 units or more is written without NUL.
struct fakeFolders {
  // Static because plain Windows function pointers carry no context. The answer is kept apart from
  // the text, so a case can report a failure or a size that does not match what was written.
  static inline std::wstring systemText;
  static inline UINT systemAnswer = 0;
  static inline std::map<int, std::pair<HRESULT, std::wstring>> folders;
  static inline std::vector<std::wstring> shellLoads;
  static inline std::vector<int> asked;

  static UINT WINAPI systemDirectory(LPWSTR buffer, UINT size) {
    // No NUL is added: the caller has to rely on the answered length and its own zeroed buffer.
    wmemcpy(buffer, systemText.data(), std::min<size_t>(systemText.size(), size));
    return systemAnswer;
  }
  static HRESULT WINAPI folder(HWND, int id, HANDLE, DWORD flags, LPWSTR out) {
    // A call with nonzero flags is recorded as -1, so the comparison of ids fails on it.
    asked.push_back(flags == 0 ? id : -1);
    const auto& [result, text] = folders[id];
    // A text of 260 units fills the whole buffer and leaves no room for a NUL, so the reader must
    // bound its own length count.
    wmemcpy(out, text.data(), std::min<size_t>(text.size(), MAX_PATH));
    if (text.size() < MAX_PATH) out[text.size()] = L'\0';
    return result;
  }
  // Lambdas without captures convert to the plain function pointers that folderCalls holds.
  static constexpr folderCalls calls{
      [] { return &systemDirectory; },
      [](const std::wstring& dir) {
        shellLoads.push_back(dir);
        return &folder;
      }};
};

TEST(QueryFolders, FailureRulesOfTheSystemAndShellFolders) {
  const std::wstring tooLong(MAX_PATH, L'x');
  // The failing folder still writes a text, which shows that the result code decides and not the
  // buffer.
  fakeFolders::folders = {{0x2A, {E_FAIL, L"C:\\ignored"}},
                          {0x26, {S_OK, L"C:\\Program Files"}},
                          {0x1C, {S_OK, tooLong}}};
  // In the second row the answer is 7 but a NUL stands at index 4, so only the four units before
  // it are kept. 32768 equals the query's buffer size, which counts as too small.
  struct row {
    std::wstring text;
    UINT answer;
    std::string systemDir;
    bool shellAsked;
  } const rows[] = {
      {L"C:\\sys", 6, "C:\\sys", true},
      {std::wstring(L"C:\\s\0ys", 7), 7, "C:\\s", true},  // never past a NUL unit
      {L"C:\\sys", 0, "", false},                        // failed
      {L"C:\\sys", 32768, "", false},                    // buffer too small
  };
  for (const row& r : rows) {
    fakeFolders::systemText = r.text;
    fakeFolders::systemAnswer = r.answer;
    // The records are shared by all rows and would otherwise carry over the calls of the row
    // before.
    fakeFolders::shellLoads.clear();
    fakeFolders::asked.clear();
    const hostDirs dirs = queryFolders(fakeFolders::calls);
    EXPECT_EQ(dirs.systemDir, r.systemDir);
    // With no system folder there is no path for shell32.dll, so it must not even be looked up.
    if (!r.shellAsked) {
      EXPECT_TRUE(fakeFolders::shellLoads.empty());
      EXPECT_TRUE(dirs.installDirs.empty());
      continue;
    }
    // One lookup only, and with the text already cut at the NUL.
    EXPECT_EQ(fakeFolders::shellLoads, std::vector<std::wstring>{wide(r.systemDir)});
    EXPECT_EQ(fakeFolders::asked, (std::vector<int>{0x2A, 0x26, 0x1C}));
    // The failing 32-bit folder is skipped; the others keep their order.
    EXPECT_EQ(dirs.installDirs,
              (std::vector<std::string>{"C:\\Program Files", std::string(MAX_PATH, 'x')}));
  }

  // An answer of S_OK with an empty text is skipped too.
  fakeFolders::systemText = L"C:\\sys";
  fakeFolders::systemAnswer = 6;
  // S_FALSE is a success code too, but only S_OK is accepted, so "B" is left out along with the
  // empty text.
  fakeFolders::folders = {{0x2A, {S_OK, L""}}, {0x26, {S_OK, L"A"}}, {0x1C, {S_FALSE, L"B"}}};
  EXPECT_EQ(queryFolders(fakeFolders::calls).installDirs, std::vector<std::string>{"A"});
}

TEST(InstalledDirectories, SystemFolderAndTheThreeShellFoldersInOrder) {
  const auto [dirs, home] = installedDirectories();
  EXPECT_EQ(home, "");
  wchar_t system32[MAX_PATH];
  const UINT n = GetSystemDirectoryW(system32, MAX_PATH);
  EXPECT_EQ(dirs.systemDir, toUtf8(std::wstring_view(system32, n)));
  // The query's buffer is far longer than the path; padding left untrimmed would show up here as
  // NULs.
  EXPECT_EQ(dirs.systemDir.find('\0'), std::string::npos);
  EXPECT_EQ(dirs.installDirs, (std::vector<std::string>{variable("ProgramFiles(x86)"),
                                                        variable("ProgramW6432"),
                                                        variable("LOCALAPPDATA")}));
}

}  // namespace
}  // namespace vellomir
