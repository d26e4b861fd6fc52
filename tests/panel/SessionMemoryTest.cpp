// What --remember keeps, written by one radio and brought back on another
// after its start-up: the registers end as they were, through the model's
// own commands; a band's calibration is the model's own scale, comes back
// with the band and belongs to one port; what cannot be used is named once,
// never reaches the model, and is kept aside, never lost.

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/FieldTexts.h"
#include "core/TuningCore.h"
#include "panel/SessionMemory.h"
#include "port/SimulatedPort.h"
#include "support/FileSizeLimit.h"
#include "support/PlanInForce.h"

using zarrikon::BandStackSlot;
using zarrikon::PlainFieldTexts;
using zarrikon::SessionMemory;
using zarrikon::SimulatedPort;
using zarrikon::TuningCore;

namespace {

// One radio: the simulated port and the model after its start-up.
struct Radio {
  Radio() { core.startUp(); }
  SimulatedPort port;
  PlainFieldTexts fields;
  TuningCore core{port, fields};

  // The two registers after a tick.
  std::pair<std::uint32_t, std::uint32_t> tickWords() {
    core.tick();
    return {port.synthesizer().receiveRegister(), port.synthesizer().transmitRegister()};
  }
};

}  // namespace

class SessionMemoryTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    path_ = dir_->filePath(QStringLiteral("zarrikon/zarrikon.conf"));
    complaints_.clear();
  }

  void standardPlaceIsUnderXdgConfigHome();
  void roundTripEndsWithTheSameRegisters();
  void aBandsCalibrationComesBackWithTheBand();
  void unusableValuesAreNamedAndLeftOut();
  void aNewerOrUnreadableFileIsNotUsed();
  void writtenWholeOrNotAtAll();
  void aScaleBeyondTheBoundIsRefused_data();
  void aScaleBeyondTheBoundIsRefused();
  void aFileRefusedWholeIsMovedAside_data();
  void aFileRefusedWholeIsMovedAside();
  void calibrationBelongsToItsPort();
  void aVersion1FileIsReadIntoTheNewForm();
  void aLinkIsFollowedAndTheModeKept();
  void twoRunsEndingAtOnceEachWriteWhole();
  void bandStacksBelongToTheirPort();
  void aBandStackSlotThatCannotBeUsedIsNamedAndSkipped();
  void aFileFromAWiderPlanRestoresIntoANarrowerOne();
  void aLongBadValueIsQuotedByItsStartAndLength();

 private:
  std::unique_ptr<SessionMemory> memoryOn(Radio& radio, const std::string& port = "sim") {
    return std::make_unique<SessionMemory>(radio.core, path_, port,
                                           [this](const QString& line) { complaints_ << line; });
  }
  QByteArray fileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
  }
  // The names in the file's folder, dot files too.
  QStringList folder() {
    return QDir(QFileInfo(path_).absolutePath())
        .entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  }
  void writeFile(const QString& text) {
    QDir().mkpath(QFileInfo(path_).absolutePath());
    QFile file(path_);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
  }
  void writeBytes(const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path_).absolutePath());
    QFile file(path_);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
  }

  std::unique_ptr<QTemporaryDir> dir_;
  QString path_;
  QStringList complaints_;
};

namespace {

// Counts the queued calls delivered anywhere in the application.
class QueuedCalls final : public QObject {
 public:
  int count = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MetaCall) ++count;
    return QObject::eventFilter(watched, event);
  }
};

// The value of `key=` in the file's text, or nothing.
std::optional<QString> valueIn(const QByteArray& text, const QString& key) {
  for (const QString& line : QString::fromUtf8(text).split(QLatin1Char('\n'))) {
    if (line.startsWith(key + QLatin1Char('='))) return line.mid(key.size() + 1);
  }
  return std::nullopt;
}

}  // namespace

void SessionMemoryTest::standardPlaceIsUnderXdgConfigHome() {
  qputenv("XDG_CONFIG_HOME", dir_->path().toUtf8());
  QCOMPARE(SessionMemory::standardPath(), dir_->path() + QStringLiteral("/zarrikon/zarrikon.conf"));
}

void SessionMemoryTest::roundTripEndsWithTheSameRegisters() {
  Radio before;
  auto kept = memoryOn(before);
  before.core.selectBand(40);
  before.core.setMode(TuningCore::Mode::cw);
  for (const char* step : {"CAL ++", "CAL ++", "CAL -"}) before.core.calibrate(step);
  before.core.setEntryText("7030");
  before.core.commitEntryToReceive();
  before.core.setEntryText("7031.5");
  before.core.commitEntryToTransmit();
  QVERIFY(before.core.setTuningStepHz(1000));
  const auto words = before.tickWords();
  // 40 m CW, key up: the tick loads (7030000 * s) + (4000000 * s), X loaded
  // the transmitter with 7031500 * s, s = 134.217728 * 1.000001 * 1.000001 * 0.9999999
  // = 134.2179830138 (bc): 1480424352.64 and 943753747.56.
  QCOMPARE(words.first, 1480424352u);
  QCOMPARE(words.second, 943753747u);
  QString error;
  QVERIFY2(kept->write(error), qPrintable(error));
  QCOMPARE(folder(), QStringList{QStringLiteral("zarrikon.conf")});
  // The scale itself, as a number that reads back as the same double, in
  // the section of the port it was trimmed on.
  const QByteArray text = fileBytes(path_);
  QVERIFY(text.contains("\n[port sim]\n"));
  const auto scale = valueIn(text, QStringLiteral("calibration/40m"));
  QVERIFY(scale.has_value());
  QCOMPARE(std::strtod(scale->toLatin1().constData(), nullptr), before.core.state().scale);

  Radio after;
  auto memory = memoryOn(after);
  memory->read();
  QVERIFY2(complaints_.isEmpty(), qPrintable(complaints_.join(QLatin1Char('\n'))));
  memory->restore();
  QCOMPARE(after.core.state().band, 40);
  QCOMPARE(after.core.state().mode, std::string("cw"));
  QCOMPARE(after.core.state().scale, before.core.state().scale);
  QCOMPARE(after.core.receiveText(), std::string("7030"));
  QCOMPARE(after.core.transmitText(), std::string("7031.5"));
  QCOMPARE(after.core.entryText(), std::string());
  QCOMPARE(after.core.tuningStepHz(), 1000);
  QCOMPARE(after.tickWords(), words);
}

void SessionMemoryTest::aBandsCalibrationComesBackWithTheBand() {
  Radio radio;
  auto memory = memoryOn(radio);
  QueuedCalls queued;
  QCoreApplication::instance()->installEventFilter(&queued);
  radio.core.selectBand(40);
  radio.core.calibrate("CAL ++");
  radio.core.calibrate("CAL +");
  const double trimmed = radio.core.state().scale;
  QCOMPARE(trimmed, 134.217728 * 1.000001 * 1.0000001);
  radio.core.selectBand(20);
  QCOMPARE(radio.core.state().scale, 85.89934592);
  // Within the band change itself: its setup loads the transmitter with
  // 7088 kHz * 134.217728 * 1.000001 * 1.0000001 = 951336302.53 (bc).
  radio.core.selectBand(40);
  QCOMPARE(radio.core.state().scale, trimmed);
  QCOMPARE(radio.port.synthesizer().transmitRegister(), 951336302u);
  // Choosing the band it is on again keeps it too.
  radio.core.selectBand(40);
  QCOMPARE(radio.core.state().scale, trimmed);
  QCOMPARE(radio.core.bandScale(40), trimmed);
  // Nothing was queued for later, from under the model's lock or not.
  QCoreApplication::sendPostedEvents();
  QCOMPARE(queued.count, 0);
  QCoreApplication::instance()->removeEventFilter(&queued);
  // Without the memory a band change starts from the band's own scale, as
  // it always did.
  memory.reset();
  radio.core.selectBand(40);
  QCOMPARE(radio.core.state().scale, 134.217728);
  QCOMPARE(radio.port.synthesizer().transmitRegister(), 951335256u);  // 7088000 * 134.217728
}

void SessionMemoryTest::unusableValuesAreNamedAndLeftOut() {
  const QByteArray original =
      "[General]\nversion=1\nband=99\nmode=ssb\nreceive=50000\n"
      "transmit=14030,5\ntuningStepHz=50\nmonitorShown=maybe\nBand=40\n"
      "[calibration]\n40m=0 7\n17m=0,0,2\n20m=1\n";
  writeBytes(original);
  Radio radio;
  auto memory = memoryOn(radio);
  memory->read();
  // One line for each value refused, one for the form it was read into, one
  // for where the file as it was is kept.
  QCOMPARE(complaints_.size(), 11);
  for (const char* key :
       {"band = \"99\"", "mode = \"ssb\"", "receive = \"50000\"", "transmit = \"14030,5\"",
        "tuningStepHz = \"50\"", "monitorShown = \"maybe\"", "Band = \"40\"",
        "calibration/40m = \"0 7\"", "calibration/17m = \"0,0,2\""}) {
    QVERIFY2(complaints_.filter(QString::fromLatin1(key)).size() == 1, key);
  }
  const QString copy = path_ + QStringLiteral(".bad");
  QVERIFY(complaints_.last().endsWith(QStringLiteral("kept as ") + copy));
  QCOMPARE(fileBytes(copy), original);
  // What was good is used (20 m's one step); nothing else reaches the radio.
  const std::uint64_t accesses = radio.port.accessCount();
  memory->restore();
  QCOMPARE(radio.core.state().band, 20);
  QCOMPARE(radio.core.state().scale, 85.89934592 * 1.0000001);
  QCOMPARE(radio.core.receiveText(), std::string("14088"));
  QCOMPARE(radio.core.transmitText(), std::string("14088"));
  QCOMPARE(radio.core.tuningStepHz(), 100);
  QVERIFY(radio.port.accessCount() > accesses);
  QVERIFY(!memory->monitorShown.has_value());
  // The end of the run replaces the file; the copy stays as it was.
  QString error;
  QVERIFY2(memory->write(error), qPrintable(error));
  QCOMPARE(fileBytes(copy), original);
  QCOMPARE(valueIn(fileBytes(path_), QStringLiteral("version")), QStringLiteral("2"));
}

void SessionMemoryTest::aNewerOrUnreadableFileIsNotUsed() {
  writeFile(QStringLiteral("version=3\nband=40\n"));
  {
    Radio radio;
    auto memory = memoryOn(radio);
    memory->read();
    QCOMPARE(complaints_.size(), 1);
    QVERIFY(complaints_.front().contains(QStringLiteral("newer version")));
    const std::uint64_t accesses = radio.port.accessCount();
    memory->restore();
    QCOMPARE(radio.port.accessCount(), accesses);
    // Nor is it replaced at the end: it is that version's.
    QString error;
    QVERIFY(memory->write(error));
    QCOMPARE(fileBytes(path_), QByteArray("version=3\nband=40\n"));
  }
  // A directory where the file should be: moved aside, and this run's end
  // writes the file.
  complaints_.clear();
  QFile::remove(path_);
  QVERIFY(QDir().mkpath(path_ + QStringLiteral("/inside")));
  Radio radio;
  auto memory = memoryOn(radio);
  memory->read();
  QCOMPARE(complaints_.size(), 1);
  QVERIFY2(complaints_.front().contains(QStringLiteral("not a file, not used; moved to ") + path_ +
                                        QStringLiteral(".bad")),
           qPrintable(complaints_.front()));
  QVERIFY(QFileInfo(path_ + QStringLiteral(".bad/inside")).isDir());
  QString error;
  QVERIFY2(memory->write(error), qPrintable(error));
  QVERIFY(QFileInfo(path_).isFile());
}

void SessionMemoryTest::writtenWholeOrNotAtAll() {
  writeFile(QStringLiteral("[General]\nversion=1\nband=30\n"));
  // The folder cannot be made: a file stands where it would go.
  Radio radio;
  const QString blocked = dir_->filePath(QStringLiteral("file/zarrikon.conf"));
  QFile plain(dir_->filePath(QStringLiteral("file")));
  QVERIFY(plain.open(QIODevice::WriteOnly));
  plain.close();
  SessionMemory nowhere(radio.core, blocked, "sim", [](const QString&) {});
  QString error;
  QVERIFY(!nowhere.write(error));
  QVERIFY(!error.isEmpty());
  // A write that fails part-way (no file may grow past 50 bytes: the disk is
  // full) leaves the old file as it was and nothing beside it.
  {
    auto memory = memoryOn(radio);
    const auto failed = zarrikon::testing::underFileSizeLimit(50, [&memory](std::string& why) {
      QString text;
      const bool written = memory->write(text);
      why = text.toStdString();
      return written;
    });
    QVERIFY(failed.has_value());
    QVERIFY(!failed->first);
    QVERIFY2(failed->second.ends_with(": File too large"), failed->second.c_str());
    QCOMPARE(fileBytes(path_), QByteArray("[General]\nversion=1\nband=30\n"));
    QCOMPARE(folder(), QStringList{QStringLiteral("zarrikon.conf")});
  }
  // A good write replaces the old file whole and leaves nothing beside it.
  auto memory = memoryOn(radio);
  QVERIFY(memory->write(error));
  const QByteArray text = fileBytes(path_);
  QCOMPARE(valueIn(text, QStringLiteral("band")), QStringLiteral("20"));
  QCOMPARE(valueIn(text, QStringLiteral("version")), QString::number(SessionMemory::formatVersion));
  QCOMPARE(folder(), QStringList{QStringLiteral("zarrikon.conf")});
  // What the operator typed into a field and no commit would take is not
  // kept: the next run would only refuse it.
  radio.core.setReceiveText("14060\nband=80");
  radio.core.setTransmitText("14O60");
  QVERIFY(memory->write(error));
  QVERIFY(!valueIn(fileBytes(path_), QStringLiteral("receive")).has_value());
  QVERIFY(!valueIn(fileBytes(path_), QStringLiteral("transmit")).has_value());
  QCOMPARE(valueIn(fileBytes(path_), QStringLiteral("band")), QStringLiteral("20"));
  Radio next;
  auto again = memoryOn(next);
  again->read();
  QVERIFY2(complaints_.isEmpty(), qPrintable(complaints_.join(QLatin1Char('\n'))));
}

void SessionMemoryTest::aScaleBeyondTheBoundIsRefused_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<int>("band");
  QTest::addColumn<double>("scale");     // what the band starts from
  QTest::addColumn<QString>("refusal");  // in the line; empty: taken
  // 85.89934592 * 1.05 = 90.194313216 (bc).
  QTest::newRow("x1.05") << QByteArray("version=2\n[port sim]\ncalibration/20m=90.194313216\n")
                         << 20 << 85.89934592
                         << QStringLiteral("calibration/20m = \"90.194313216\" is 5 % from");
  // 1.000001 ^ 50000 = 1.0512710700 (bc): 5.127 % up.
  QByteArray clicks = "[General]\nversion=1\n[calibration]\n20m=";
  for (int i = 0; i < 50000; ++i) clicks += "0 ";
  QTest::newRow("50000 clicks, old form")
      << (clicks + "\n") << 20 << 85.89934592
      << QStringLiteral("is 5.127 % from the 20 m default, beyond 0.1 %, refused");
  // 134.217728 * 1.0009 = 134.3385239552 and * 1.0011 = 134.3653675008 (bc).
  QTest::newRow("+0.09 %") << QByteArray("version=2\n[port sim]\ncalibration/30m=134.3385239552\n")
                           << 30 << 134.3385239552 << QString();
  QTest::newRow("+0.11 %") << QByteArray("version=2\n[port sim]\ncalibration/30m=134.3653675008\n")
                           << 30 << 134.217728 << QStringLiteral("is 0.11 % from the 30 m default");
  // 134.217728 * 0.9991 = 134.0969320448 and * 0.9989 = 134.0700884992 (bc).
  QTest::newRow("-0.09 %") << QByteArray("version=2\n[port sim]\ncalibration/30m=134.0969320448\n")
                           << 30 << 134.0969320448 << QString();
  QTest::newRow("-0.11 %") << QByteArray("version=2\n[port sim]\ncalibration/30m=134.0700884992\n")
                           << 30 << 134.217728
                           << QStringLiteral("is -0.11 % from the 30 m default");
  // 85.89934592 * 1.000001 = 85.89943181934592, its double as a hex float.
  QTest::newRow("hex float") << QByteArray(
                                    "version=2\n[port sim]\ncalibration/17m=0x1.579904a7a44a4p+6\n")
                             << 17 << 85.89943181934592 << QString();
  QTest::newRow("negative") << QByteArray("version=2\n[port sim]\ncalibration/80m=-171.7986918\n")
                            << 80 << 171.7986918
                            << QStringLiteral("is -200 % from the 80 m default");
  QTest::newRow("nan") << QByteArray("version=2\n[port sim]\ncalibration/80m=nan\n") << 80
                       << 171.7986918
                       << QStringLiteral("[port sim] calibration/80m = \"nan\" not a number");
}

void SessionMemoryTest::aScaleBeyondTheBoundIsRefused() {
  QFETCH(QByteArray, text);
  QFETCH(int, band);
  QFETCH(double, scale);
  QFETCH(QString, refusal);
  // Twice: the second refused file's copy does not replace the first.
  QStringList kept;
  for (int round = 0; round < 2; ++round) {
    complaints_.clear();
    const QByteArray written = text + ";" + QByteArray::number(round) + "\n";
    writeBytes(written);
    Radio radio;
    auto memory = memoryOn(radio);
    memory->read();
    memory->restore();
    radio.core.selectBand(band);
    QCOMPARE(radio.core.state().scale, scale);
    if (refusal.isEmpty()) {
      QVERIFY2(complaints_.filter(QStringLiteral("refused")).isEmpty(),
               qPrintable(complaints_.join(QLatin1Char('\n'))));
      return;
    }
    QVERIFY2(complaints_.filter(refusal).size() == 1,
             qPrintable(complaints_.join(QLatin1Char('\n'))));
    // What the user wrote is kept, whatever this run's end writes.
    const QString keptAs = QStringLiteral("the file as it was is kept as ");
    const qsizetype at = complaints_.last().indexOf(keptAs);
    QVERIFY2(at >= 0, qPrintable(complaints_.last()));
    kept << complaints_.last().mid(at + keptAs.size());
    QCOMPARE(fileBytes(kept.last()), written);
    QString error;
    QVERIFY2(memory->write(error), qPrintable(error));
    QCOMPARE(fileBytes(kept.last()), written);
    QVERIFY(!fileBytes(path_).contains(QByteArray("calibration/") + QByteArray::number(band)));
  }
  QCOMPARE(kept.front(), path_ + QStringLiteral(".bad"));
  QVERIFY(kept.back().startsWith(path_ + QStringLiteral(".bad-")));
  QCOMPARE(fileBytes(kept.front()), text + ";0\n");
}

void SessionMemoryTest::aFileRefusedWholeIsMovedAside_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<QString>("why");
  QTest::newRow("garbage") << QByteArray(
                                  "\x7f"
                                  "ELF\x02\x01\x01\0\0\0\xff\xfe\n",
                                  13)
                           << QStringLiteral("not text");
  QTest::newRow("not settings") << QByteArray("Dear diary,\nband 40 today\n")
                                << QStringLiteral("line 1 is not a setting");
  QTest::newRow("no version") << QByteArray("[General]\nband=40\nmode=cw\n")
                              << QStringLiteral("no version");
  QTest::newRow("version not a number")
      << QByteArray("version=two\nband=40\n") << QStringLiteral("no version");
}

void SessionMemoryTest::aFileRefusedWholeIsMovedAside() {
  QFETCH(QByteArray, text);
  QFETCH(QString, why);
  // Twice: the second file kept aside does not replace the first.
  QStringList kept;
  for (int round = 0; round < 2; ++round) {
    complaints_.clear();
    const QByteArray written = text + "\n;" + QByteArray::number(round);
    writeBytes(written);
    Radio radio;
    auto memory = memoryOn(radio);
    memory->read();
    QCOMPARE(complaints_.size(), 1);
    const QString prefix = QStringLiteral("settings %1: %2, not used; moved to ").arg(path_, why);
    QVERIFY2(complaints_.front().startsWith(prefix), qPrintable(complaints_.front()));
    const QString aside = complaints_.front().mid(prefix.size());
    QVERIFY(!QFile::exists(path_));
    QCOMPARE(fileBytes(aside), written);
    kept << aside;
    const std::uint64_t accesses = radio.port.accessCount();
    memory->restore();
    QCOMPARE(radio.port.accessCount(), accesses);
    QString error;
    QVERIFY2(memory->write(error), qPrintable(error));
  }
  QCOMPARE(kept.front(), path_ + QStringLiteral(".bad"));
  QVERIFY(kept.back().startsWith(path_ + QStringLiteral(".bad-")));
  QCOMPARE(fileBytes(kept.front()), text + "\n;0");
}

void SessionMemoryTest::calibrationBelongsToItsPort() {
  QString error;
  {
    Radio sim;
    auto memory = memoryOn(sim, "sim");
    sim.core.calibrate("CAL ++");
    memory->monitorShown = true;
    QVERIFY2(memory->write(error), qPrintable(error));
  }
  {
    // Another port: neither the trim nor the monitor's setting; the words
    // of a radio that never had a file (20 m RTTY, key up: 764761876).
    Radio parport;
    auto memory = memoryOn(parport, "/dev/parport0");
    memory->read();
    QVERIFY2(complaints_.isEmpty(), qPrintable(complaints_.join(QLatin1Char('\n'))));
    QVERIFY(!memory->monitorShown.has_value());
    memory->restore();
    QCOMPARE(parport.core.state().scale, 85.89934592);
    QCOMPARE(parport.core.bandScale(20), 85.89934592);
    QCOMPARE(parport.tickWords().first, 764761876u);
    memory->monitorShown = false;
    QVERIFY2(memory->write(error), qPrintable(error));
  }
  const QByteArray text = fileBytes(path_);
  QVERIFY(text.contains("\n[port /dev/parport0]\nmonitorShown=false\n"));
  QVERIFY(text.contains("\n[port sim]\nmonitorShown=true\ncalibration/20m="));
  // Back on sim, its own: 85.89934592 * 1.000001 = 85.89943181934592 (bc).
  Radio sim;
  auto memory = memoryOn(sim, "sim");
  memory->read();
  memory->restore();
  QCOMPARE(sim.core.state().scale, 85.89943181934592);
  QCOMPARE(memory->monitorShown, std::optional<bool>(true));
}

void SessionMemoryTest::aVersion1FileIsReadIntoTheNewForm() {
  writeFile(
      QStringLiteral("[General]\nversion=1\nband=40\nmode=rtty\nmonitorShown=false\n"
                     "[calibration]\n40m=0 2\n[windows]\noperator=@ByteArray(abc)\n"));
  Radio radio;
  auto memory = memoryOn(radio, "/dev/parport0");
  memory->read();
  QCOMPARE(complaints_.size(), 1);
  QVERIFY(complaints_.front().endsWith(QStringLiteral("now belong to port /dev/parport0")));
  memory->restore();
  // 134.217728 * 1.000001 * 0.9999999 = 134.21784879594 (bc).
  QVERIFY(qAbs(radio.core.state().scale / 134.2178487959417782272 - 1.0) < 1e-15);
  QCOMPARE(radio.core.state().scale, 134.217728 * 1.000001 * 0.9999999);
  QCOMPARE(memory->monitorShown, std::optional<bool>(false));
  QCOMPARE(memory->operatorGeometry, QByteArray("abc"));
  QString error;
  QVERIFY2(memory->write(error), qPrintable(error));
  const QByteArray text = fileBytes(path_);
  QCOMPARE(valueIn(text, QStringLiteral("version")), QStringLiteral("2"));
  QCOMPARE(valueIn(text, QStringLiteral("band")), QStringLiteral("40"));
  QCOMPARE(valueIn(text, QStringLiteral("windows/operator")), QStringLiteral("YWJj"));
  QVERIFY(text.contains("\n[port /dev/parport0]\nmonitorShown=false\ncalibration/40m="));
  QCOMPARE(folder(), QStringList{QStringLiteral("zarrikon.conf")});
  // And read back the same, now without a word.
  complaints_.clear();
  Radio again;
  auto next = memoryOn(again, "/dev/parport0");
  next->read();
  QVERIFY2(complaints_.isEmpty(), qPrintable(complaints_.join(QLatin1Char('\n'))));
  next->restore();
  QCOMPARE(again.core.state().scale, radio.core.state().scale);
  QCOMPARE(next->operatorGeometry, QByteArray("abc"));
}

void SessionMemoryTest::aLinkIsFollowedAndTheModeKept() {
  const QString real = dir_->filePath(QStringLiteral("dotfiles/zarrikon.conf"));
  QVERIFY(QDir().mkpath(QFileInfo(real).absolutePath()));
  QVERIFY(QDir().mkpath(QFileInfo(path_).absolutePath()));
  {
    QFile file(real);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("version=2\nband=30\n");
  }
  QVERIFY(::chmod(QFile::encodeName(real).constData(), 0640) == 0);
  QVERIFY(QFile::link(real, path_));
  Radio radio;
  auto memory = memoryOn(radio);
  memory->read();
  QVERIFY2(complaints_.isEmpty(), qPrintable(complaints_.join(QLatin1Char('\n'))));
  memory->restore();
  QCOMPARE(radio.core.state().band, 30);
  radio.core.selectBand(80);
  QString error;
  QVERIFY2(memory->write(error), qPrintable(error));
  QVERIFY(QFileInfo(path_).isSymLink());
  QCOMPARE(valueIn(fileBytes(real), QStringLiteral("band")), QStringLiteral("80"));
  struct stat info {};
  QVERIFY(::stat(QFile::encodeName(real).constData(), &info) == 0);
  QCOMPARE(info.st_mode & 07777, 0640u);
  QCOMPARE(QDir(QFileInfo(real).absolutePath()).entryList(QDir::Files | QDir::Hidden),
           QStringList{QStringLiteral("zarrikon.conf")});
  // A link to a file not made yet: made where it points.
  QVERIFY(QFile::remove(real));
  QVERIFY2(memory->write(error), qPrintable(error));
  QVERIFY(QFileInfo(path_).isSymLink());
  QCOMPARE(valueIn(fileBytes(real), QStringLiteral("band")), QStringLiteral("80"));
}

void SessionMemoryTest::twoRunsEndingAtOnceEachWriteWhole() {
  Radio one;
  Radio two;
  one.core.selectBand(40);
  two.core.selectBand(80);
  auto first = memoryOn(one);
  auto second = memoryOn(two);
  std::atomic<int> failures{0};
  const auto writer = [&failures](SessionMemory& memory) {
    for (int i = 0; i < 100; ++i) {
      QString error;
      if (!memory.write(error)) ++failures;
    }
  };
  std::thread a(writer, std::ref(*first));
  std::thread b(writer, std::ref(*second));
  a.join();
  b.join();
  QCOMPARE(failures.load(), 0);
  QCOMPARE(folder(), QStringList{QStringLiteral("zarrikon.conf")});
  const auto band = valueIn(fileBytes(path_), QStringLiteral("band"));
  QVERIFY(band == QStringLiteral("40") || band == QStringLiteral("80"));
  Radio reader;
  auto memory = memoryOn(reader);
  memory->read();
  QVERIFY2(complaints_.isEmpty(), qPrintable(complaints_.join(QLatin1Char('\n'))));
}

namespace {

BandStackSlot cwSlot(double rx, double tx, int step) { return {rx, tx, "cw", step}; }

}  // namespace

void SessionMemoryTest::bandStacksBelongToTheirPort() {
  QString error;
  {
    Radio sim;
    auto memory = memoryOn(sim, "sim");
    sim.core.setMode(TuningCore::Mode::cw);
    sim.core.setTuningStepHz(1000);
    sim.core.setEntryText("14061.5");
    sim.core.commitEntryToReceive();
    sim.core.setEntryText("14062");
    sim.core.commitEntryToTransmit();
    sim.core.selectBand(40);  // 20 m: 14061.5 / 14062
    sim.core.selectBand(17);  // 40 m: its CW home, 7040
    sim.core.selectBand(20);  // 17 m: its CW home, 18096
    sim.core.selectBand(40);  // 20 m: its CW home, 14060, on top
    QVERIFY2(memory->write(error), qPrintable(error));
  }
  const QByteArray text = fileBytes(path_);
  QVERIFY2(text.contains("\n[port sim]\nstack/17m/1=18096 18096 cw 1000\n"
                         "stack/20m/1=14060 14060 cw 1000\nstack/20m/2=14061.5 14062 cw 1000\n"
                         "stack/40m/1=7040 7040 cw 1000\n"),
           text.constData());
  {
    // Another port has none: its band change back to 40 m pushes the
    // start-up's 20 m, and nothing of that stays.
    Radio parport;
    auto memory = memoryOn(parport, "/dev/parport0");
    memory->read();
    memory->restore();
    QCOMPARE(parport.core.state().band, 40);
    for (const int band : {17, 20, 30, 40, 80}) QVERIFY(parport.core.bandStack(band).empty());
    QVERIFY2(memory->write(error), qPrintable(error));
  }
  // Back on sim: its own, newest first, not the start-up's 20 m.
  Radio sim;
  auto memory = memoryOn(sim, "sim");
  memory->read();
  QVERIFY2(complaints_.isEmpty(), qPrintable(complaints_.join(QLatin1Char('\n'))));
  memory->restore();
  QCOMPARE(sim.core.bandStack(17), std::vector<BandStackSlot>{cwSlot(18096, 18096, 1000)});
  QCOMPARE(sim.core.bandStack(20),
           (std::vector<BandStackSlot>{cwSlot(14060, 14060, 1000), cwSlot(14061.5, 14062, 1000)}));
  QCOMPARE(sim.core.bandStack(40), std::vector<BandStackSlot>{cwSlot(7040, 7040, 1000)});
  QVERIFY(sim.core.bandStack(30).empty());
  QVERIFY(sim.core.bandStack(80).empty());
  // And a recall takes them: 20 m's newest.
  const auto recall = sim.core.recallBandStack(20);
  QVERIFY(recall.has_value());
  QCOMPARE(recall->count, std::size_t{2});
  QCOMPARE(sim.core.receiveText(), std::string("14060"));
}

void SessionMemoryTest::aBandStackSlotThatCannotBeUsedIsNamedAndSkipped() {
  const QByteArray original =
      "version=2\nband=20\n[port sim]\n"
      "stack/20m/1=14070 14071 rtty 10\n"
      "stack/20m/2=14070 14071\n"
      "stack/20m/3=14072 14073 cw 1000\n"
      "stack/20m/4=14074 14074 cw 100\n"
      "stack/15m/1=21060 21060 cw 100\n"
      "stack/40m/1=7030 7030 ssb 100\n"
      "stack/40m/2=7030.0001 7030 cw 100\n"
      "stack/30m/1=10120 10120 cw 100 extra\n"
      "stack/80m/1= 3560  3560 cw 10 \n";
  writeBytes(original);
  Radio radio;
  auto memory = memoryOn(radio, "sim");
  memory->read();
  // One line for each slot refused, one for where the file is kept.
  QCOMPARE(complaints_.size(), 7);
  for (const char* entry :
       {"[port sim] stack/20m/2 = \"14070 14071\" is not a band stack's slot",
        "[port sim] stack/20m/4 = \"14074 14074 cw 100\" unknown",
        "[port sim] stack/15m/1 = \"21060 21060 cw 100\" unknown",
        "[port sim] stack/40m/1 = \"7030 7030 ssb 100\" is not a band stack's slot",
        "[port sim] stack/40m/2 = \"7030.0001 7030 cw 100\" is not a band stack's slot",
        "[port sim] stack/30m/1 = \"10120 10120 cw 100 extra\" is not a band stack's slot"}) {
    QVERIFY2(complaints_.filter(QString::fromLatin1(entry)).size() == 1, entry);
  }
  const QString copy = path_ + QStringLiteral(".bad");
  QVERIFY(complaints_.last().endsWith(QStringLiteral("kept as ") + copy));
  QCOMPARE(fileBytes(copy), original);
  memory->restore();
  QCOMPARE(radio.core.bandStack(20),
           (std::vector<BandStackSlot>{{14070, 14071, "rtty", 10}, cwSlot(14072, 14073, 1000)}));
  QVERIFY(radio.core.bandStack(40).empty());
  QVERIFY(radio.core.bandStack(30).empty());
  QCOMPARE(radio.core.bandStack(80), std::vector<BandStackSlot>{cwSlot(3560, 3560, 10)});
}

QTEST_GUILESS_MAIN(SessionMemoryTest)
// Written on 40 m at 7250 kHz with Region 2's edges (and the region kept),
// brought back with Region 1's, where 40 m ends at 7200 kHz: the region
// read is what the app chooses the plan by; the transmitter is not put past
// the edge, by the restore nor by the band stack, and the receiver, which
// keeps its whole range, gets its frequency.
void SessionMemoryTest::aFileFromAWiderPlanRestoresIntoANarrowerOne() {
  writeFile(
      QStringLiteral("version=2\nband=40\nmode=cw\nreceive=7250\ntransmit=7250\n"
                     "tuningStepHz=100\nregion=2\n[port sim]\n"
                     "stack/40m/1=7250 7250 cw 100\n"));
  const zarrikon::testing::PlanInForce plan(*zarrikon::TransmitPlan::region(1));
  Radio radio;
  auto memory = memoryOn(radio);
  memory->read();
  QVERIFY2(complaints_.isEmpty(), qPrintable(complaints_.join(QLatin1Char('\n'))));
  QCOMPARE(memory->region, std::optional<int>(2));
  memory->restore();
  QCOMPARE(radio.core.state().band, std::int16_t{40});
  QCOMPARE(radio.core.receiveText(), std::string("7250"));
  // The transmitter stays inside Region 1's 40 m, on the band's home.
  QVERIFY(radio.core.transmitTunedKHz().value_or(0.0) <= 7200.0);
  QCOMPARE(radio.core.transmitTunedKHz(), std::optional<double>(7088.0));
  // The stack's slot: 7250 kHz is refused there too.
  radio.core.selectBand(20);
  const auto recall = radio.core.recallBandStack(40);
  QVERIFY(recall.has_value());
  QCOMPARE(radio.core.state().band, std::int16_t{40});
  QVERIFY(radio.core.transmitTunedKHz().value_or(0.0) <= 7200.0);
  // The region chosen this run is written back.
  memory->region = 1;
  QString error;
  QVERIFY2(memory->write(error), qPrintable(error));
  QCOMPARE(valueIn(fileBytes(path_), QStringLiteral("region")), QStringLiteral("1"));
}

// A value of 100 KB is named by its first 40 characters and its length,
// never echoed whole.
void SessionMemoryTest::aLongBadValueIsQuotedByItsStartAndLength() {
  writeFile(QStringLiteral("version=2\n[port sim]\ncalibration/20m=") +
            QString(100000, QLatin1Char('9')) + QStringLiteral("\n"));
  Radio radio;
  auto memory = memoryOn(radio);
  memory->read();
  QCOMPARE(complaints_.size(), 2);
  const QString& line = complaints_.front();
  QVERIFY2(line.contains(QStringLiteral("calibration/20m = \"") + QString(40, QLatin1Char('9')) +
                         QStringLiteral("...\" (100000 characters)")),
           qPrintable(line));
  QVERIFY2(line.size() < 300, qPrintable(line.left(300)));
}

#include "SessionMemoryTest.moc"
