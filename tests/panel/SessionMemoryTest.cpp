// What --remember keeps, written by one radio and brought back on another
// after its start-up: the registers end as they were, through the model's
// own commands; a band's calibration comes back with the band; what cannot
// be used is named once and never reaches the model.

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <optional>
#include <string>

#include "core/FieldTexts.h"
#include "core/TuningCore.h"
#include "panel/SessionMemory.h"
#include "port/SimulatedPort.h"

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

 private:
  std::unique_ptr<SessionMemory> memoryOn(Radio& radio) {
    return std::make_unique<SessionMemory>(radio.core, path_,
                                           [this](const QString& line) { complaints_ << line; });
  }
  void writeFile(const QString& text) {
    QDir().mkpath(QFileInfo(path_).absolutePath());
    QFile file(path_);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
  }

  std::unique_ptr<QTemporaryDir> dir_;
  QString path_;
  QStringList complaints_;
};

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
  QVERIFY(!QFile::exists(path_ + QStringLiteral(".new")));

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
  radio.core.selectBand(40);
  radio.core.calibrate("CAL ++");
  radio.core.calibrate("CAL +");
  const double trimmed = radio.core.state().scale;
  QCOMPARE(trimmed, 134.217728 * 1.000001 * 1.0000001);
  radio.core.selectBand(20);
  QTest::qWait(0);
  QCOMPARE(radio.core.state().scale, 85.89934592);
  radio.core.selectBand(40);
  QTRY_COMPARE(radio.core.state().scale, trimmed);
  // Choosing the band it is on again brings it back too.
  radio.core.selectBand(40);
  QTRY_COMPARE(radio.core.state().scale, trimmed);
  // Without the memory a band change starts from the band's own scale, as
  // it always did.
  memory.reset();
  radio.core.selectBand(40);
  QTest::qWait(0);
  QCOMPARE(radio.core.state().scale, 134.217728);
}

void SessionMemoryTest::unusableValuesAreNamedAndLeftOut() {
  writeFile(
      QStringLiteral("[General]\nversion=1\nband=99\nmode=ssb\nreceive=50000\n"
                     "transmit=14030,5\ntuningStepHz=50\nmonitorShown=maybe\n"
                     "[calibration]\n40m=0 7\n20m=1\n"));
  Radio radio;
  auto memory = memoryOn(radio);
  memory->read();
  QCOMPARE(complaints_.size(), 7);
  for (const char* key :
       {"band", "mode", "receive", "transmit", "tuningStepHz", "monitorShown", "calibration/40m"}) {
    QVERIFY2(complaints_.filter(QString::fromLatin1(key) + QStringLiteral(" = ")).size() == 1, key);
  }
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
}

void SessionMemoryTest::aNewerOrUnreadableFileIsNotUsed() {
  writeFile(QStringLiteral("[General]\nversion=2\nband=40\n"));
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
    QSettings file(path_, QSettings::IniFormat);
    QCOMPARE(file.value(QStringLiteral("version")).toInt(), 2);
    QCOMPARE(file.value(QStringLiteral("band")).toInt(), 40);
  }
  // A directory where the file should be.
  complaints_.clear();
  QFile::remove(path_);
  QVERIFY(QDir().mkpath(path_));
  Radio radio;
  auto memory = memoryOn(radio);
  memory->read();
  QCOMPARE(complaints_.size(), 1);
  QVERIFY(complaints_.front().contains(QStringLiteral("cannot be read")));
  QString error;
  QVERIFY(!memory->write(error));
  QVERIFY(!error.isEmpty());
}

void SessionMemoryTest::writtenWholeOrNotAtAll() {
  writeFile(QStringLiteral("[General]\nversion=1\nband=30\n"));
  // The folder cannot be made: a file stands where it would go.
  Radio radio;
  const QString blocked = dir_->filePath(QStringLiteral("file/zarrikon.conf"));
  QFile plain(dir_->filePath(QStringLiteral("file")));
  QVERIFY(plain.open(QIODevice::WriteOnly));
  plain.close();
  SessionMemory nowhere(radio.core, blocked, [](const QString&) {});
  QString error;
  QVERIFY(!nowhere.write(error));
  // A good write replaces the old file whole and leaves nothing beside it.
  auto memory = memoryOn(radio);
  QVERIFY(memory->write(error));
  QSettings file(path_, QSettings::IniFormat);
  QCOMPARE(file.value(QStringLiteral("band")).toInt(), 20);
  QCOMPARE(file.value(QStringLiteral("version")).toInt(), SessionMemory::formatVersion);
  QCOMPARE(QDir(QFileInfo(path_).absolutePath()).entryList(QDir::Files),
           QStringList{QStringLiteral("zarrikon.conf")});
}

QTEST_GUILESS_MAIN(SessionMemoryTest)
#include "SessionMemoryTest.moc"
