/*
 * Keeps the memory channel list on disk. readFileUpTo reads it with a size cap, and replaceFile
 * writes a temporary file in the target's folder and renames it over the target. MemoryBook ties
 * these to its list: load resets the list and records a file it could not read in unreadable_,
 * which then blocks flush, so that file is not overwritten. flush writes only when due_ is set and
 * tells the listeners after writing, or at once when there is no path. importText adds the
 * channels of a CSV that the list lacks.
 */
#include "core/MemoryBook.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>
#include <tuple>
#include <utility>

namespace zarrikon {

namespace {

std::string errorText(int error) { return std::strerror(error); }

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // A name with no slash lies in "."; a name directly under the root gives "/" rather than an
  // empty string.
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a path names: a symbolic link's target, or where a dangling
// link points, so that the link itself stays.
std::string target(const std::string& path) {
  // Writing to the resolved target replaces the file the link names instead of turning the link
  // into a plain file. realpath fails on a dangling link, so readlink gives its raw target, joined
  // to the link's folder when relative.
  struct stat link {};
  if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    std::string resolved(real);
    std::free(real);
    return resolved;
  }
  std::string pointed(PATH_MAX, '\0');
  const ssize_t n = ::readlink(path.c_str(), pointed.data(), pointed.size());
  if (n <= 0) return path;
  // readlink does not terminate the text, so the buffer is cut to the n bytes it returned.
  pointed.resize(static_cast<std::size_t>(n));
  if (pointed.front() == '/') return pointed;
  return folderOf(path) + "/" + pointed;
}

// Each missing folder of `folder`, outermost first.
bool makeFolders(const std::string& folder) {
  struct stat info {};
  // An existing path that is not a folder fails; EEXIST is accepted for a folder made elsewhere
  // between the stat and the mkdir.
  if (::stat(folder.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
  const std::string parent = folderOf(folder);
  if (parent != folder && !makeFolders(parent)) return false;
  return ::mkdir(folder.c_str(), 0777) == 0 || errno == EEXIST;
}

// All of `bytes` to the descriptor, through interruptions and short
// writes; false, with errno from the failing write, when not all went.
bool writeAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done == bytes.size();
}

}  // namespace

bool replaceFile(const std::string& path, std::string_view bytes, std::string& error) {
  // The link is resolved first so the temporary file sits in the real file's folder, where the
  // rename can replace it.
  const std::string file = target(path);
  const std::string folder = folderOf(file);
  if (!makeFolders(folder)) {
    error = "cannot make " + folder + ": " + errorText(errno);
    return false;
  }
  // The file's mode is kept; a new one gets what the umask leaves of 0666.
  struct stat old {};
  mode_t mode = 0;
  if (::stat(file.c_str(), &old) == 0) {
    mode = old.st_mode & 07777;
  } else {
    // The umask can only be read by setting it, so it is set to 0 and put straight back.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  // A hidden name beside the target; mkstemp fills in the six X's and creates the file
  // exclusively.
  std::string fresh = folder + "/." + baseOf(file) + ".XXXXXX";
  const int fd = ::mkstemp(fresh.data());
  if (fd < 0) {
    error = "cannot write in " + folder + ": " + errorText(errno);
    return false;
  }
  const bool written = writeAll(fd, bytes);
  // errno is saved at once because fchmod, fsync and close may change it; the error reported is
  // the write's when the write failed, otherwise the one from fchmod or fsync.
  const int writeError = errno;
  // fsync comes before the rename so the data is on disk before the rename makes it the file.
  const bool whole = written && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
  const int syncError = errno;
  ::close(fd);
  if (!whole) {
    ::unlink(fresh.c_str());
    error = "cannot write " + fresh + ": " + errorText(written ? syncError : writeError);
    return false;
  }
  // The rename replaces the old file in one step, so a reader sees either the old list or the new
  // one whole.
  if (::rename(fresh.c_str(), file.c_str()) != 0) {
    const int renameError = errno;
    ::unlink(fresh.c_str());
    error = "cannot replace " + file + ": " + errorText(renameError);
    return false;
  }
  // The rename itself lasts once the folder is synced.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

std::optional<std::string> readFileUpTo(const std::string& path, std::size_t limit,
                                        std::string& error, bool& missing) {
  missing = false;
  // O_NONBLOCK keeps open from waiting on a FIFO; fstat then refuses anything that is not a
  // regular file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    missing = errno == ENOENT;
    error = "cannot read " + path + ": " + errorText(errno);
    return std::nullopt;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    error = "cannot read " + path + ": not a regular file";
    return std::nullopt;
  }
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = "cannot read " + path + ": " + errorText(errno);
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    // The cap is checked before appending, so an oversized file returns nothing at all; the
    // message rounds the limit down to whole MiB.
    if (text.size() + static_cast<std::size_t>(n) > limit) {
      ::close(fd);
      error = path + " is larger than " + std::to_string(limit / (1024 * 1024)) +
              " MiB, which no memory list needs; nothing was read";
      return std::nullopt;
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

std::string memoriesPath() {
  const char* data = std::getenv("XDG_DATA_HOME");
  std::string base;
  // XDG_DATA_HOME counts only when it is absolute; otherwise HOME/.local/share is used, which is
  // "/.local/share" when HOME is unset.
  if (data != nullptr && data[0] == '/') {
    base = data;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home != nullptr ? home : "") + "/.local/share";
  }
  return base + "/zarrikon/memories.csv";
}

std::string MemoryBook::load() {
  if (path_.empty()) return {};
  // Cleared before reading so a failed or missing file leaves an empty list; a missing file is no
  // error and returns an empty message.
  channels_ = ChannelList();
  unreadable_.reset();
  due_ = false;
  std::string error;
  bool missing = false;
  const auto text = readFileUpTo(path_, memoryCsvMaxBytes, error, missing);
  if (!text) {
    if (missing) return {};
    unreadable_ = error;
    return error + "\n";
  }
  MemoryCsvRead read = readMemoryFile(*text);
  channels_ = std::move(read.channels);
  return skippedSummary(read, path_);
}

bool MemoryBook::flush(std::string& error) {
  // Nothing is written unless due; without a path the change is only announced to the listeners.
  if (!due_) return true;
  if (path_.empty()) {
    due_ = false;
    tellListeners();
    return true;
  }
  if (unreadable_) {
    error = "memories not saved: " + *unreadable_ + ", and saving would lose it";
    return false;
  }
  const std::string text = writeMemoryCsv(channels_);
  // A file the next start would refuse as too large is as good as lost.
  if (text.size() > memoryCsvMaxBytes) {
    error = "memories not saved: the list would pass " +
            std::to_string(memoryCsvMaxBytes / (1024U * 1024U)) +
            " MiB, more than the program reads back; delete some channels";
    return false;
  }
  if (!replaceFile(path_, text, error)) return false;
  due_ = false;
  tellListeners();
  return true;
}

void MemoryBook::tellListeners() {
  // On a copy: a listener may take itself back.
  const auto listeners = listeners_;
  for (const auto& entry : listeners) entry.second();
}

MemoryBook::Import MemoryBook::importText(std::string_view text) {
  Import import{importMemoryCsv(text)};
  // Looked up in a set: a long list imported into a long list stays quick.
  using Key = std::tuple<std::string, std::int64_t, std::int64_t, int, int>;
  const auto keyOf = [](const MemoryChannel& c) {
    return Key{c.name, c.receiveHz, c.transmitHz, static_cast<int>(c.mode), c.tuningStepHz};
  };
  std::set<Key> listed;
  for (const ChannelList::Entry& entry : channels_.entries()) listed.insert(keyOf(entry.channel));
  for (const ChannelList::Entry& entry : import.read.channels.entries()) {
    // A channel that matches on name, both frequencies, mode and step counts as already listed;
    // repeats within the imported text are caught too, since each added key goes into the set.
    if (!listed.insert(keyOf(entry.channel)).second) {
      ++import.alreadyListed;
      continue;
    }
    channels_.storeNew(entry.channel);
    ++import.added;
  }
  // changed() is called only when something was added, so an import that adds nothing leaves the
  // book as it was.
  if (import.added > 0) changed();
  return import;
}

}  // namespace zarrikon
