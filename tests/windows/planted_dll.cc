// A DLL to plant beside the launcher under the names of Windows' own DLLs:
// when anything loads it, it leaves a marker file beside itself, named after
// the file that was loaded plus ".loaded", and then refuses to load.
//
// It may stand in for kernelbase or msvcrt, so it uses nothing but ntdll
// (which is never taken from a program's folder) and no C runtime: built with
// -nostdlib, its entry point is the DLL entry below. Refusing (FALSE) makes a
// LoadLibrary fail cleanly instead of leaving a module without the functions
// its callers expect; a start-up import that fails ends the process with an
// error, also clean.
#include <windows.h>
#include <winternl.h>

namespace {

constexpr wchar_t kPrefix[] = L"\\??\\";
constexpr wchar_t kSuffix[] = L".loaded";
constexpr USHORT kMaxUnits = 1024;

/// The process environment block, at gs:0x60 on x64 (read directly: GCC
/// warns about the fixed address in NtCurrentTeb()).
const PEB* processBlock() {
  const PEB* peb = nullptr;
  asm("movq %%gs:0x60, %0" : "=r"(peb));
  return peb;
}

/// The loader's record of the module at `base`: the path it was loaded from.
const UNICODE_STRING* loadedFrom(const void* base) {
  const LIST_ENTRY* head = &processBlock()->Ldr->InMemoryOrderModuleList;
  for (const LIST_ENTRY* e = head->Flink; e != head; e = e->Flink) {
    const auto* entry = CONTAINING_RECORD(e, LDR_DATA_TABLE_ENTRY, InMemoryOrderLinks);
    if (entry->DllBase == base) return &entry->FullDllName;
  }
  return nullptr;
}

void leaveMarker(const void* base) {
  const UNICODE_STRING* from = loadedFrom(base);
  if (from == nullptr) return;
  // "\??\" + path + suffix, built by hand: there is no C runtime to call.
  wchar_t path[kMaxUnits];
  USHORT n = 0;
  for (const wchar_t* s = kPrefix; *s != L'\0'; ++s) path[n++] = *s;
  const USHORT units = from->Length / sizeof(wchar_t);
  if (n + units + sizeof kSuffix / sizeof(wchar_t) > kMaxUnits) return;
  for (USHORT i = 0; i < units; ++i) path[n++] = from->Buffer[i];
  for (const wchar_t* s = kSuffix; *s != L'\0'; ++s) path[n++] = *s;

  UNICODE_STRING name{static_cast<USHORT>(n * sizeof(wchar_t)),
                      static_cast<USHORT>(n * sizeof(wchar_t)), path};
  OBJECT_ATTRIBUTES attributes{};
  attributes.Length = sizeof attributes;
  attributes.ObjectName = &name;
  attributes.Attributes = OBJ_CASE_INSENSITIVE;
  IO_STATUS_BLOCK io{};
  HANDLE file = nullptr;
  if (NtCreateFile(&file, GENERIC_WRITE | SYNCHRONIZE, &attributes, &io, nullptr,
                   FILE_ATTRIBUTE_NORMAL, 0, FILE_OVERWRITE_IF,
                   FILE_SYNCHRONOUS_IO_NONALERT | FILE_NON_DIRECTORY_FILE, nullptr, 0) >= 0)
    NtClose(file);
}

}  // namespace

extern "C" BOOL WINAPI plantedEntry(HINSTANCE self, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  leaveMarker(self);
  return FALSE;
}
