// Where the launcher's DLLs load from.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "dll_windows.h"
#include "test_support_windows.h"
#include "utf_windows.h"

namespace vellomir {
namespace {

using testing::writeFile;

TEST(LoadSystemLibrary, NeverTakesADllFromTheProgramsFolder) {
  // A file planted beside the program: a plain load finds it (and refuses it
  // as no valid image), the system-only load never looks there.
  wchar_t self[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring dir(self, n);
  dir.resize(dir.find_last_of(L'\\') + 1);
  const std::wstring planted = dir + L"vellomir_planted.dll";
  writeFile(toUtf8(planted), "not a dll");
  // cppcheck-suppress leakReturnValNotUsed ; the load must fail, and its result is compared
  EXPECT_EQ(LoadLibraryW(L"vellomir_planted.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
  EXPECT_EQ(loadSystemLibrary(L"vellomir_planted.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  DeleteFileW(planted.c_str());

  EXPECT_NE(lookUp<void*>(loadSystemLibrary(L"user32.dll"), "MessageBoxW"), nullptr);
}

}  // namespace
}  // namespace vellomir
