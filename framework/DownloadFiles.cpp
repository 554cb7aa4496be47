#include "framework/DownloadFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "framework/DownloadNames.h"

namespace fw {
namespace {

// Whether anything at all is at the path, a dangling link included, or why
// the folder cannot be looked into.
Result<bool, int> Taken(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0) return true;
  if (errno == ENOENT) return false;
  return Fail(errno);
}

DownloadFileFailure CannotCreate(int error) {
  return DownloadFileFailure{DownloadFileFailure::Kind::CannotCreate, error};
}

std::string InFolder(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

}  // namespace

Result<DownloadFile, DownloadFileFailure> CreateDownloadFile(const std::string& folder,
                                                             const std::string& name) {
  for (int attempt = 0; attempt < kDownloadNameAttempts; ++attempt) {
    const std::string path = InFolder(folder, NumberedName(name, attempt));
    const Result<bool, int> companion = Taken(path + kEngineDownloadSuffix);
    if (!companion) return Fail(CannotCreate(companion.Error()));
    if (*companion) continue;
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return Fail(CannotCreate(errno));
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
      // A file that cannot be told apart later could never be removed
      // safely; it is empty and was made a moment ago.
      const int error = errno;
      ::unlink(path.c_str());
      ::close(fd);
      return Fail(CannotCreate(error));
    }
    return DownloadFile(path, fd, info.st_dev, info.st_ino);
  }
  return Fail(DownloadFileFailure{DownloadFileFailure::Kind::NoFreeName});
}

DownloadFile::~DownloadFile() {
  if (fd_ >= 0) ::close(fd_);
}

DownloadFile::DownloadFile(DownloadFile&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)),
      device_(other.device_),
      inode_(other.inode_) {}

DownloadFile& DownloadFile::operator=(DownloadFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
    device_ = other.device_;
    inode_ = other.inode_;
  }
  return *this;
}

void DownloadFile::LetGo() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool RemoveDownloadFile(DownloadFile& file) {
  if (file.path_.empty() || file.fd_ < 0) return false;
  // Still held open, the file cannot have given its identity to another.
  struct stat info {};
  const bool own = ::lstat(file.path_.c_str(), &info) == 0 && info.st_dev == file.device_ &&
                   info.st_ino == file.inode_;
  const bool removed = own && ::unlink(file.path_.c_str()) == 0;
  file.LetGo();
  return removed;
}

}  // namespace fw
