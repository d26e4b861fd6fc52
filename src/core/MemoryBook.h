#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/MemoryChannels.h"
#include "core/MemoryCsv.h"

namespace zarrikon {

// Replaces the file at `path` with `bytes` whole or not at all: a fresh file
// of its own name beside it (so that two writers at once each write whole and
// the last rename wins), synced, given the old file's mode (or what the umask
// leaves of 0666), renamed over it, and the folder synced. A symbolic link is
// kept: the file it points to is replaced, or made where it points. The
// folder is made when missing. False, with one line in `error`, when any of
// it fails; the old file is then as it was.
bool replaceFile(const std::string& path, std::string_view bytes, std::string& error);

// Reads at most `limit` bytes of a file; nothing, with the reason, for a file
// that cannot be read or is longer. `missing` tells a file that is not there.
std::optional<std::string> readFileUpTo(const std::string& path, std::size_t limit,
                                        std::string& error, bool& missing);

// The memories file: $XDG_DATA_HOME/zarrikon/memories.csv, or
// ~/.local/share/zarrikon/memories.csv when XDG_DATA_HOME is unset, empty or
// not an absolute path (as the XDG base directory rules say).
std::string memoriesPath();

// The operator's memory channels and the file they live in, which is
// written only when a channel is stored, renamed, deleted, moved or imported.
// Whoever changes the list calls changed(); flush() then writes the file
// and tells the listeners. The two are apart because a change may be made
// under the model's lock (a network request), where nothing may block: the
// caller flushes once the lock is let go. One thread only: the event
// thread's. With an empty path the list lives for the run only.
class MemoryBook {
 public:
  explicit MemoryBook(std::string path) : path_(std::move(path)) {}

  const std::string& path() const { return path_; }

  // Reads the file. Malformed lines are named ("file:line: why", in the
  // returned summary) and kept to be written back as they stood. A file
  // that is missing gives an empty list; one that cannot be read, or is
  // too large, gives an empty list that is never written over the file
  // (the reason is returned, and every save refuses with it).
  std::string load();

  ChannelList& channels() { return channels_; }
  const ChannelList& channels() const { return channels_; }

  // The list was changed by the user: the file is due to be written.
  void changed() { due_ = true; }
  bool due() const { return due_; }
  // Writes the file if a change is due, then tells the listeners. False,
  // with the reason in `error`, when it could not be written (it stays due).
  bool flush(std::string& error);

  // The channels of a list in any of the three layouts, added at the end,
  // but for those identical (name, frequencies, mode, step) to one the list
  // holds already, so that importing a file again adds nothing. The read
  // tells what was skipped. Flush afterwards.
  struct Import {
    MemoryCsvRead read;
    std::size_t added = 0;
    std::size_t alreadyListed = 0;
  };
  Import importText(std::string_view text);
  // The whole list in the own layout.
  std::string exportText() const { return writeMemoryCsv(channels_); }

  // Told after each flush, on the event thread; a window that goes away
  // before the list takes its listener back.
  using Listener = std::function<void()>;
  using ListenerId = int;
  ListenerId addListener(Listener listener) {
    listeners_.emplace_back(nextListener_, std::move(listener));
    return nextListener_++;
  }
  void removeListener(ListenerId id) {
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
  }

 private:
  void tellListeners();

  std::string path_;
  ChannelList channels_;
  bool due_ = false;
  std::optional<std::string> unreadable_;
  std::vector<std::pair<ListenerId, Listener>> listeners_;
  ListenerId nextListener_ = 1;
};

}  // namespace zarrikon
