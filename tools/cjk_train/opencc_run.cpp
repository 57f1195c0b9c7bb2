/*
 * Runs the opencc command on a text and returns what it wrote: the input goes to a file in a new
 * temporary folder, the child process is started and waited for, and its output file is read back.
 * Each way out after the folder exists removes the files and the folder.
 */
#include "tools/cjk_train/opencc_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

namespace cjk_train {

namespace {

// A write may take only part of the bytes, so the loop goes on from what is done; an interrupted
// call is repeated, and a return of 0 counts as failure.
bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool SimplifiedToTraditional(const std::string& utf8, std::string* out, std::string* error) {
  // The text goes through two private files in a fresh folder: opencc
  // reads and writes files by name.
  char folder[] = "/tmp/tvo-opencc-XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    *error = std::string("cannot make a scratch folder: ") + std::strerror(errno);
    return false;
  }
  const std::string in = std::string(folder) + "/in.txt", outPath = std::string(folder) + "/out.txt";
  // rmdir needs an empty folder, so both files go first; unlinking one that was not created merely
  // fails.
  const auto cleanUp = [&] {
    unlink(in.c_str());
    unlink(outPath.c_str());
    rmdir(folder);
  };
  const int fd = open(in.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0 || !WriteAll(fd, utf8)) {
    if (fd >= 0) close(fd);
    cleanUp();
    *error = "cannot write the scratch file for opencc";
    return false;
  }
  close(fd);
  std::vector<std::string> args = {"opencc", "-c", "s2t.json", "-i", in, "-o", outPath};
  // posix_spawnp wants mutable pointers ending in null. They point into args, which must not
  // change before the call.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (const int e = posix_spawnp(&pid, "opencc", nullptr, nullptr, argv.data(), environ); e != 0) {
    cleanUp();
    *error = std::string("cannot run opencc (package opencc): ") + std::strerror(e);
    return false;
  }
  int status = 0;
  // A signal can interrupt the wait, so it is repeated; the output is complete only once the child
  // has ended.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    cleanUp();
    *error = "opencc -c s2t.json failed";
    return false;
  }
  out->clear();
  const int rfd = open(outPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (rfd >= 0) {
    char buffer[65536];
    ssize_t n;
    while ((n = read(rfd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
      if (n > 0) out->append(buffer, static_cast<size_t>(n));
    close(rfd);
  }
  cleanUp();
  if (rfd < 0) {
    *error = "opencc wrote no output";
    return false;
  }
  return true;
}

}  // namespace cjk_train
