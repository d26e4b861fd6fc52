// The memory list readers on any bytes.
//
// Every channel read, in any layout, is one the radio can recall; the own
// file loses nothing (written back and read again, it gives the same
// channels and the same kept lines, and writing that again gives the same
// text); an import exported and imported again gives the same channels.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzInput.h"
#include "core/MemoryCsv.h"

namespace {

using namespace zarrikon;
using fuzz::check;

void checkChannels(const MemoryCsvRead& read) {
  for (const ChannelList::Entry& entry : read.channels.entries()) {
    check(!recallRefusal(entry.channel).has_value(), "a channel read cannot be recalled",
          entry.channel.name);
  }
  check(read.skipped.size() <= MemoryCsvRead::maxListed, "more skipped rows listed than the cap");
  check(read.skipped.size() <= read.skippedCount, "listed more than counted");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const MemoryCsvRead file = readMemoryFile(text);
  checkChannels(file);
  if (!file.refused) {
    const std::string written = writeMemoryCsv(file.channels);
    const MemoryCsvRead again = readMemoryFile(written);
    check(!again.refused.has_value() || written.size() > memoryCsvMaxBytes,
          "the own file written back is refused");
    if (!again.refused) {
      check(again.channels == file.channels, "the own file read back differs", written);
      check(writeMemoryCsv(again.channels) == written, "the own file written twice differs",
            written);
    }
  }

  const MemoryCsvRead imported = importMemoryCsv(text);
  checkChannels(imported);
  if (!imported.refused) {
    const std::string exported = writeMemoryCsv(imported.channels);
    const MemoryCsvRead back = importMemoryCsv(exported);
    check(!back.refused.has_value() || exported.size() > memoryCsvMaxBytes, "an export is refused");
    if (!back.refused) {
      check(back.skippedCount == 0, "an export has rows its import skips", exported);
      check(back.channels.entries() == imported.channels.entries(),
            "an export reads back other channels", exported);
    }
  }
  return 0;
}
