#pragma once

// The files downloads are saved in. A page chooses the moment and suggests
// the name, so a download's file is made only where nothing was before, and
// only that file is ever removed again.

#include <sys/types.h>

#include <string>
#include <utility>

#include "framework/Result.h"

namespace fw {

// How many numbered names are tried before a download is given up.
inline constexpr int kDownloadNameAttempts = 1000;
// The engine writes a download into a file of this suffix beside its
// destination and renames it over the destination at the end; it replaces
// such a file without asking, so a name is only taken when this one is free
// too.
inline constexpr char kEngineDownloadSuffix[] = ".wkdownload";

// A file made for one download: its path, and which file it is, so that a
// file put in its place later is told from it. The file is held open for as
// long as this is kept: a file that is removed while it is held keeps its
// identity, which no new file can then be given.
class DownloadFile {
 public:
  DownloadFile() = default;
  DownloadFile(std::string path, int fd, dev_t device, ino_t inode)
      : path_(std::move(path)), fd_(fd), device_(device), inode_(inode) {}
  ~DownloadFile();
  DownloadFile(DownloadFile&& other) noexcept;
  DownloadFile& operator=(DownloadFile&& other) noexcept;
  DownloadFile(const DownloadFile&) = delete;
  DownloadFile& operator=(const DownloadFile&) = delete;

  // Empty when no file was made.
  const std::string& Path() const { return path_; }
  dev_t Device() const { return device_; }
  ino_t Inode() const { return inode_; }
  // Stops holding the file once it is no longer to be removed; the path is
  // kept.
  void LetGo();

 private:
  friend bool RemoveDownloadFile(DownloadFile& file);
  std::string path_;
  int fd_ = -1;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

// Why no file could be made.
struct DownloadFileFailure {
  enum class Kind {
    NoFreeName,    // every numbered name was taken
    CannotCreate,  // the folder refused the file; `error` says why
  } kind;
  int error = 0;  // errno, for CannotCreate
};

// Makes a new, empty file in `folder` under `name` or, when that is taken,
// the first free of "name (1).ext", "name (2).ext", ... (NumberedName): a
// name is taken by anything there (a file, a folder, a link, even a dangling
// one) and by the engine's companion file of that name. The file is created
// exclusively and never through a link, so a file that appears between the
// choice and the creation is never opened.
Result<DownloadFile, DownloadFileFailure> CreateDownloadFile(const std::string& folder,
                                                             const std::string& name);

// Removes the file, but only while the path still names the very file that
// was made for the download; answers whether it did. Either way the file is
// let go of.
bool RemoveDownloadFile(DownloadFile& file);

}  // namespace fw
