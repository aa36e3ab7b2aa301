// A child for the host tests: reports what it was started with, then waits
// if asked.
//
//   test_child REPORT WAITFILE [ARGS...]
//
// REPORT receives, atomically (written aside, then renamed):
//   pid <pid>
//   arg <byte count> <bytes>      one line per argv entry, argv[0] first
//   fd0 <null|other|closed> <r|w|rw>   and the same for fd1, fd2
//   fds <n> <n> ...               other open descriptors
// Then, unless WAITFILE is "-", it waits until WAITFILE exists.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

std::vector<int> otherDescriptors() {
  std::vector<int> fds;
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) dir = opendir("/dev/fd");
  if (!dir) return fds;
  const int own = dirfd(dir);
  // cppcheck-suppress readdirCalled ; readdir_r is deprecated, and this stream is ours alone
  while (const dirent* e = readdir(dir)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    const int fd = atoi(e->d_name);
    if (fd > 2 && fd != own) fds.push_back(fd);
  }
  closedir(dir);
  return fds;
}

std::string describe(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return "closed";
  struct stat null {};
  const bool isNull =
      stat("/dev/null", &null) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == null.st_rdev;
  std::string out = isNull ? "null" : "other";
  switch (fcntl(fd, F_GETFL) & O_ACCMODE) {
    case O_RDONLY:
      return out + " r";
    case O_WRONLY:
      return out + " w";
    default:
      return out + " rw";
  }
}

bool writeFile(const std::string& path, const std::string& text) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return close(fd) == 0 && done == text.size();
}

}  // namespace

int main(int argc, char** argv) {
  // Listed before this program opens anything of its own.
  const std::vector<int> others = otherDescriptors();
  if (argc < 3) return 2;

  std::string report = "pid " + std::to_string(getpid()) + "\n";
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    report += "arg " + std::to_string(a.size()) + " " + a + "\n";
  }
  for (int fd = 0; fd <= 2; ++fd) report += "fd" + std::to_string(fd) + " " + describe(fd) + "\n";
  report += "fds";
  for (int fd : others) report += " " + std::to_string(fd);
  report += "\n";

  const std::string path = argv[1];
  if (!writeFile(path + ".part", report) || rename((path + ".part").c_str(), path.c_str()) != 0)
    return 3;

  const std::string waitFile = argv[2];
  if (waitFile == "-") return 0;
  // Bounded so that a failed test leaves no child behind for long.
  for (int i = 0; i < 12000; ++i) {
    if (access(waitFile.c_str(), F_OK) == 0) return 0;
    const timespec pause{0, 10L * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  return 4;
}
