/*
 * Reads and writes memory lists as text. importMemoryCsv finds the first line that is neither
 * blank nor a "#" note and picks a reader from it: the program's own header, a rigmem "num" header
 * with its separator, or gqrx bookmarks when comments came first. readMemoryFile always uses the
 * own reader and also keeps the lines it cannot read. Each reader walks Lines and builds a
 * MemoryChannel through hertzOf and modeOf, then passes it through checked. The result is either
 * stored into the read's ChannelList or recorded by Reader with its line number and reason.
 * writeMemoryCsv writes the header, then each entry's kept lines followed by its row, then the end
 * lines, quoting names through csvField in the form splitCsvLine reads back.
 */
#include "core/MemoryCsv.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <utility>

namespace zarrikon {

namespace {

// Only space and tab count as blank; a CR at line end is removed by Lines instead.
bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// This is an ASCII case-insensitive comparison, and a length mismatch fails at once. The cast to
// unsigned char keeps tolower's argument in its allowed range.
bool sameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// Splits text into lines, each without its line feed; a CR before the line
// feed stays in `raw` and is dropped from `text`.
class Lines {
 public:
  explicit Lines(std::string_view text) : rest_(text) {}
  // A last line without a line feed is still returned. A text ending in "\n" yields no empty final
  // line, because rest_ is then empty. For example, "a\r\nb" gives raw "a\r" with text "a", then
  // "b". number_ counts from 1.
  bool next(std::string_view& raw, std::string_view& text) {
    if (rest_.empty()) return false;
    const std::size_t end = rest_.find('\n');
    raw = rest_.substr(0, end);
    rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
    text = raw;
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    ++number_;
    return true;
  }
  std::size_t number() const { return number_; }

 private:
  std::string_view rest_;
  std::size_t number_ = 0;
};

// A frequency field: whole hertz, digits only (a point and zeros after it
// are taken, as some tools write "%.1f"); no sign, exponent, NaN or infinity.
std::optional<std::int64_t> hertzOf(std::string_view field, std::string& why) {
  const std::string_view text = trimmed(field);
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  // At most 11 digits are accepted, so the value stays far inside int64. For example,
  // "14060000.00" is accepted as 14060000, as is "14060000." (all_of over nothing is true); "-5"
  // has no leading digit and is refused.
  bool fine = digits > 0 && digits <= 11;
  if (fine && digits < text.size()) {
    fine =
        text[digits] == '.' && std::all_of(text.begin() + static_cast<std::ptrdiff_t>(digits) + 1,
                                           text.end(), [](char c) { return c == '0'; });
  }
  if (!fine) {
    // The quoted field is cut to 40 bytes so that one long field cannot swamp the message.
    why = "\"" + std::string(text.substr(0, 40)) + "\" is not a frequency in whole hertz";
    return std::nullopt;
  }
  std::int64_t hz = 0;
  for (std::size_t i = 0; i < digits; ++i) hz = hz * 10 + (text[i] - '0');
  return hz;
}

std::optional<TuningCore::Mode> modeOf(std::string_view name) {
  const std::string_view text = trimmed(name);
  // Case is ignored, and the reverse and sideband CW names fold into CW, and RTTYR into RTTY.
  for (const std::string_view cw : {"CW", "CWR", "CW-L", "CW-U"}) {
    if (sameLetters(text, cw)) return TuningCore::Mode::cw;
  }
  for (const std::string_view rtty : {"RTTY", "RTTYR"}) {
    if (sameLetters(text, rtty)) return TuningCore::Mode::rtty;
  }
  return std::nullopt;
}

std::string modeRefusal(std::string_view name) {
  const std::string_view text = trimmed(name);
  if (text.empty()) return "no mode";
  return "mode " + std::string(text.substr(0, 40)) + " is not one this radio has (CW, RTTY)";
}

}  // namespace

bool memoryNameFits(std::string_view name, std::string& why) {
  // Bytes are counted, not characters, and this check comes before decoding.
  if (name.size() > memoryNameMaxBytes) {
    why = "a name longer than " + std::to_string(memoryNameMaxBytes) + " bytes";
    return false;
  }
  std::size_t i = 0;
  while (i < name.size()) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == 0x7f) {
      why = "a control character in the name";
      return false;
    }
    std::size_t length = 1;
    std::uint32_t lowest = 0;
    // The lead byte sets the sequence length and the least code point that length may carry;
    // lengths below that are refused as overlong. Bytes 0x80–0xc1 and 0xf5 and above can never
    // lead a sequence, so they get length 0 and are refused.
    if (c >= 0x80) {
      if (c >= 0xc2 && c <= 0xdf) {
        length = 2;
        lowest = 0x80;
      } else if (c >= 0xe0 && c <= 0xef) {
        length = 3;
        lowest = 0x800;
      } else if (c >= 0xf0 && c <= 0xf4) {
        length = 4;
        lowest = 0x10000;
      } else {
        length = 0;
      }
      // The mask keeps the lead's payload bits: 0x1f for 2 bytes, 0x0f for 3, 0x07 for 4. For
      // example, E2 82 AC decodes to 0x20ac, at least 0x800, and is accepted; E0 80 80 decodes to
      // 0 and is refused.
      std::uint32_t code = length == 0 ? 0 : c & (0x7fU >> length);
      for (std::size_t k = 1; length != 0 && k < length; ++k) {
        if (i + k >= name.size() || (static_cast<unsigned char>(name[i + k]) & 0xc0) != 0x80) {
          length = 0;
          break;
        }
        code = (code << 6) | (static_cast<unsigned char>(name[i + k]) & 0x3fU);
      }
      // UTF-16 surrogate code points and anything above 0x10ffff (for example F4 90 80 80) are
      // refused too.
      if (length == 0 || code < lowest || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) {
        why = "the name is not UTF-8 text";
        return false;
      }
    }
    i += length;
  }
  return true;
}

namespace {

// What every layout's row must pass: a name that fits, and a channel the
// radio can recall. `named`: the reason names the channel (the imports'
// reasons name it already).
std::optional<MemoryChannel> checked(MemoryChannel channel, std::string& why, bool named = false) {
  if (!memoryNameFits(channel.name, why)) return std::nullopt;
  // With named set, recallRefusal puts the channel's name before the reason; without it,
  // channelProblem gives the bare reason.
  if (auto refusal = named ? recallRefusal(channel) : channelProblem(channel)) {
    why = std::move(*refusal);
    return std::nullopt;
  }
  return channel;
}

class Reader {
 public:
  explicit Reader(MemoryCsvRead& read) : read_(read) {}
  void skip(std::size_t line, std::string why) {
    // Every skip is counted, but only the first maxListed are kept with their reason;
    // skippedSummary reports the rest as a number.
    ++read_.skippedCount;
    if (read_.skipped.size() < MemoryCsvRead::maxListed) {
      read_.skipped.push_back({line, std::move(why)});
    }
  }

 private:
  MemoryCsvRead& read_;
};

std::optional<MemoryChannel> ownRow(std::string_view text, std::string& why) {
  auto fields = splitCsvLine(text, ',', why);
  if (!fields) return std::nullopt;
  // Exactly five comma-separated fields; a trailing comma gives a sixth, empty field and the row
  // is refused.
  if (fields->size() != 5) {
    why = std::to_string(fields->size()) + " fields where the layout has 5 (" +
          std::string(memoryCsvHeader) + ")";
    return std::nullopt;
  }
  MemoryChannel channel;
  channel.name = std::move((*fields)[0]);
  const auto receive = hertzOf((*fields)[1], why);
  if (!receive) return std::nullopt;
  const auto transmit = hertzOf((*fields)[2], why);
  if (!transmit) return std::nullopt;
  const auto mode = modeOf((*fields)[3]);
  // The own layout takes only the names CW and RTTY, in any case, and not the other aliases that
  // modeOf accepts.
  if (!mode || (!sameLetters(trimmed((*fields)[3]), modeNameCw) &&
                !sameLetters(trimmed((*fields)[3]), modeNameRtty))) {
    why = modeRefusal((*fields)[3]);
    return std::nullopt;
  }
  const auto step = hertzOf((*fields)[4], why);
  if (!step) return std::nullopt;
  channel.receiveHz = *receive;
  channel.transmitHz = *transmit;
  channel.mode = *mode;
  // The step is capped at 1000000 before the int cast so that an 11-digit value cannot overflow.
  // channelProblem then refuses the capped value, since it is not a knob step.
  channel.tuningStepHz = static_cast<int>(std::min<std::int64_t>(*step, 1000000));
  return checked(std::move(channel), why, true);
}

bool isOwnHeader(std::string_view text) { return sameLetters(trimmed(text), memoryCsvHeader); }

// Blank lines and "#" comments, which may stand above any layout's header.
bool isNote(std::string_view text) {
  const std::string_view body = trimmed(text);
  return body.empty() || body.front() == '#';
}

void readOwn(std::string_view text, MemoryCsvRead& read, bool keepOthers) {
  Reader reader(read);
  Lines lines(text);
  std::string_view raw;
  std::string_view line;
  while (lines.next(raw, line)) {
    // The header is never a row nor kept, wherever it stands: the writer
    // puts it first, once (a second one in a file is dropped, not warned
    // about at every start).
    if (isOwnHeader(line)) continue;
    // A note here needs '#' in the first column; an indented "#" line goes to ownRow instead.
    if (trimmed(line).empty() || line.front() == '#') {
      if (keepOthers) read.channels.keepLine(std::string(raw));
      continue;
    }
    std::string why;
    if (auto channel = ownRow(line, why)) {
      read.channels.storeNew(std::move(*channel));
      continue;
    }
    // With keepOthers, a refused row is kept raw, CR included, and written back as it stood
    // besides being reported.
    reader.skip(lines.number(), std::move(why));
    if (keepOthers) read.channels.keepLine(std::string(raw));
  }
  read.channels.finishReading();
}

void readGqrx(std::string_view text, MemoryCsvRead& read) {
  Reader reader(read);
  Lines lines(text);
  std::string_view raw;
  std::string_view line;
  // The tags come first, under their own "#" header; the bookmarks follow
  // the header that names the frequency column.
  bool bookmarks = false;
  while (lines.next(raw, line)) {
    const std::string_view body = trimmed(line);
    if (body.empty()) continue;
    if (body.front() == '#') {
      // Each "#" line resets the section: only a header containing "requency" ("Frequency" or
      // "frequency") opens the bookmarks, and rows under any other "#" line are ignored.
      bookmarks = body.find("requency") != std::string_view::npos;
      continue;
    }
    if (!bookmarks) continue;
    std::vector<std::string_view> fields;
    std::string_view rest = line;
    for (;;) {
      const std::size_t end = rest.find(';');
      fields.push_back(trimmed(rest.substr(0, end)));
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
    // Fields are split on ';' and trimmed; the first three are frequency, name and modulation, and
    // any beyond them are ignored.
    if (fields.size() < 3) {
      reader.skip(lines.number(), std::to_string(fields.size()) +
                                      " fields where gqrx writes frequency; name; modulation");
      continue;
    }
    std::string why;
    const auto hz = hertzOf(fields[0], why);
    const auto mode = modeOf(fields[2]);
    // When the frequency is bad, hertzOf's reason stands; only a good frequency with an unknown
    // mode gets the mode reason.
    if (hz && !mode) why = modeRefusal(fields[2]);
    std::optional<MemoryChannel> channel;
    if (hz && mode) {
      channel =
          checked({std::string(fields[1]), *hz, *hz, *mode, TuningCore::defaultTuningStepHz}, why);
    }
    if (!channel) {
      reader.skip(lines.number(), "\"" + std::string(fields[1].substr(0, 40)) + "\": " + why);
      continue;
    }
    read.channels.storeNew(std::move(*channel));
  }
  read.channels.finishReading();
}

void readRigmem(std::string_view text, char separator, MemoryCsvRead& read) {
  Reader reader(read);
  Lines lines(text);
  std::string_view raw;
  std::string_view line;
  // The header, below whatever blank lines or comments stand above it: the
  // rows keep their line numbers in the file.
  while (lines.next(raw, line) && isNote(line)) {
  }
  std::string why;
  const auto header = splitCsvLine(line, separator, why);
  // Header names are trimmed and matched case-insensitively, and the first match wins. A header
  // that failed to split finds no column, so the freq/mode check below refuses the file.
  const auto column = [&header](std::string_view name) -> std::optional<std::size_t> {
    for (std::size_t i = 0; header && i < header->size(); ++i) {
      if (sameLetters(trimmed((*header)[i]), name)) return i;
    }
    return std::nullopt;
  };
  const auto freq = column("freq");
  const auto mode = column("mode");
  const auto desc = column("channel_desc");
  const auto txFreq = column("tx_freq");
  const auto txMode = column("tx_mode");
  const auto split = column("split");
  const auto step = column("tuning_step");
  const auto num = column("num");
  if (!freq || !mode) {
    read.refused = "a rigmem header without the freq and mode columns";
    return;
  }
  while (lines.next(raw, line)) {
    if (trimmed(line).empty()) continue;
    // why is shared across rows; splitCsvLine sets it only when it fails.
    const auto fields = splitCsvLine(line, separator, why);
    if (!fields) {
      reader.skip(lines.number(), why);
      continue;
    }
    const auto field = [&fields](std::optional<std::size_t> at) -> std::string_view {
      // A missing column, or a row too short to reach it, reads as an empty field.
      return at && *at < fields->size() ? std::string_view((*fields)[*at]) : std::string_view();
    };
    const std::string label = "channel " + std::string(trimmed(field(num)).substr(0, 20)) +
                              (field(desc).empty() ? "" : " \"" + std::string(field(desc)) + "\"");
    const auto hz = hertzOf(field(freq), why);
    // A row with freq "0" and no mode counts as an empty slot rather than a skip. An empty freq
    // fails hertzOf and is reported as a skip instead.
    if (hz && *hz == 0 && trimmed(field(mode)).empty()) {
      ++read.emptyChannels;
      continue;
    }
    const auto rowMode = modeOf(field(mode));
    if (hz && !rowMode) why = modeRefusal(field(mode));
    std::int64_t transmitHz = hz.value_or(0);
    bool transmitFine = true;
    const bool splitOn = sameLetters(trimmed(field(split)), "on");
    // tx_freq is read only when split is "on". When tx_mode is given it must match the row's mode.
    // For example, freq 14070000 with split on and tx_freq 14071000 transmits on 14071000, but
    // tx_mode RTTY beside mode CW is refused.
    if (hz && rowMode && splitOn) {
      const auto transmit = hertzOf(field(txFreq), why);
      const auto transmitMode = modeOf(field(txMode));
      transmitFine = transmit.has_value();
      if (transmit) transmitHz = *transmit;
      if (transmitFine && !trimmed(field(txMode)).empty() && transmitMode != rowMode) {
        why = "transmit " + modeRefusal(field(txMode)) + " or not the receive mode";
        transmitFine = false;
      }
    }
    // A step that is missing, unreadable or not a knob step falls back to the default without a
    // skip.
    int stepHz = TuningCore::defaultTuningStepHz;
    std::string stepWhy;
    if (const auto s = hertzOf(field(step), stepWhy)) {
      const auto& steps = TuningCore::tuningStepsHz;
      if (std::find(steps.begin(), steps.end(), *s) != steps.end()) stepHz = static_cast<int>(*s);
    }
    std::optional<MemoryChannel> channel;
    if (hz && rowMode && transmitFine) {
      channel = checked({std::string(field(desc)), *hz, transmitHz, *rowMode, stepHz}, why);
    }
    if (!channel) {
      reader.skip(lines.number(), label + ": " + why);
      continue;
    }
    read.channels.storeNew(std::move(*channel));
  }
  read.channels.finishReading();
}

// A first line of rigmem's: "num" and the separator it was written with.
std::optional<char> rigmemSeparator(std::string_view first) {
  const std::string_view body = trimmed(first);
  // For example, "num;freq;mode" gives ';'. "number,..." is refused because its fourth character
  // is a letter.
  if (body.size() < 4 || !sameLetters(body.substr(0, 3), "num")) return std::nullopt;
  const char separator = body[3];
  if (std::isalnum(static_cast<unsigned char>(separator)) != 0 || separator == '"') {
    return std::nullopt;
  }
  // This search is case-sensitive, unlike the "num" test above.
  if (body.find("freq") == std::string_view::npos) return std::nullopt;
  return separator;
}

std::optional<std::string> tooLong(std::string_view text) {
  if (text.size() <= memoryCsvMaxBytes) return std::nullopt;
  // The MiB figure in the message comes from integer division of the limit.
  return "the file is larger than " + std::to_string(memoryCsvMaxBytes / (1024 * 1024)) +
         " MiB, which no memory list needs; nothing was read";
}

std::string_view withoutByteOrderMark(std::string_view text) {
  // Only one leading UTF-8 byte order mark is removed.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  return text;
}

}  // namespace

// own, and any value not listed, fall through to the program's own name.
std::string_view formatName(MemoryCsvFormat format) {
  switch (format) {
    case MemoryCsvFormat::gqrx:
      return "gqrx bookmarks";
    case MemoryCsvFormat::rigmem:
      return "hamlib rigmem CSV";
    case MemoryCsvFormat::own:
      break;
  }
  return "ZARRIKON memories CSV";
}

// A field is quoted only when its first character is '"'; inside it, '""' is one quote, and only a
// separator or the line's end may follow the closing quote. Unquoted fields are not trimmed. For
// example, "a," gives ["a",""], and an empty line gives one empty field.
std::optional<std::vector<std::string>> splitCsvLine(std::string_view line, char separator,
                                                     std::string& why) {
  std::vector<std::string> fields;
  std::size_t i = 0;
  for (;;) {
    std::string field;
    if (i < line.size() && line[i] == '"') {
      ++i;
      for (;;) {
        if (i >= line.size()) {
          why = "a quote that is not closed";
          return std::nullopt;
        }
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += line[i++];
      }
      if (i < line.size() && line[i] != separator) {
        why = "text after a closing quote";
        return std::nullopt;
      }
    } else {
      const std::size_t end = line.find(separator, i);
      const std::size_t stop = end == std::string_view::npos ? line.size() : end;
      field.assign(line.substr(i, stop - i));
      i = stop;
    }
    fields.push_back(std::move(field));
    if (i >= line.size()) break;
    ++i;  // the separator
  }
  return fields;
}

std::string csvField(std::string_view text) {
  // A name starting with '#' is quoted too: unquoted, its line would read as
  // a comment and the channel would be lost.
  const bool quote =
      text.find_first_of(",\"\r\n") != std::string_view::npos ||
      (!text.empty() && (isBlank(text.front()) || isBlank(text.back()) || text.front() == '#'));
  if (!quote) return std::string(text);
  std::string field = "\"";
  for (const char c : text) {
    if (c == '"') field += '"';
    field += c;
  }
  field += '"';
  return field;
}

MemoryCsvRead importMemoryCsv(std::string_view text) {
  MemoryCsvRead read;
  // The size is checked before the mark is stripped, and an oversized text leaves format unset and
  // no channels.
  if ((read.refused = tooLong(text))) return read;
  text = withoutByteOrderMark(text);
  // The layout is told by its header, the first line that is not blank nor
  // a comment; gqrx's header is its comments.
  Lines lines(text);
  std::string_view raw;
  std::string_view first;
  bool comments = false;
  while (lines.next(raw, first) && isNote(first)) {
    // comments becomes true only when some note line was an actual "#" comment, not merely blank.
    comments = comments || !trimmed(first).empty();
  }
  // The own header is tried first, then rigmem, then gqrx. Each reader scans the whole text again,
  // so its line numbers count from the start of the file.
  if (isOwnHeader(first)) {
    read.format = MemoryCsvFormat::own;
    // An import keeps no foreign lines; only channels are taken.
    readOwn(text, read, false);
  } else if (const auto separator = rigmemSeparator(first)) {
    read.format = MemoryCsvFormat::rigmem;
    readRigmem(text, *separator, read);
  } else if (comments) {
    read.format = MemoryCsvFormat::gqrx;
    readGqrx(text, read);
  } else {
    // An empty text, or one of blank lines only, reaches this branch as well.
    read.refused = "not a memory list this program reads: its first line is neither \"" +
                   std::string(memoryCsvHeader) +
                   "\", a gqrx \"#\" header nor a rigmem \"num,...\" header";
  }
  return read;
}

MemoryCsvRead readMemoryFile(std::string_view text) {
  MemoryCsvRead read;
  if ((read.refused = tooLong(text))) return read;
  // The mark is not kept: the file is written back without one.
  readOwn(withoutByteOrderMark(text), read, true);
  return read;
}

std::string writeMemoryCsv(const ChannelList& channels) {
  // The header is written once, as the first line, whatever the list holds.
  std::string text(memoryCsvHeader);
  text += '\n';
  const auto keep = [&text](const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
      text += line;
      text += '\n';
    }
  };
  for (const ChannelList::Entry& entry : channels.entries()) {
    keep(entry.keptBefore);
    const MemoryChannel& c = entry.channel;
    // Frequencies and step are written as plain integers in hertz, the mode by its name, and each
    // line ends with LF alone.
    text += csvField(c.name) + ',' + std::to_string(c.receiveHz) + ',' +
            std::to_string(c.transmitHz) + ',' + std::string(modeName(c.mode)) + ',' +
            std::to_string(c.tuningStepHz) + '\n';
  }
  // Kept lines are written as they were read, so any CR they carried stays before the LF.
  keep(channels.keptAtEnd());
  return text;
}

std::string skippedSummary(const MemoryCsvRead& read, std::string_view source) {
  std::string text;
  // Each listed skip becomes one "source:line: why" line.
  for (const MemoryCsvRead::Skipped& skipped : read.skipped) {
    text += std::string(source) + ":" + std::to_string(skipped.line) + ": " + skipped.why + "\n";
  }
  if (read.skippedCount > read.skipped.size()) {
    text +=
        "and " + std::to_string(read.skippedCount - read.skipped.size()) + " more rows skipped\n";
  }
  return text;
}

}  // namespace zarrikon
