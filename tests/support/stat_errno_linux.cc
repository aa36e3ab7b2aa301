// The stat family for the tests of a Linux build against glibc before 2.33
// (the Zig toolchain files): Zig 0.11's wrappers of those calls return -1
// without setting errno, which leads the C++ library's std::filesystem,
// used throughout the tests, to take a missing file for one that exists.
// Linked into the test programs only: these call the kernel directly, whose
// stat record is glibc's on x86-64 and ARM64. The launcher itself never
// reads errno after these calls.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

// The C library names the parameters with reserved names.
// NOLINTBEGIN(readability-inconsistent-declaration-parameter-name)
extern "C" {

int fstatat(int dir, const char* path, struct stat* st, int flags) {
  return static_cast<int>(::syscall(SYS_newfstatat, dir, path, st, flags));
}

int stat(const char* path, struct stat* st) { return fstatat(AT_FDCWD, path, st, 0); }

int lstat(const char* path, struct stat* st) {
  return fstatat(AT_FDCWD, path, st, AT_SYMLINK_NOFOLLOW);
}

int fstat(int fd, struct stat* st) { return static_cast<int>(::syscall(SYS_fstat, fd, st)); }

}  // extern "C"
// NOLINTEND(readability-inconsistent-declaration-parameter-name)
