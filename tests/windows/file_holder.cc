// Holds a file open as a virus scanner or a running copy would, for the
// setup program's checks of a file in use:
//
//   file_holder FILE READY
//
// Opens FILE for reading, sharing reading only (so it can be neither
// written, renamed nor deleted meanwhile), then writes READY and waits
// until READY is gone. Status 1 when FILE cannot be opened, 2 on a wrong
// command line, 3 when READY cannot be written.
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  HANDLE held = CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (held == INVALID_HANDLE_VALUE) return 1;
  HANDLE ready = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (ready == INVALID_HANDLE_VALUE) return 3;
  CloseHandle(ready);
  // The check deletes READY to let go; polling keeps this program free of
  // any channel Wine and the check would have to share.
  while (GetFileAttributesW(argv[2]) != INVALID_FILE_ATTRIBUTES) Sleep(50);
  CloseHandle(held);
  return 0;
}
