#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/MemoryChannels.h"

namespace zarrikon {

// Memory lists as CSV text: the program's own layout, which it writes and
// reads, and two it imports, gqrx's bookmarks.csv and hamlib's rigmem CSV.
//
// The own layout: this header line, then one channel a line,
//   name,receive_hz,transmit_hz,mode,step_hz
//   "Net, Sunday",14060000,14060000,CW,100
// fields separated by commas and quoted as RFC 4180 has it (a field holding a
// comma or a quote is written between quotes, a quote inside doubled); the
// frequencies in whole hertz, the mode CW or RTTY, the step one of the knob's
// (10, 100, 1000, 10000). A quoted field does not run over a line's end:
// names hold no line breaks. Lines ending CR LF read as LF.
//
// gqrx: "#" header lines, then "frequency; name; modulation; ..." with the
// frequency in hertz. hamlib rigmem: a header naming the columns (num,
// channel_desc, freq, mode, tx_freq, split, tuning_step, ...) in the separator
// rigmem was given, comma by default.
//
// Blank lines and "#" comments may stand above any layout's header; a row is
// named by its line in the file, counted from the file's first line.
//
// Only CW and RTTY come in: CW, CWR, and gqrx's CW-L and CW-U as CW; RTTY
// and RTTYR as RTTY. Every other mode (USB, FM, PKTLSB, ...) and every row
// outside the five bands is skipped and listed, never taken as something
// else. Empty rigmem channels (no frequency) are passed over and counted.
inline constexpr std::string_view memoryCsvHeader = "name,receive_hz,transmit_hz,mode,step_hz";

// What is read at most; a longer file is refused whole, with the reason.
inline constexpr std::size_t memoryCsvMaxBytes = 4U * 1024U * 1024U;
// Names longer than this, in bytes, are refused.
inline constexpr std::size_t memoryNameMaxBytes = 100;

// Whether a channel's name can be kept: valid UTF-8 without control
// characters, at most memoryNameMaxBytes; why not in `why`.
bool memoryNameFits(std::string_view name, std::string& why);

enum class MemoryCsvFormat { own, gqrx, rigmem };
std::string_view formatName(MemoryCsvFormat format);

struct MemoryCsvRead {
  // The whole text was refused (too long, or no layout this program
  // reads): nothing was read, and why.
  std::optional<std::string> refused;
  MemoryCsvFormat format = MemoryCsvFormat::own;
  ChannelList channels;
  // Rows skipped: the first ones with their line number (from 1) and why.
  struct Skipped {
    std::size_t line;
    std::string why;
  };
  std::vector<Skipped> skipped;
  std::size_t skippedCount = 0;  // all of them, listed or not
  std::size_t emptyChannels = 0;
  static constexpr std::size_t maxListed = 50;
};

// Reads a list in any of the three layouts, told apart by their first line.
MemoryCsvRead importMemoryCsv(std::string_view text);
// Reads the program's own file: the own layout only (the header may be
// missing). Lines that are not channels (blank, "#" comments, malformed
// rows) are kept in the list to be written back as they stood; the
// malformed ones are also listed as skipped. A header line is neither: the
// writer puts one first.
MemoryCsvRead readMemoryFile(std::string_view text);

// The own layout: the header, each channel, and the kept lines where they
// stood.
std::string writeMemoryCsv(const ChannelList& channels);

// One summary of what was skipped, for a message or a log: "source:line:
// why" lines, at most maxListed, then how many more; empty when nothing was.
std::string skippedSummary(const MemoryCsvRead& read, std::string_view source);

// One line's fields, RFC 4180 quoting with `separator`; nothing, with the
// reason in `why`, for a quote that is not closed or text after a closing
// quote.
std::optional<std::vector<std::string>> splitCsvLine(std::string_view line, char separator,
                                                     std::string& why);
// A field as the own layout writes it: quoted when it must be.
std::string csvField(std::string_view text);

}  // namespace zarrikon
