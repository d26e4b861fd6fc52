/*
 * Keeps the tuning session in a settings file across runs. read() checks the file as a whole (a
 * regular file, not too large, UTF-8 without NUL bytes, every line a setting, a version), then
 * takes each value on its own into members: version 1 through QSettings, version 2 from its own
 * section layout. restore() then pushes what was accepted into the tuning core in a fixed order,
 * and write() builds the file from the core's state under its lock and replaces it whole. A file
 * that cannot be used is moved aside, and a file with refused values is copied aside first; when
 * either fails, or a newer version wrote the file, keepFile_ makes write() leave it alone.
 */
#include "panel/SessionMemory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

#include "core/FrequencyText.h"
#include "core/MemoryBook.h"
#include "core/RadioState.h"

namespace zarrikon {

namespace {

// A value as a message quotes it: whole when short, else its start and its
// length, so that a line of a hundred kilobytes never reaches stderr whole.
QString quotedPiece(const QString& value) {
  // Example: a value of 100 characters is quoted as its first 40 characters, then "..." and "(100
  // characters)".
  constexpr qsizetype shown = 40;
  if (value.size() <= shown) return QLatin1Char('"') + value + QLatin1Char('"');
  return QStringLiteral("\"%1...\" (%2 characters)").arg(value.left(shown)).arg(value.size());
}

// The bands by their metres, from the band plan.
constexpr std::array<int, bandTable.size()> bands = [] {
  // Built at compile time in band-table order; every loop over bands here, in reading, restoring
  // and writing, follows this order.
  std::array<int, bandTable.size()> metres{};
  for (std::size_t i = 0; i < metres.size(); ++i) metres[i] = bandTable[i].band;
  return metres;
}();

// Band 20 gives "calibration/20m"; the same key names a calibration at the top level of version 1
// and inside a port section of version 2.
QString calibrationKey(int band) { return QStringLiteral("calibration/%1m").arg(band); }
// A band stack's slot: "stack/20m/1", 1 the newest.
QString stackKey(int band, int place) {
  return QStringLiteral("stack/%1m/%2").arg(band).arg(place);
}
// The trailing space is part of the prefix, so "[port X]" names port X; a bare "[port ]" fails the
// length test in read() and is refused as an unknown section.
const QString portPrefix = QStringLiteral("port ");

// All of `bytes` to the descriptor, through interruptions and short
// writes; false, with errno from the failing write, when not all went.
bool writeAll(int fd, const QByteArray& bytes) {
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
    // A write interrupted by a signal before writing anything is simply tried again.
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes also ends the loop, so it cannot spin; the size comparison below then
    // reports the shortfall.
    if (n <= 0) break;
    done += n;
  }
  return done == bytes.size();
}

bool knownBand(int band) { return bandPlace(band).has_value(); }

// A frequency the commit of that side takes: one number, in range, whole
// hertz. The field may hold anything the operator typed; only this comes
// back.
std::optional<std::string> frequencyIn(const QString& text, double lowestKHz) {
  // The text itself is returned, not a number printed again, so the value restored or written is
  // exactly what the field held.
  const std::string value = text.toStdString();
  const auto kHz = strictNumber(value);
  // Receive passes the core's receive floor as lowestKHz and transmit passes 0.0; both share the
  // core's upper limit.
  if (!kHz || *kHz < lowestKHz || *kHz > TuningCore::highestKHz || !resolvesToWholeHertz(*kHz)) {
    return std::nullopt;
  }
  return value;
}

// A band stack's slot as the file holds it: the receive and the transmit
// frequency in kHz, the mode and the tuning step in Hz, "14060.5 14061 cw 100".
QString slotText(const BandStackSlot& slot) {
  // plainText writes each frequency so that slotIn can read it back through frequencyIn and
  // strictNumber.
  return QStringLiteral("%1 %2 %3 %4")
      .arg(QString::fromStdString(plainText(slot.receiveKHz)),
           QString::fromStdString(plainText(slot.transmitKHz)), QString::fromStdString(slot.mode))
      .arg(slot.tuningStepHz);
}

std::optional<BandStackSlot> slotIn(const QString& text) {
  // Runs of spaces are skipped, so "14060  14061 cw 100" still gives exactly the four words
  // needed.
  const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (words.size() != 4) return std::nullopt;
  const auto receive = frequencyIn(words[0], TuningCore::receiveLowestKHz);
  const auto transmit = frequencyIn(words[1], 0.0);
  bool ok = false;
  // The step must be a whole int; "100.5" or "abc" leaves ok false and refuses the slot.
  const int hz = words[3].toInt(&ok);
  if (!receive || !transmit || !ok) return std::nullopt;
  // strictNumber cannot fail here: frequencyIn already accepted the same text through it.
  BandStackSlot slot{*strictNumber(*receive), *strictNumber(*transmit), words[2].toStdString(), hz};
  // BandStacks has the last word on the mode, the step and anything else a slot must satisfy.
  if (!BandStacks::usable(slot)) return std::nullopt;
  return slot;
}

// A scale as the file holds it: the shortest decimal that reads back as the
// same double, or a hexadecimal float ("0x1.5p+6").
std::optional<double> scaleIn(const QString& text) {
  const std::string value = text.trimmed().toStdString();
  const char* first = value.data();
  const char* last = value.data() + value.size();
  auto format = std::chars_format::general;
  // from_chars in hex format does not accept a "0x" prefix, so it is stepped over by hand; "0x"
  // alone is only two characters and is read as general, which fails.
  if (value.size() > 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X')) {
    first += 2;
    format = std::chars_format::hex;
  }
  double scale = 0.0;
  const auto [end, error] = std::from_chars(first, last, scale, format);
  // Refuses an empty value, trailing text after the number, and "inf" or "nan", which from_chars
  // would otherwise accept.
  if (error != std::errc() || end != last || first == last || !std::isfinite(scale)) {
    return std::nullopt;
  }
  return scale;
}

QString scaleText(double scale) {
  char text[64];
  // Without a format, to_chars gives the shortest text that reads back as the same double, which
  // is what scaleIn expects.
  const auto result = std::to_chars(std::begin(text), std::end(text), scale);
  return QString::fromLatin1(text, static_cast<int>(result.ptr - text));
}

// The file as lines: sections and their "key=value" entries, in order.
// Comments (# or ;) and blank lines are skipped. Nothing, with the line, when
// a line is none of these.
struct Layout {
  // Each section is its name with its entries in file order; the first has an empty name and holds
  // the keys before any header.
  std::vector<std::pair<QString, std::vector<std::pair<QString, QString>>>> sections;
};

std::optional<int> layoutOf(const QString& text, Layout& layout) {
  // Resets the layout and opens the unnamed section, so keys at the top of the file have somewhere
  // to go.
  layout.sections.assign(1, {QString(), {}});
  const QStringList lines = text.split(QLatin1Char('\n'));
  for (int i = 0; i < lines.size(); ++i) {
    QString line = lines[i];
    // Files saved with CRLF line ends read the same as LF.
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    const QString bare = line.trimmed();
    if (bare.isEmpty() || bare.startsWith(QLatin1Char('#')) || bare.startsWith(QLatin1Char(';'))) {
      continue;
    }
    // "[]" is not a header; it falls through to the key test and, having no '=', is reported as a
    // bad line.
    if (bare.startsWith(QLatin1Char('[')) && bare.endsWith(QLatin1Char(']')) && bare.size() > 2) {
      layout.sections.push_back({bare.mid(1, bare.size() - 2), {}});
      continue;
    }
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    // A line without '=', or starting with it, or with only blanks before it, ends the scan; its
    // number counts from 1.
    if (equals <= 0 || line.left(equals).trimmed().isEmpty()) return i + 1;
    // The key is trimmed but the value is kept as written; each reader trims it where it needs to.
    layout.sections.back().second.emplace_back(line.left(equals).trimmed(), line.mid(equals + 1));
  }
  return std::nullopt;
}

// A name beside `file` that nothing holds yet: FILE.bad, else with the time.
QString asideName(const QString& file, int attempt) {
  // Attempt 0 gives "FILE.bad", 1 adds the time, and 2 and later add "-2", "-3"... so tries within
  // the same second still differ.
  if (attempt == 0) return file + QStringLiteral(".bad");
  QString name = file + QStringLiteral(".bad-") +
                 QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  if (attempt > 1) name += QStringLiteral("-%1").arg(attempt);
  return name;
}

QString errorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

}  // namespace

QString SessionMemory::standardPath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/zarrikon/zarrikon.conf");
}

SessionMemory::SessionMemory(TuningCore& core, QString path, std::string port,
                             std::function<void(const QString&)> complain)
    : core_(core), path_(std::move(path)), port_(std::move(port)), complain_(std::move(complain)) {
  // While this object lives the core keeps a scale per band; the destructor turns that off again.
  core_.keepBandScales(true);
}

SessionMemory::~SessionMemory() { core_.keepBandScales(false); }

QString SessionMemory::target() const {
  const QFileInfo info(path_);
  // A plain path is used as given; for a link, the file it points to is read and replaced, so the
  // link itself survives.
  if (!info.isSymLink()) return path_;
  if (info.exists()) return info.canonicalFilePath();
  // A link to a file not made yet: it is made where the link points.
  return info.symLinkTarget();
}

void SessionMemory::read() {
  const QString file = target();
  const QFileInfo info(file);
  // No file yet: nothing is taken, and write() will make one.
  if (!info.exists()) return;
  const QString where = QStringLiteral("settings %1: ").arg(path_);
  if (!info.isFile()) {
    moveAside(where, QStringLiteral("not a file"));
    return;
  }
  // The size is checked before reading, so a huge file is never loaded into memory.
  if (info.size() > largestFile) {
    moveAside(where, QStringLiteral("larger than %1 bytes").arg(largestFile));
    return;
  }
  QFile in(file);
  if (!in.open(QIODevice::ReadOnly)) {
    moveAside(where, QStringLiteral("cannot be read (%1)").arg(in.errorString()));
    return;
  }
  const QByteArray bytes = in.readAll();
  in.close();
  QStringDecoder utf8(QStringDecoder::Utf8);
  const QString text = utf8.decode(bytes);
  // A NUL is valid UTF-8, so it is refused by a test of its own.
  if (utf8.hasError() || bytes.contains('\0')) {
    moveAside(where, QStringLiteral("not text"));
    return;
  }
  Layout layout;
  if (const auto line = layoutOf(text, layout)) {
    moveAside(where, QStringLiteral("line %1 is not a setting").arg(*line));
    return;
  }
  // The version, at the top or in [General] as version 1 had it.
  std::optional<QString> versionText;
  for (const auto& [section, entries] : layout.sections) {
    if (!section.isEmpty() && section != QLatin1String("General")) continue;
    for (const auto& [key, value] : entries) {
      // A version given more than once: the last one read wins.
      if (key == QLatin1String("version")) versionText = value;
    }
  }
  bool ok = false;
  const int version = versionText ? versionText->trimmed().toInt(&ok) : 0;
  // A missing or unreadable version gives 0 with ok false; either way the file is moved aside.
  if (!ok || version < 1) {
    moveAside(where, QStringLiteral("no version"));
    return;
  }
  if (version > formatVersion) {
    complain_(
        where +
        QStringLiteral("written by a newer version (%1), not used nor replaced").arg(version));
    // That version's settings outlive this run.
    keepFile_ = true;
    return;
  }

  // Each value on its own: one that cannot be used is named, and the file
  // as it stands is kept aside, since this run's end will not write it back.
  QStringList refused;
  // While reading, complaints are only collected: this lets the version-1 note come first and
  // shows whether anything was refused at all.
  const auto complain = std::move(complain_);
  // The lambda holds refused by reference, so the saved handler must be put back before refused
  // goes out of scope, as the next lines do.
  complain_ = [&refused](const QString& line) { refused << line; };
  if (version == 1) {
    readVersion1(where);
  } else {
    Entries shared;
    std::map<QString, Entries> ports;
    for (const auto& [section, entries] : layout.sections) {
      if (section.isEmpty()) {
        shared.insert(shared.end(), entries.begin(), entries.end());
      } else if (section.startsWith(portPrefix) && section.size() > portPrefix.size()) {
        // Two sections for the same port are merged into one list, in file order.
        Entries& port = ports[section.mid(portPrefix.size())];
        port.insert(port.end(), entries.begin(), entries.end());
      } else {
        // Any other named section, [General] included, is reported here and its keys are not read.
        refused << where + QStringLiteral("[%1] is not a section of this program, not used")
                               .arg(section);
      }
    }
    readVersion2(where, shared, ports);
  }
  complain_ = complain;
  if (version == 1) {
    complain_(where + QStringLiteral("version 1, read into version %1; its calibration and "
                                     "monitor setting now belong to port %2")
                          .arg(formatVersion)
                          .arg(QString::fromStdString(port_)));
  }
  for (const QString& line : refused) complain_(line);
  // A refused value would be lost by this run's write, so the file as it was is first kept beside
  // it.
  if (!refused.isEmpty()) {
    if (const auto copy = copyAside(bytes)) {
      complain_(where + QStringLiteral("the file as it was is kept as %1").arg(*copy));
    } else {
      complain_(where + QStringLiteral("cannot keep a copy beside it, so it is not replaced"));
      keepFile_ = true;
    }
  }
}

void SessionMemory::takeScale(const QString& where, int band, double scale, const QString& key,
                              const QString& text) {
  // band always comes from bands, so its row exists.
  const double table = bandRow(band)->scale;
  // Compares the ratio to the table default: a default of 100 and a scale of 101 deviate by 0.01.
  // The negated test also refuses NaN.
  if (!(std::fabs(scale / table - 1.0) <= scaleBound)) {
    complain_(where + QStringLiteral("%1 = %2 is %3 %4 from the %5 m default, beyond %6 %4, "
                                     "refused: %5 m starts from the default")
                          .arg(key, quotedPiece(text))
                          .arg((scale / table - 1.0) * 100.0, 0, 'g', 4)
                          .arg(QStringLiteral("%"))
                          .arg(band)
                          .arg(scaleBound * 100.0));
    return;
  }
  // Only accepted scales are kept; a refused band keeps the table default.
  scales_[band] = scale;
}

void SessionMemory::readVersion1(const QString& where) {
  // Version 1 is read by QSettings' own INI parser; layoutOf has only checked that every line is a
  // setting.
  QSettings file(target(), QSettings::IniFormat);
  const auto bad = [&](const QString& key) {
    const QVariant value = file.value(key);
    // QSettings turns a value with commas into a list, so it is joined back for the message.
    const QString text = value.typeId() == QMetaType::QStringList
                             ? value.toStringList().join(QLatin1Char(','))
                             : value.toString();
    complain_(where + QStringLiteral("%1 = %2 out of range, not used").arg(key, quotedPiece(text)));
  };
  const auto has = [&file](const char* key) { return file.contains(QString::fromLatin1(key)); };
  bool ok = false;
  std::set<QString> known{QStringLiteral("version"), QStringLiteral("windows/operator"),
                          QStringLiteral("windows/monitor")};
  for (const char* key : {"band", "mode", "receive", "transmit", "tuningStepHz", "monitorShown"}) {
    known.insert(QString::fromLatin1(key));
  }
  for (const int band : bands) known.insert(calibrationKey(band));
  // An unknown key is reported, but the other keys are still read.
  for (const QString& key : file.allKeys()) {
    if (!known.contains(key)) bad(key);
  }

  if (has("band")) {
    const int band = file.value(QStringLiteral("band")).toInt(&ok);
    if (ok && knownBand(band)) {
      band_ = band;
    } else {
      bad(QStringLiteral("band"));
    }
  }
  if (has("mode")) {
    const QString mode = file.value(QStringLiteral("mode")).toString();
    if (mode == QLatin1String(modeCw.data()) || mode == QLatin1String(modeRtty.data())) {
      mode_ = mode.toStdString();
    } else {
      bad(QStringLiteral("mode"));
    }
  }
  if (has("receive")) {
    receive_ =
        frequencyIn(file.value(QStringLiteral("receive")).toString(), TuningCore::receiveLowestKHz);
    if (!receive_) bad(QStringLiteral("receive"));
  }
  if (has("transmit")) {
    transmit_ = frequencyIn(file.value(QStringLiteral("transmit")).toString(), 0.0);
    if (!transmit_) bad(QStringLiteral("transmit"));
  }
  if (has("tuningStepHz")) {
    const int hz = file.value(QStringLiteral("tuningStepHz")).toInt(&ok);
    const auto& steps = TuningCore::tuningStepsHz;
    if (ok && std::find(steps.begin(), steps.end(), hz) != steps.end()) {
      tuningStepHz_ = hz;
    } else {
      bad(QStringLiteral("tuningStepHz"));
    }
  }
  for (const int band : bands) {
    const QString key = calibrationKey(band);
    if (!file.contains(key)) continue;
    // The clicks in order, as indices of the calibration list, "0 0 2":
    // the same products in the same order as the clicks made, so the same
    // scale to the last bit, whatever their number. A list ("0,0,2") or
    // anything but indices is refused whole.
    const QVariant value = file.value(key);
    if (value.typeId() != QMetaType::QString) {
      bad(key);
      continue;
    }
    const QString text = value.toString();
    double scale = bandRow(band)->scale;
    bool good = true;
    // An empty or all-blank value has no words: good stays true and the default scale is taken,
    // with zero deviation.
    for (const QStringView word : QStringView(text).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
      const int index = word.toInt(&ok);
      // One bad word refuses the whole key, and none of its clicks is applied.
      good = ok && index >= 0 && index < static_cast<int>(std::size(calibrationSteps));
      if (!good) break;
      scale = scale * calibrationSteps[index].factor;
    }
    if (good) {
      takeScale(where, band, scale, key, text);
    } else {
      bad(key);
    }
  }
  if (has("monitorShown")) {
    const QString shown = file.value(QStringLiteral("monitorShown")).toString();
    if (shown == QLatin1String("true") || shown == QLatin1String("false")) {
      monitorShown = shown == QLatin1String("true");
    } else {
      bad(QStringLiteral("monitorShown"));
    }
  }
  // Geometry is taken as stored, without a check; an absent key gives an empty array, which
  // write() then leaves out.
  operatorGeometry = file.value(QStringLiteral("windows/operator")).toByteArray();
  monitorGeometry = file.value(QStringLiteral("windows/monitor")).toByteArray();
}

void SessionMemory::readVersion2(const QString& where, const Entries& shared,
                                 const std::map<QString, Entries>& ports) {
  bool ok = false;
  const auto bad = [&](const QString& key, const QString& value, const QString& why) {
    complain_(where + QStringLiteral("%1 = %2 %3, not used").arg(key, quotedPiece(value), why));
  };
  std::set<QString> seen;
  // The first occurrence of a key wins; each later one is reported. Port keys are prefixed with
  // their section, so they never collide with shared keys.
  const auto once = [&](const QString& key, const QString& value) {
    if (seen.insert(key).second) return true;
    bad(key, value, QStringLiteral("given twice, only the first"));
    return false;
  };
  for (const auto& [key, value] : shared) {
    if (!once(key, value)) continue;
    const QString bare = value.trimmed();
    if (key == QLatin1String("version")) {
      // The version was already read and checked in read().
      continue;
    } else if (key == QLatin1String("band")) {
      const int band = bare.toInt(&ok);
      if (ok && knownBand(band)) {
        band_ = band;
      } else {
        bad(key, value, QStringLiteral("out of range"));
      }
    } else if (key == QLatin1String("mode")) {
      if (bare == QLatin1String(modeCw.data()) || bare == QLatin1String(modeRtty.data())) {
        mode_ = bare.toStdString();
      } else {
        bad(key, value, QStringLiteral("out of range"));
      }
    } else if (key == QLatin1String("receive")) {
      receive_ = frequencyIn(value, TuningCore::receiveLowestKHz);
      if (!receive_) bad(key, value, QStringLiteral("out of range"));
    } else if (key == QLatin1String("transmit")) {
      transmit_ = frequencyIn(value, 0.0);
      if (!transmit_) bad(key, value, QStringLiteral("out of range"));
    } else if (key == QLatin1String("region")) {
      const int number = bare.toInt(&ok);
      if (ok && number >= 1 && number <= 3) {
        region = number;
      } else {
        bad(key, value, QStringLiteral("out of range"));
      }
    } else if (key == QLatin1String("tuningStepHz")) {
      const int hz = bare.toInt(&ok);
      const auto& steps = TuningCore::tuningStepsHz;
      if (ok && std::find(steps.begin(), steps.end(), hz) != steps.end()) {
        tuningStepHz_ = hz;
      } else {
        bad(key, value, QStringLiteral("out of range"));
      }
    } else if (key == QLatin1String("windows/operator") ||
               key == QLatin1String("windows/monitor")) {
      auto decoded =
          QByteArray::fromBase64Encoding(bare.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
      if (decoded) {
        (key.endsWith(QLatin1String("operator")) ? operatorGeometry : monitorGeometry) = *decoded;
      } else {
        bad(key, value, QStringLiteral("not base64"));
      }
    } else {
      bad(key, value, QStringLiteral("unknown"));
    }
  }
  for (const auto& [port, entries] : ports) {
    // Other ports' sections are kept unread and written back unchanged, so several radios can
    // share one file.
    if (port.toStdString() != port_) {
      otherPorts_[port] = entries;
      continue;
    }
    // Duplicates are counted anew for this port's section.
    seen.clear();
    for (const auto& [key, value] : entries) {
      const QString named = QStringLiteral("[port %1] %2").arg(port, key);
      if (!once(named, value)) continue;
      const QString bare = value.trimmed();
      if (key == QLatin1String("monitorShown")) {
        if (bare == QLatin1String("true") || bare == QLatin1String("false")) {
          monitorShown = bare == QLatin1String("true");
        } else {
          bad(named, value, QStringLiteral("out of range"));
        }
        continue;
      }
      if (key.startsWith(QLatin1String("stack/"))) {
        takeStackSlot(where, named, key, value);
        continue;
      }
      std::optional<int> band;
      // A key is a calibration only if it matches one of the known bands exactly, e.g.
      // "calibration/20m".
      for (const int b : bands) {
        if (key == calibrationKey(b)) band = b;
      }
      if (!band) {
        bad(named, value, QStringLiteral("unknown"));
      } else if (const auto scale = scaleIn(value)) {
        takeScale(where, *band, *scale, named, value);
      } else {
        bad(named, value, QStringLiteral("not a number"));
      }
    }
  }
}

void SessionMemory::takeStackSlot(const QString& where, const QString& named, const QString& key,
                                  const QString& value) {
  std::optional<std::pair<int, int>> place;
  for (const int band : bands) {
    for (int n = 1; n <= static_cast<int>(BandStacks::slotsPerBand); ++n) {
      // Matches e.g. "stack/20m/1" to band 20, place 1; a band or place outside the known ones is
      // reported as unknown.
      if (key == stackKey(band, n)) place = {band, n};
    }
  }
  if (!place) {
    complain_(where + QStringLiteral("%1 = %2 unknown, not used").arg(named, quotedPiece(value)));
    return;
  }
  const auto slot = slotIn(value);
  if (!slot) {
    complain_(where + QStringLiteral("%1 = %2 is not a band stack's slot (receive kHz, "
                                     "transmit kHz, cw or rtty, step Hz), not used")
                          .arg(named, quotedPiece(value)));
    return;
  }
  // Kept per band by place, so restore() reads each band's slots in place order, newest first.
  stacks_[place->first][place->second] = *slot;
}

std::optional<QString> SessionMemory::moveAside(const QString& where, const QString& why) {
  const QByteArray from = QFile::encodeName(target());
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The target is worked out anew on each attempt, so the aside name stays beside the real file
    // even when the path is a link.
    const QString aside = asideName(target(), attempt);
    const QByteArray to = QFile::encodeName(aside);
    // Never over a name that is taken: an earlier file kept aside stays.
    int result =
        ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
    // EINVAL means the file system lacks RENAME_NOREPLACE; link() also fails with EEXIST on a
    // taken name, so the retry loop behaves the same.
    if (result != 0 && errno == EINVAL) {
      // A file system without it: a second link, then the first one goes.
      result = ::link(from.constData(), to.constData());
      if (result == 0) ::unlink(from.constData());
    }
    if (result == 0) {
      complain_(where + why + QStringLiteral(", not used; moved to %1").arg(aside));
      return aside;
    }
    // Only a taken name moves on to the next one; any other error stops after one try, and there
    // are at most 100 tries in all.
    if (errno != EEXIST) break;
  }
  // errno is saved before complain_ runs, since that call may change it.
  const int error = errno;
  complain_(where + why +
            QStringLiteral(", not used; cannot move it aside (%1), so it is not replaced")
                .arg(errorText(error)));
  // A bad file that could not be moved stays in place, and write() will not replace it.
  keepFile_ = true;
  return std::nullopt;
}

std::optional<QString> SessionMemory::copyAside(const QByteArray& bytes) {
  struct stat info {};
  // The copy takes the original's permission bits, or 0600 when they cannot be read.
  const mode_t mode =
      ::stat(QFile::encodeName(target()).constData(), &info) == 0 ? (info.st_mode & 07777) : 0600;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const QString aside = asideName(target(), attempt);
    const int fd =
        ::open(QFile::encodeName(aside).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return std::nullopt;
    }
    // The copy is flushed to disk before a later write replaces the original.
    const bool whole = writeAll(fd, bytes) && ::fsync(fd) == 0;
    ::close(fd);
    if (whole) return aside;
    ::unlink(QFile::encodeName(aside).constData());
    return std::nullopt;
  }
  return std::nullopt;
}

void SessionMemory::restore() {
  // Scales are set first, so the band selected next starts from its kept scale.
  for (const auto& [band, scale] : scales_) core_.setBandScale(band, scale);
  // The band chosen again takes its scale; without a band kept, the one the
  // radio is on, if its scale was kept.
  const int current = bandNow();
  if (band_) {
    core_.selectBand(*band_);
  } else if (scales_.contains(current)) {
    core_.selectBand(current);
  }
  if (mode_ && modeNow() != *mode_) {
    core_.setMode(*mode_ == modeCw ? TuningCore::Mode::cw : TuningCore::Mode::rtty);
  }
  // As typed into the entry, then R and X.
  if (receive_) {
    // The frequency goes through the entry field and its commit, as if the operator typed it, so
    // the core's own checks and tuning words apply.
    core_.setEntryText(*receive_);
    core_.commitEntryToReceive();
  }
  if (transmit_) {
    core_.setEntryText(*transmit_);
    core_.commitEntryToTransmit();
  }
  if (tuningStepHz_) core_.setTuningStepHz(*tuningStepHz_);
  // Last: the band change above pushed the start-up's state, which was
  // never the operator's; the stacks as kept take the place of all that.
  for (const int band : bands) {
    std::vector<BandStackSlot> kept;
    for (const auto& [place, slot] : stacks_[band]) kept.push_back(slot);
    // Every band is set, even those with nothing kept, which then get an empty stack.
    core_.setBandStack(band, kept);
  }
}

int SessionMemory::bandNow() const {
  // The core's state is read under its lock, like every other reader of it.
  const std::lock_guard hold(core_.lock());
  return core_.state().band;
}

std::string SessionMemory::modeNow() const {
  const std::lock_guard hold(core_.lock());
  return core_.state().mode;
}

bool SessionMemory::write(QString& error) {
  // Reports success without writing, so a kept file is not treated as a failure.
  if (keepFile_) return true;
  const QString file = target();
  const QFileInfo info(file);
  const QString folder = info.absolutePath();
  if (!QDir().mkpath(folder)) {
    error = QStringLiteral("cannot make %1").arg(folder);
    return false;
  }

  QString text = QStringLiteral(
      "# ZARRIKON --remember: where the last such run ended. Band, mode,\n"
      "# frequencies and step are shared; each [port ...] holds that port's\n"
      "# calibration (tuning-word units per hertz of each band) and monitor,\n"
      "# and its band stacks: stack/BANDm/N = receive kHz, transmit kHz, mode,\n"
      "# step Hz, N = 1 the newest.\n");
  const auto line = [&text](const QString& key, const QString& value) {
    text += key + QLatin1Char('=') + value + QLatin1Char('\n');
  };
  line(QStringLiteral("version"), QString::number(formatVersion));
  std::map<int, double> scales;
  std::map<int, std::vector<BandStackSlot>> stacks;
  {
    // Everything is read under a single lock, so the file records one moment of the state.
    const std::lock_guard hold(core_.lock());
    const RadioState& state = core_.state();
    line(QStringLiteral("band"), QString::number(state.band));
    line(QStringLiteral("mode"), QString::fromStdString(state.mode));
    // A field holds what was typed: only a frequency the next run takes is
    // kept (the next run would refuse, and copy aside, anything else).
    const QString receive = QString::fromStdString(core_.receiveText());
    const QString transmit = QString::fromStdString(core_.transmitText());
    if (frequencyIn(receive, TuningCore::receiveLowestKHz))
      line(QStringLiteral("receive"), receive);
    if (frequencyIn(transmit, 0.0)) line(QStringLiteral("transmit"), transmit);
    line(QStringLiteral("tuningStepHz"), QString::number(core_.tuningStepHz()));
    if (region) line(QStringLiteral("region"), QString::number(*region));
    for (const int band : bands) {
      // Only scales that differ from the table are written; a band at its default leaves no
      // calibration key.
      const double scale = *core_.bandScale(band);
      if (scale != bandRow(band)->scale) scales[band] = scale;
      stacks[band] = core_.bandStack(band);
    }
  }
  if (!operatorGeometry.isEmpty()) {
    line(QStringLiteral("windows/operator"), QString::fromLatin1(operatorGeometry.toBase64()));
  }
  if (!monitorGeometry.isEmpty()) {
    line(QStringLiteral("windows/monitor"), QString::fromLatin1(monitorGeometry.toBase64()));
  }
  // Other ports' sections are copied as read; this port's own section is rebuilt from scratch
  // below.
  std::map<QString, Entries> ports = otherPorts_;
  Entries& own = ports[QString::fromStdString(port_)];
  own.clear();
  if (monitorShown) {
    own.emplace_back(QStringLiteral("monitorShown"),
                     *monitorShown ? QStringLiteral("true") : QStringLiteral("false"));
  }
  for (const auto& [band, scale] : scales) own.emplace_back(calibrationKey(band), scaleText(scale));
  for (const auto& [band, kept] : stacks) {
    for (std::size_t i = 0; i < kept.size(); ++i) {
      // Places are numbered from 1 in stack order, so slot 1 is the newest, as readers expect.
      own.emplace_back(stackKey(band, static_cast<int>(i + 1)), slotText(kept[i]));
    }
  }
  for (const auto& [port, entries] : ports) {
    // A port with nothing to keep gets no header at all.
    if (entries.empty()) continue;
    text += QStringLiteral("\n[port %1]\n").arg(port);
    for (const auto& [key, value] : entries) line(key, value);
  }
  const QByteArray bytes = text.toUtf8();

  // Whole or not at all, the mode and a link kept: the helper the memories
  // file is written with too.
  std::string why;
  if (!replaceFile(QFile::encodeName(file).toStdString(),
                   std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                   why)) {
    // The helper's reason is passed on to the caller in error.
    error = QString::fromLocal8Bit(why.c_str());
    return false;
  }
  return true;
}

}  // namespace zarrikon
