// The memories window through its real widgets, headless: the list as the
// operator and a reader see it, store, recall, rename, delete and move with
// the file they leave, import and export, RIT and XIT. The CSV layouts and
// the recall's rules are the model's tests; here what the window makes of
// them.

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/FieldTexts.h"
#include "core/MemoryBook.h"
#include "core/TuningCore.h"
#include "net/RigControl.h"
#include "net/RigctlSession.h"
#include "panel/MemoriesWindow.h"
#include "panel/OperatorPanel.h"
#include "port/SimulatedPort.h"
#include "support/Controls.h"
#include "support/Recorders.h"

using zarrikon::MemoriesWindow;
using zarrikon::MemoryBook;
using zarrikon::MemoryChannel;
using zarrikon::OperatorPanel;
using zarrikon::PlainFieldTexts;
using zarrikon::SimulatedPort;
using zarrikon::TuningCore;
using zarrikon::testing::Access;
using zarrikon::testing::RecordingPort;
using Mode = TuningCore::Mode;

namespace {

constexpr int waitMs = 60000;

QString readAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("(no file)");
  return QString::fromUtf8(file.readAll());
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

QString statusShown(QWidget* status) {
  return QAccessible::queryAccessibleInterface(status)->text(QAccessible::Value);
}

QString fixture(const char* name) {
  return QStringLiteral(ZARRIKON_MEMORY_FIXTURES "/") + QLatin1String(name);
}

// One radio with its operator window and every port access it makes.
struct Station {
  SimulatedPort port;
  RecordingPort recording{port};
  PlainFieldTexts fields;
  TuningCore core{recording, fields};
  OperatorPanel panel{core};
  Station() {
    core.startUp();
    recording.accesses.clear();
  }
  template <typename T = QWidget>
  T* control(const char* name) {
    return zarrikon::testing::controlOf<T>(panel, name);
  }
  void click(const char* name) { QTest::mouseClick(control(name), Qt::LeftButton); }
  // Types `kHz` on the keypad and presses `send`, as an operator would.
  void keyIn(const char* kHz, const char* send) {
    for (const char* c = kHz; *c != '\0'; ++c) {
      const std::string key = *c == '.' ? "key_dot" : std::string("key_") + *c;
      click(key.c_str());
    }
    click(send);
  }
};

}  // namespace

class MemoriesWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { QApplication::setStyle(QStringLiteral("Fusion")); }
  void init();
  void cleanup();

  void storeNewShowsTheRadioAndWritesTheFile();
  void recallMovesTheRadioAsTheButtonsDo_data();
  void recallMovesTheRadioAsTheButtonsDo();
  void recallOutsideEveryBandIsRefusedWithTheReason();
  void recallWithAnOffsetNamesWhereTheRadioIs();
  void renameDeleteAndMoveKeepTheFile();
  void storeOverAsksFirst();
  void importListsWhatWasSkipped();
  void importRefusesWhatIsNotAList();
  void exportWritesTheOwnLayout();
  void ritAndXitAreSetHereAndShownOnTheStatusLine();
  void aChannelStoredOverTheNetworkShowsAtOnce();
  void aFileThatCannotBeWrittenIsSaid();
  void ctrlEShowsTheWindow();
  void aClientChangesTheListBeforeTheAnswer_data();
  void aClientChangesTheListBeforeTheAnswer();
  void theSelectionStaysOnItsChannel();
  void nothingSelectedIsSaid();
  void aFileImportedAgainAddsNothing();
  void aLongSummaryScrollsInsideTheWindow();
  void anOffsetRefusedHereIsSaidHere();

 private:
  template <typename T = QWidget>
  T* control(const char* name) const {
    return zarrikon::testing::controlOf<T>(*window_, name);
  }
  QListView* list() const { return control<QListView>("channels"); }
  int rows() const { return list()->model()->rowCount(); }
  int currentRow() const { return list()->currentIndex().row(); }
  QString row(int index, int role = Qt::DisplayRole) const {
    return list()->model()->index(index, 0).data(role).toString();
  }
  QString spokenRow(int index) const { return row(index, Qt::AccessibleTextRole); }
  // The memories file as the window leaves it, given the channel lines.
  static QString fileOf(const QStringList& lines) {
    return QStringLiteral("name,receive_hz,transmit_hz,mode,step_hz\n") +
           lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
  }
  // Stores the radio as tuned by `kHz` on 40 m CW under `name`.
  void storeFortyCw(const char* kHz, const char* name);
  void makeWindow();
  // A channel stored into the book and saved, as a rigctld client's
  // G FROM_VFO does, past the window.
  void storeAsAClientWould(const MemoryChannel& channel) {
    book_->channels().storeNew(channel);
    book_->changed();
    std::string error;
    QVERIFY2(book_->flush(error), error.c_str());
  }
  // A rigctld client's requests, through the server's own command layer:
  // answered under the model's lock, the list saved once it is let go.
  // The answers, as the client reads them.
  std::string clientSays(std::string_view requests) {
    zarrikon::remote::RigControl rig(station_->core, "ZARRIKON test");
    rig.setMemories(book_.get());
    zarrikon::rigctl::Session session(rig);
    std::string answers;
    while (!requests.empty()) {
      std::unique_lock hold(station_->core.lock());
      answers += session.next(requests).text;
      hold.unlock();
      rig.saveMemories();
    }
    return answers;
  }
  // Three channels on three bands, "80m QRP" in the middle selected.
  void storeThreeAndSelectTheMiddle();

  std::unique_ptr<QTemporaryDir> folder_;
  QString path_;
  std::unique_ptr<Station> station_;
  std::unique_ptr<MemoryBook> book_;
  std::unique_ptr<MemoriesWindow> window_;
  std::vector<QString> questions_;
  bool answer_ = true;
  QString chosenFile_;
};

void MemoriesWindowTest::init() {
  folder_ = std::make_unique<QTemporaryDir>();
  QVERIFY(folder_->isValid());
  path_ = folder_->filePath(QStringLiteral("memories.csv"));
  station_ = std::make_unique<Station>();
  station_->panel.show();
  QVERIFY(QTest::qWaitForWindowExposed(&station_->panel, waitMs));
  book_ = std::make_unique<MemoryBook>(QFile::encodeName(path_).toStdString());
  makeWindow();
  questions_.clear();
  answer_ = true;
}

void MemoriesWindowTest::makeWindow() {
  QCOMPARE(QString::fromStdString(book_->load()), QString());
  window_ = std::make_unique<MemoriesWindow>(*book_, station_->core);
  window_->attach(&station_->panel);
  window_->setConfirmation([this](const QString& question) {
    questions_.push_back(question);
    return answer_;
  });
  window_->setFileChooser([this](bool) { return chosenFile_; });
  window_->show();
  QVERIFY(QTest::qWaitForWindowExposed(window_.get(), waitMs));
}

void MemoriesWindowTest::cleanup() {
  window_.reset();
  book_.reset();
  station_.reset();
  folder_.reset();
}

void MemoriesWindowTest::storeThreeAndSelectTheMiddle() {
  storeAsAClientWould({"Net 20m", 14060000, 14060000, Mode::cw, 100});
  storeAsAClientWould({"80m QRP", 3560000, 3560000, Mode::cw, 100});
  storeAsAClientWould({"Odd step", 10120000, 10120000, Mode::cw, 10});
  window_->select(1);
  QCOMPARE(window_->selected(), std::optional<std::size_t>(1));
}

void MemoriesWindowTest::storeFortyCw(const char* kHz, const char* name) {
  station_->core.selectBand(40);
  station_->core.setMode(Mode::cw);
  station_->core.setEntryText(kHz);
  station_->core.commitEntryToBoth();
  control<QLineEdit>("channelName")->setText(QString::fromLatin1(name));
  QTest::mouseClick(control("storeNew"), Qt::LeftButton);
}

void MemoriesWindowTest::storeNewShowsTheRadioAndWritesTheFile() {
  QCOMPARE(rows(), 0);
  QVERIFY(!QFile::exists(path_));  // nothing is written until the user stores
  storeFortyCw("7030", "40 m net");
  QCOMPARE(rows(), 1);
  QCOMPARE(row(0), QStringLiteral("40 m net  ·  7030.000 kHz  ·  CW  ·  100 Hz"));
  QCOMPARE(spokenRow(0), QStringLiteral("40 m net, 7 030.000 kilohertz, CW"));
  QCOMPARE(readAll(path_), fileOf({QStringLiteral("40 m net,7030000,7030000,CW,100")}));
  QCOMPARE(window_->message(),
           QStringLiteral("Stored as channel 1: 40 m net  ·  7030.000 kHz  ·  CW  ·  100 Hz"));

  // A split channel, unnamed: named for where it transmits.
  station_->core.setEntryText("7031.5");
  station_->core.commitEntryToTransmit();
  station_->core.setTuningStepHz(10);
  control<QLineEdit>("channelName")->clear();
  QTest::mouseClick(control("storeNew"), Qt::LeftButton);
  QCOMPARE(row(1), QStringLiteral("7031.500 CW  ·  R 7030.000 / X 7031.500 kHz  ·  CW  ·  10 Hz"));
  QCOMPARE(spokenRow(1), QStringLiteral("7031.500 CW, receive 7 030.000 kilohertz, transmit 7 "
                                        "031.500 kilohertz, CW"));
  QCOMPARE(currentRow(), 1);
  QCOMPARE(readAll(path_), fileOf({QStringLiteral("40 m net,7030000,7030000,CW,100"),
                                   QStringLiteral("7031.500 CW,7030000,7031500,CW,10")}));

  // A name with a control character is refused, and nothing is stored.
  control<QLineEdit>("channelName")->setText(QStringLiteral("bad\tname"));
  QTest::mouseClick(control("storeNew"), Qt::LeftButton);
  QCOMPARE(rows(), 2);
  QCOMPARE(window_->message(), QStringLiteral("Not stored: a control character in the name"));

  // A receive field that holds no number cannot be kept.
  QTest::keyClicks(station_->control("rcvrfreqdisplay"), QStringLiteral("x"));
  QCOMPARE(station_->core.snapshot().receive, std::string("7030x"));
  control<QLineEdit>("channelName")->setText(QStringLiteral("x"));
  QTest::mouseClick(control("storeNew"), Qt::LeftButton);
  QCOMPARE(rows(), 2);
  QVERIFY2(window_->message().startsWith(
               QStringLiteral("Not stored: the receive field does not hold a frequency")),
           qPrintable(window_->message()));
}

void MemoriesWindowTest::recallMovesTheRadioAsTheButtonsDo_data() {
  QTest::addColumn<int>("receiveHz");
  QTest::addColumn<int>("transmitHz");
  QTest::addColumn<int>("mode");
  QTest::addColumn<QStringList>("presses");  // band, mode, R's kHz, X's kHz
  // The radio starts on 20 m RTTY at its home frequency.
  QTest::newRow("other band, CW") << 7030000 << 7030000 << int(Mode::cw)
                                  << QStringList{QStringLiteral("forty"), QStringLiteral("MODE_CW"),
                                                 QStringLiteral("7030"), QStringLiteral("7030")};
  QTest::newRow("same band, split RTTY")
      << 14080000 << 14082500 << int(Mode::rtty)
      << QStringList{QString(), QStringLiteral("Mode_RTTY"), QStringLiteral("14080"),
                     QStringLiteral("14082.5")};
}

void MemoriesWindowTest::recallMovesTheRadioAsTheButtonsDo() {
  QFETCH(int, receiveHz);
  QFETCH(int, transmitHz);
  QFETCH(int, mode);
  QFETCH(QStringList, presses);
  const MemoryChannel channel{"sked", receiveHz, transmitHz, static_cast<Mode>(mode), 100};

  // The buttons, pressed on a second radio.
  Station buttons;
  if (!presses[0].isEmpty()) buttons.click(qPrintable(presses[0]));
  buttons.click(qPrintable(presses[1]));
  buttons.keyIn(qPrintable(presses[2]), "key_R");
  buttons.keyIn(qPrintable(presses[3]), "key_X");

  storeAsAClientWould(channel);
  QCOMPARE(rows(), 1);
  list()->setFocus();
  window_->select(0);
  QTest::keyClick(list(), Qt::Key_Return);

  QVERIFY(!buttons.recording.accesses.empty());
  QVERIFY(station_->recording.accesses == buttons.recording.accesses);
  const auto radio = station_->core.snapshot();
  const auto pressed = buttons.core.snapshot();
  QCOMPARE(radio.state.band, pressed.state.band);
  QCOMPARE(radio.state.mode, pressed.state.mode);
  QCOMPARE(radio.receive, pressed.receive);
  QCOMPARE(radio.transmit, pressed.transmit);
  QCOMPARE(statusShown(station_->control("statusLine")), QStringLiteral("Memory: sked"));

  // A double-click and the Recall button take the same way: onto the same
  // channel nothing more is loaded than the buttons would load again.
  station_->recording.accesses.clear();
  buttons.recording.accesses.clear();
  buttons.click(qPrintable(presses[1]));
  buttons.keyIn(qPrintable(presses[2]), "key_R");
  buttons.keyIn(qPrintable(presses[3]), "key_X");
  QTest::mouseClick(control("recall"), Qt::LeftButton);
  QVERIFY(station_->recording.accesses == buttons.recording.accesses);
  station_->recording.accesses.clear();
  const QRect first = list()->visualRect(list()->model()->index(0, 0));
  // As the window system sends it: a click, then the second press as a
  // double-click.
  QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, first.center());
  QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, first.center());
  QVERIFY(station_->recording.accesses == buttons.recording.accesses);
}

void MemoriesWindowTest::recallOutsideEveryBandIsRefusedWithTheReason() {
  // A transmitter on 10 MHz, which is in no band. The file's reader keeps
  // such a line out of the list; the window must refuse it all the same.
  storeAsAClientWould({"wwv", 10000000, 10000000, Mode::cw, 100});
  QCOMPARE(rows(), 1);
  QVERIFY(row(0, Qt::ToolTipRole).startsWith(QStringLiteral("Cannot be recalled: ")));
  const auto before = station_->core.snapshot();
  QTest::mouseClick(control("recall"), Qt::LeftButton);
  QVERIFY(station_->recording.accesses.empty());
  QCOMPARE(station_->core.snapshot().receive, before.receive);
  const QString shown = statusShown(station_->control("statusLine"));
  QVERIFY2(shown.contains(QStringLiteral("wwv")) && shown.contains(QStringLiteral("10000")),
           qPrintable(shown));
  QCOMPARE(window_->message(), QStringLiteral("Not recalled: ") + shown);
}

// With XIT on, a split channel's recall keeps the offset from the
// channel's receive frequency: the message names 7040 / 7040.5 kHz, where
// the radio is, not the channel's 7041.
void MemoriesWindowTest::recallWithAnOffsetNamesWhereTheRadioIs() {
  TuningCore& core = station_->core;
  QVERIFY(!core.setXitHz(500));
  QVERIFY(!core.setXit(true));
  storeAsAClientWould({"split", 7040000, 7041000, Mode::cw, 100});
  window_->select(0);
  QTest::mouseClick(control("recall"), Qt::LeftButton);
  QCOMPARE(core.snapshot().receive, std::string("7040"));
  QCOMPARE(core.snapshot().transmit, std::string("7040.5"));
  QCOMPARE(window_->message(),
           QStringLiteral("Recalled: split  ·  R 7040.000 / X 7040.500 kHz  ·  CW  ·  100 Hz"));
}

void MemoriesWindowTest::renameDeleteAndMoveKeepTheFile() {
  storeFortyCw("7030", "a");
  storeFortyCw("7040", "b");
  storeFortyCw("7050", "c");
  const QString a = QStringLiteral("a,7030000,7030000,CW,100");
  const QString b = QStringLiteral("b,7040000,7040000,CW,100");
  const QString c = QStringLiteral("c,7050000,7050000,CW,100");
  QCOMPARE(readAll(path_), fileOf({a, b, c}));

  // Ctrl+Up moves the selected channel, which stays selected.
  list()->setFocus();
  window_->select(2);
  QTest::keyClick(list(), Qt::Key_Up, Qt::ControlModifier);
  QCOMPARE(currentRow(), 1);
  QCOMPARE(readAll(path_), fileOf({a, c, b}));
  QTest::keyClick(list(), Qt::Key_Up, Qt::ControlModifier);
  QTest::keyClick(list(), Qt::Key_Up, Qt::ControlModifier);  // already first: nothing
  QCOMPARE(readAll(path_), fileOf({c, a, b}));
  QVERIFY(!control("moveUp")->isEnabled());
  QTest::keyClick(list(), Qt::Key_Down, Qt::ControlModifier);
  QCOMPARE(readAll(path_), fileOf({a, c, b}));

  // F2 brings the name to the field; Rename takes it from there.
  QTest::keyClick(list(), Qt::Key_F2);
  auto* name = control<QLineEdit>("channelName");
  QCOMPARE(name->text(), QStringLiteral("c"));
  QVERIFY(name->hasFocus());
  QTest::keyClicks(name, QStringLiteral("Net, \"Sunday\""));
  QTest::mouseClick(control("rename"), Qt::LeftButton);
  QCOMPARE(readAll(path_),
           fileOf({a, QStringLiteral("\"Net, \"\"Sunday\"\"\",7050000,7050000,CW,100"), b}));
  QCOMPARE(spokenRow(1), QStringLiteral("Net, \"Sunday\", 7 050.000 kilohertz, CW"));

  // Delete asks first; no keeps the channel.
  list()->setFocus();
  answer_ = false;
  QTest::keyClick(list(), Qt::Key_Delete);
  QCOMPARE(questions_.size(), std::size_t{1});
  QCOMPARE(rows(), 3);
  answer_ = true;
  QTest::keyClick(list(), Qt::Key_Delete);
  QCOMPARE(rows(), 2);
  QCOMPARE(currentRow(), 1);
  QCOMPARE(readAll(path_), fileOf({a, b}));
  QCOMPARE(window_->message(),
           QStringLiteral("Deleted: Net, \"Sunday\"  ·  7050.000 kHz  ·  CW  ·  100 Hz"));
}

void MemoriesWindowTest::storeOverAsksFirst() {
  storeFortyCw("7030", "sked");
  station_->core.setMode(Mode::rtty);
  station_->core.setEntryText("7041");
  station_->core.commitEntryToBoth();
  window_->select(0);
  answer_ = false;
  QTest::mouseClick(control("storeOver"), Qt::LeftButton);
  QCOMPARE(questions_.size(), std::size_t{1});
  QCOMPARE(questions_[0], QStringLiteral("Store 7041.000 kHz  ·  RTTY  ·  100 Hz over \"sked\"? "
                                         "It holds 7030.000 kHz  ·  CW  ·  100 Hz."));
  QCOMPARE(readAll(path_), fileOf({QStringLiteral("sked,7030000,7030000,CW,100")}));
  answer_ = true;
  QTest::mouseClick(control("storeOver"), Qt::LeftButton);
  // The name stays; the rest is the radio's.
  QCOMPARE(readAll(path_), fileOf({QStringLiteral("sked,7041000,7041000,RTTY,100")}));
}

void MemoriesWindowTest::importListsWhatWasSkipped() {
  storeFortyCw("7030", "mine");
  chosenFile_ = fixture("gqrx-bookmarks.csv");
  QTest::mouseClick(control("import"), Qt::LeftButton);
  // Two of its five rows are CW on a band; FT8 (USB), 2 m (FM) and WWV (AM)
  // are not, and are named with their lines.
  QCOMPARE(rows(), 3);
  QCOMPARE(row(1), QStringLiteral("QRP calling  ·  7030.000 kHz  ·  CW  ·  100 Hz"));
  QCOMPARE(row(2), QStringLiteral("NCDXF beacons  ·  14100.000 kHz  ·  CW  ·  100 Hz"));
  QCOMPARE(currentRow(), 1);  // the first one imported
  const QString message = window_->message();
  QVERIFY2(
      message.startsWith(QStringLiteral(
          "Imported 2 channel(s) from gqrx-bookmarks.csv (gqrx bookmarks); 3 row(s) skipped:")),
      qPrintable(message));
  for (const char* line : {"gqrx-bookmarks.csv:7: \"FT8\"", "gqrx-bookmarks.csv:9: \"2m calling\"",
                           "gqrx-bookmarks.csv:10: \"WWV\""}) {
    QVERIFY2(message.contains(QLatin1String(line)), line);
  }
  QCOMPARE(readAll(path_), fileOf({QStringLiteral("mine,7030000,7030000,CW,100"),
                                   QStringLiteral("QRP calling,7030000,7030000,CW,100"),
                                   QStringLiteral("NCDXF beacons,14100000,14100000,CW,100")}));

  // rigmem's CSV: empty channels are passed over and counted.
  chosenFile_ = fixture("rigmem-4.7.csv");
  QTest::mouseClick(control("import"), Qt::LeftButton);
  QVERIFY2(window_->message().contains(QStringLiteral("(hamlib rigmem CSV)")),
           qPrintable(window_->message()));
  QCOMPARE(row(3), QStringLiteral("Net 20m  ·  14060.000 kHz  ·  CW  ·  100 Hz"));
  QCOMPARE(row(4), QStringLiteral("RTTY 40  ·  R 7040.000 / X 7041.000 kHz  ·  RTTY  ·  1 kHz"));
}

void MemoriesWindowTest::importRefusesWhatIsNotAList() {
  storeFortyCw("7030", "mine");
  const QString before = readAll(path_);
  struct Case {
    const char* file;
    QByteArray bytes;
    const char* says;
  };
  QByteArray big(4 * 1024 * 1024 + 1, '\n');
  big.prepend("name,receive_hz,transmit_hz,mode,step_hz\n");
  const Case cases[] = {
      {"binary.csv",
       QByteArray("\x7f"
                  "ELF\x02\x01\x01\0\0\0",
                  10),
       "Nothing imported from"},
      {"big.csv", big, "Nothing imported: "},
      {"missing.csv", {}, "Nothing imported: "},
  };
  for (const Case& c : cases) {
    chosenFile_ = folder_->filePath(QLatin1String(c.file));
    if (!c.bytes.isEmpty()) writeFile(chosenFile_, c.bytes);
    QTest::mouseClick(control("import"), Qt::LeftButton);
    QVERIFY2(window_->message().startsWith(QLatin1String(c.says)), qPrintable(window_->message()));
    QCOMPARE(rows(), 1);
    QCOMPARE(readAll(path_), before);
  }
  // No file chosen: nothing at all.
  chosenFile_.clear();
  const QString said = window_->message();
  QTest::mouseClick(control("import"), Qt::LeftButton);
  QCOMPARE(window_->message(), said);
}

void MemoriesWindowTest::exportWritesTheOwnLayout() {
  storeFortyCw("7030", "Net, Sunday");
  station_->core.setEntryText("7031");
  station_->core.commitEntryToTransmit();
  control<QLineEdit>("channelName")->setText(QStringLiteral("split"));
  QTest::mouseClick(control("storeNew"), Qt::LeftButton);
  chosenFile_ = folder_->filePath(QStringLiteral("out/export.csv"));
  QTest::mouseClick(control("export"), Qt::LeftButton);
  QCOMPARE(readAll(chosenFile_), fileOf({QStringLiteral("\"Net, Sunday\",7030000,7030000,CW,100"),
                                         QStringLiteral("split,7030000,7031000,CW,100")}));
  QCOMPARE(window_->message(), QStringLiteral("Exported 2 channel(s) to ") + chosenFile_);
  // A name without a suffix gets ".csv"; one with any suffix keeps it.
  const QString csvFile = readAll(chosenFile_);
  struct Named {
    const char* chosen;
    const char* written;
  };
  for (const Named& named : {Named{"out/plain", "out/plain.csv"}, Named{"out/dot.", "out/dot.csv"},
                             Named{"out/list.txt", "out/list.txt"}}) {
    chosenFile_ = folder_->filePath(QLatin1String(named.chosen));
    QTest::mouseClick(control("export"), Qt::LeftButton);
    const QString written = folder_->filePath(QLatin1String(named.written));
    QCOMPARE(readAll(written), csvFile);
    QCOMPARE(window_->message(), QStringLiteral("Exported 2 channel(s) to ") + written);
  }
  QVERIFY(!QFile::exists(folder_->filePath(QStringLiteral("out/plain"))));
  chosenFile_ = folder_->filePath(QStringLiteral("out/export.csv"));

  // The export reads back as the same two channels.
  window_->select(0);
  answer_ = true;
  window_->remove();
  window_->remove();
  QCOMPARE(rows(), 0);
  QVERIFY(!control("export")->isEnabled());
  QTest::mouseClick(control("import"), Qt::LeftButton);
  QCOMPARE(rows(), 2);
  QCOMPARE(row(0), QStringLiteral("Net, Sunday  ·  7030.000 kHz  ·  CW  ·  100 Hz"));
  QCOMPARE(row(1), QStringLiteral("split  ·  R 7030.000 / X 7031.000 kHz  ·  CW  ·  100 Hz"));
}

void MemoriesWindowTest::ritAndXitAreSetHereAndShownOnTheStatusLine() {
  TuningCore& core = station_->core;
  core.setEntryText("14060");
  core.commitEntryToBoth();
  auto* rit = control<QCheckBox>("rit");
  auto* ritOffset = control<QDoubleSpinBox>("ritOffset");
  auto* xit = control<QCheckBox>("xit");

  ritOffset->setValue(0.5);
  QCOMPARE(core.snapshot().offsets.ritHz, 500);
  QCOMPARE(core.snapshot().receive, std::string("14060"));  // off: nothing moves
  QTest::mouseClick(rit, Qt::LeftButton);
  QVERIFY(core.snapshot().offsets.ritOn);
  QCOMPARE(core.snapshot().receive, std::string("14060.5"));
  QCOMPARE(core.snapshot().transmit, std::string("14060"));
  // (The short form: the line is full.)
  QVERIFY2(statusShown(station_->control("statusLine")).endsWith(QStringLiteral("RIT +0.50")),
           qPrintable(statusShown(station_->control("statusLine"))));

  // Typed, the offset moves the radio once, when it is entered.
  ritOffset->setFocus();
  ritOffset->selectAll();
  QTest::keyClicks(ritOffset, QStringLiteral("-1.2"));
  QCOMPARE(core.snapshot().offsets.ritHz, 500);
  QTest::keyClick(ritOffset, Qt::Key_Return);
  QCOMPARE(core.snapshot().offsets.ritHz, -1200);
  QCOMPARE(core.snapshot().receive, std::string("14058.8"));

  // One offset at a time: XIT is refused while RIT is on, and its box
  // shows that it is off.
  QTest::mouseClick(xit, Qt::LeftButton);
  QVERIFY(!xit->isChecked());
  QVERIFY(!core.snapshot().offsets.xitOn);
  QCOMPARE(statusShown(station_->control("statusLine")),
           QStringLiteral("XIT: RIT is on, one offset at a time"));

  // Switched over the network, the window follows.
  core.setRit(false);
  QVERIFY(!rit->isChecked());
  core.setXitHz(-2000);
  core.setXit(true);
  QVERIFY(xit->isChecked());
  QCOMPARE(control<QDoubleSpinBox>("xitOffset")->value(), -2.0);
}

void MemoriesWindowTest::aChannelStoredOverTheNetworkShowsAtOnce() {
  storeAsAClientWould({"from rigctld", 3560000, 3560000, Mode::cw, 10});
  QCOMPARE(rows(), 1);
  QCOMPARE(row(0), QStringLiteral("from rigctld  ·  3560.000 kHz  ·  CW  ·  10 Hz"));
  // The window gone, the list goes on without it.
  window_.reset();
  book_->channels().remove(0);
  book_->changed();
  std::string error;
  QVERIFY(book_->flush(error));
}

void MemoriesWindowTest::aFileThatCannotBeWrittenIsSaid() {
  // A folder nobody can make, root included: the file reads as missing,
  // and cannot be written.
  window_.reset();
  book_ = std::make_unique<MemoryBook>("/proc/zarrikon-memories/memories.csv");
  makeWindow();
  storeFortyCw("7030", "kept for the run");
  // The channel is in the list for the run, and the user is told.
  QCOMPARE(rows(), 1);
  QVERIFY2(window_->message().startsWith(QStringLiteral("Not saved: ")),
           qPrintable(window_->message()));
}

void MemoriesWindowTest::ctrlEShowsTheWindow() {
  // From the entry and a frequency field, and from a button. Under X11 a
  // text field claims Ctrl+E as "end of line" (the offscreen platform's keys
  // are not X11's): the window takes the key over before the field can, and
  // opens on the key press, in the order the keys were typed.
  for (const char* from : {"freqselectdisplay", "rcvrfreqdisplay", "key_7"}) {
    window_->hide();
    QVERIFY(!window_->isVisible());
    QApplication::setActiveWindow(&station_->panel);
    QVERIFY(QTest::qWaitForWindowActive(&station_->panel, waitMs));
    QWidget* focus = station_->control(from);
    focus->setFocus();
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_E, Qt::ControlModifier,
                       QStringLiteral("\x05"));
    override.ignore();
    QApplication::sendEvent(focus, &override);
    QVERIFY2(override.isAccepted(), from);
    QVERIFY(!window_->isVisible());
    QTest::keyClick(focus, Qt::Key_E, Qt::ControlModifier);
    QVERIFY2(window_->isVisible(), from);
    QCOMPARE(station_->core.snapshot().receive, std::string("14088"));
  }
  // The same from the window's context menu.
  const auto actions = station_->panel.actions();
  QVERIFY(std::any_of(actions.begin(), actions.end(), [](QAction* action) {
    return action->objectName() == QStringLiteral("showMemories") &&
           action->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_E);
  }));
  QCOMPARE(station_->panel.contextMenuPolicy(), Qt::ActionsContextMenu);
  // Escape hides it again; the radio is left as it was.
  QVERIFY(QTest::qWaitForWindowActive(window_.get(), waitMs));
  QVERIFY(list()->hasFocus());
  QTest::keyClick(list(), Qt::Key_Escape);
  QVERIFY(!window_->isVisible());
}

void MemoriesWindowTest::aClientChangesTheListBeforeTheAnswer_data() {
  QTest::addColumn<QString>("action");
  QTest::addColumn<QString>("requests");
  QTest::addColumn<QStringList>("names");  // the list afterwards, by name
  QTest::addColumn<QString>("says");       // how the message line starts
  QTest::addColumn<QString>("qrpHolds");   // 80m QRP's line in the file, if there
  // "80m QRP", the middle of three, is selected; the requests come while
  // the question is open (delete, store over) or before the click (rename,
  // move, which ask nothing). The radio is on 14088 kHz RTTY.
  const QString qrp = QStringLiteral("80m QRP,3560000,3560000,CW,100");
  const QString qrpStored = QStringLiteral("80m QRP,14088000,14088000,RTTY,100");
  const QString renamed = QStringLiteral("QRP 80,3560000,3560000,CW,100");
  const QString gone;
  const QString lostSaid = QStringLiteral(
      "The list changed: \"80m QRP\" was deleted by another program; no channel is selected");
  const QStringList all{"Net 20m", "80m QRP", "Odd step"};
  const QStringList firstGone{"80m QRP", "Odd step"};
  const QStringList qrpGone{"Net 20m", "Odd step"};
  const QStringList added{"Net 20m", "80m QRP", "Odd step", "channel 3"};
  struct Change {
    const char* name;
    const char* requests;
  };
  const Change changes[] = {
      {"nothing", ""},
      {"the channel before deleted", "E 0 G MCL"},
      {"the channel itself deleted", "E 1 G MCL"},
      {"the channel itself stored over", "E 1 G FROM_VFO"},
      {"a channel stored at the end", "E 3 G FROM_VFO"},
  };
  for (const Change& change : changes) {
    const QString c = QString::fromLatin1(change.name);
    const QString r = QString::fromLatin1(change.requests);
    const bool before = c == QLatin1String("the channel before deleted");
    const bool itself = c == QLatin1String("the channel itself deleted");
    const bool over = c == QLatin1String("the channel itself stored over");
    const bool end = c == QLatin1String("a channel stored at the end");
    const QStringList others = before ? firstGone : itself ? qrpGone : end ? added : all;
    // Delete and store over ask first: done on 80m QRP wherever it went;
    // nothing done when it went or changed while asked.
    QStringList left = others;
    left.removeAll(QStringLiteral("80m QRP"));
    struct Asking {
      const char* row;
      const char* action;
      const char* notDone;
      QStringList listDone;
      QString saysDone;
      QString holdsDone;
    };
    const Asking askings[] = {
        {"delete", "delete", "Nothing deleted", left, "Deleted: 80m QRP  ·  3560.000 kHz", gone},
        {"store over", "storeOver", "Not stored", others, "Stored over: 80m QRP  ·  14088.000 kHz",
         qrpStored},
    };
    for (const Asking& a : askings) {
      const QString notDone = QLatin1String(a.notDone);
      QTest::addRow("%s, %s", a.row, change.name)
          << a.action << r << (itself || over ? others : a.listDone)
          << (itself ? notDone + ": the list changed while you were asked, and \"80m QRP\" is gone"
              : over ? notDone +
                           ": the list changed while you were asked: \"80m QRP\" is now 80m "
                           "QRP  ·  14088.000 kHz  ·  RTTY  ·  100 Hz"
                     : a.saysDone)
          << (itself ? gone
              : over ? qrpStored
                     : a.holdsDone);
    }
    // Rename and move ask nothing: the selection stays on 80m QRP (shown
    // as it now is), or is cleared when it went, which the window says
    // (their buttons are then off).
    QStringList renamedList = others;
    renamedList.replaceInStrings(QStringLiteral("80m QRP"), QStringLiteral("QRP 80"));
    QTest::addRow("rename, %s", change.name)
        << "rename" << r << (itself ? others : renamedList)
        << (itself ? lostSaid : "Renamed \"80m QRP\" to \"QRP 80\"")
        << (itself ? gone
            : over ? QStringLiteral("QRP 80,14088000,14088000,RTTY,100")
                   : renamed);
    QStringList moved = others;
    if (!itself)
      moved.move(moved.indexOf(QStringLiteral("80m QRP")),
                 moved.indexOf(QStringLiteral("80m QRP")) + 1);
    QTest::addRow("move down, %s", change.name)
        << "moveDown" << r << moved
        << (itself ? lostSaid
                   : QStringLiteral("Moved to place %1: 80m QRP")
                         .arg(moved.indexOf(QStringLiteral("80m QRP")) + 1))
        << (itself ? gone
            : over ? qrpStored
                   : qrp);
  }
}

void MemoriesWindowTest::aClientChangesTheListBeforeTheAnswer() {
  QFETCH(QString, action);
  QFETCH(QString, requests);
  QFETCH(QStringList, names);
  QFETCH(QString, says);
  QFETCH(QString, qrpHolds);
  storeThreeAndSelectTheMiddle();
  control<QLineEdit>("channelName")->setText(QStringLiteral("QRP 80"));
  const bool asks = action == QLatin1String("delete") || action == QLatin1String("storeOver");
  std::string answers;
  const std::string sent = requests.toStdString();
  if (asks) {
    window_->setConfirmation([&](const QString& question) {
      questions_.push_back(question);
      answers = clientSays(sent);
      return true;
    });
  } else {
    answers = clientSays(sent);
  }
  QTest::mouseClick(control(qPrintable(action)), Qt::LeftButton);
  // Every request was taken, and any question named 80m QRP.
  QCOMPARE(QString::fromStdString(answers),
           requests.isEmpty() ? QString() : QStringLiteral("RPRT 0\nRPRT 0\n"));
  if (asks) {
    QCOMPARE(questions_.size(), std::size_t{1});
    QVERIFY2(questions_[0].contains(QStringLiteral("\"80m QRP\"")), qPrintable(questions_[0]));
  }
  QStringList listed;
  for (int i = 0; i < rows(); ++i) listed << row(i).section(QStringLiteral("  ·  "), 0, 0);
  QCOMPARE(listed, names);
  QVERIFY2(window_->message().startsWith(says), qPrintable(window_->message()));
  // The file says the same as the window.
  const QString file = readAll(path_);
  for (const QString& name : names) {
    QVERIFY2(file.contains(QLatin1Char('\n') + name + QLatin1Char(',')), qPrintable(name));
  }
  if (qrpHolds.isEmpty()) {
    QVERIFY2(!file.contains(QStringLiteral("80m QRP")) && !file.contains(QStringLiteral("QRP 80")),
             qPrintable(file));
  } else {
    QVERIFY2(file.contains(qrpHolds + QLatin1Char('\n')), qPrintable(file));
  }
}

void MemoriesWindowTest::theSelectionStaysOnItsChannel() {
  storeThreeAndSelectTheMiddle();
  list()->setFocus();
  // A channel before it deleted, one stored at the end: still 80m QRP,
  // and Enter recalls it, not the neighbour that took its row.
  QCOMPARE(clientSays("E 0 G MCL"), std::string("RPRT 0\nRPRT 0\n"));
  QCOMPARE(currentRow(), 0);
  QCOMPARE(clientSays("E 2 G FROM_VFO"), std::string("RPRT 0\nRPRT 0\n"));
  QCOMPARE(currentRow(), 0);
  QCOMPARE(window_->selected(), std::optional<std::size_t>(0));
  QTest::keyClick(list(), Qt::Key_Return);
  QCOMPARE(statusShown(station_->control("statusLine")), QStringLiteral("Memory: 80m QRP"));
  QCOMPARE(station_->core.snapshot().receive, std::string("3560"));

  // Stored over by a client: still selected, and said.
  station_->core.setEntryText("3561");
  station_->core.commitEntryToBoth();
  QSignalSpy said(window_.get(), &MemoriesWindow::announced);
  QCOMPARE(clientSays("E 0 G FROM_VFO"), std::string("RPRT 0\nRPRT 0\n"));
  QCOMPARE(currentRow(), 0);
  QCOMPARE(window_->message(), QStringLiteral("The list changed: \"80m QRP\" is now 3561.000 kHz "
                                              " ·  CW  ·  100 Hz"));
  QCOMPARE(said.size(), 1);

  // Deleted by a client: nothing is selected, and that is said; Enter then
  // recalls nothing.
  QCOMPARE(clientSays("E 0 G MCL"), std::string("RPRT 0\nRPRT 0\n"));
  QCOMPARE(window_->selected(), std::nullopt);
  QCOMPARE(currentRow(), -1);
  QCOMPARE(window_->message(),
           QStringLiteral("The list changed: \"80m QRP\" was deleted by another program; no "
                          "channel is selected"));
  QCOMPARE(said.size(), 2);
  station_->core.selectBand(20);
  const auto before = station_->core.snapshot();
  window_->recall();
  QCOMPARE(station_->core.snapshot().receive, before.receive);
  QCOMPARE(window_->message(), QStringLiteral("Nothing recalled: no channel is selected"));
  // A later change selects nothing of itself.
  QCOMPARE(clientSays("E 2 G FROM_VFO"), std::string("RPRT 0\nRPRT 0\n"));
  QCOMPARE(window_->selected(), std::nullopt);
}

void MemoriesWindowTest::nothingSelectedIsSaid() {
  // An empty list: every action that needs a channel says so, spoken.
  QSignalSpy said(window_.get(), &MemoriesWindow::announced);
  const struct {
    void (MemoriesWindow::*action)();
    const char* says;
  } cases[] = {
      {&MemoriesWindow::recall, "Nothing recalled: no channel is selected"},
      {&MemoriesWindow::storeOver, "Not stored: no channel is selected"},
      {&MemoriesWindow::rename, "Not renamed: no channel is selected"},
      {&MemoriesWindow::remove, "Nothing deleted: no channel is selected"},
      {&MemoriesWindow::moveUp, "Nothing moved: no channel is selected"},
  };
  for (const auto& c : cases) {
    said.clear();
    (window_.get()->*c.action)();
    QCOMPARE(window_->message(), QLatin1String(c.says));
    QCOMPARE(said.size(), 1);
    QCOMPARE(said.at(0).at(0).toString(), QLatin1String(c.says));
  }
  QVERIFY(questions_.empty());
  // With a channel, but none selected: Enter on the list recalls nothing.
  storeAsAClientWould({"sked", 7030000, 7030000, Mode::cw, 100});
  list()->setCurrentIndex({});
  QCOMPARE(window_->selected(), std::nullopt);
  station_->recording.accesses.clear();
  window_->recall();
  QVERIFY(station_->recording.accesses.empty());
  QCOMPARE(window_->message(), QStringLiteral("Nothing recalled: no channel is selected"));
}

void MemoriesWindowTest::aFileImportedAgainAddsNothing() {
  chosenFile_ = fixture("gqrx-bookmarks.csv");
  QTest::mouseClick(control("import"), Qt::LeftButton);
  QCOMPARE(rows(), 2);
  const QString file = readAll(path_);
  window_->select(0);
  QTest::mouseClick(control("import"), Qt::LeftButton);
  QCOMPARE(rows(), 2);
  QCOMPARE(readAll(path_), file);
  QCOMPARE(currentRow(), 0);
  QVERIFY2(window_->message().startsWith(
               QStringLiteral("Imported 0 channel(s) from gqrx-bookmarks.csv (gqrx bookmarks); 2 "
                              "already in the list, not added again; 3 row(s) skipped:")),
           qPrintable(window_->message()));
  // One of them renamed here: that one is a channel of its own again.
  window_->select(1);
  control<QLineEdit>("channelName")->setText(QStringLiteral("beacons"));
  QTest::mouseClick(control("rename"), Qt::LeftButton);
  QTest::mouseClick(control("import"), Qt::LeftButton);
  QCOMPARE(rows(), 3);
  QCOMPARE(row(2), QStringLiteral("NCDXF beacons  ·  14100.000 kHz  ·  CW  ·  100 Hz"));
  QVERIFY2(window_->message().startsWith(QStringLiteral(
               "Imported 1 channel(s) from gqrx-bookmarks.csv (gqrx bookmarks); 1 already in "
               "the list, not added again;")),
           qPrintable(window_->message()));
}

void MemoriesWindowTest::aLongSummaryScrollsInsideTheWindow() {
  // A file of 200 rows none of which is a channel: its summary names 50 of
  // them, one line each.
  QByteArray bad("name,receive_hz,transmit_hz,mode,step_hz\n");
  for (int i = 0; i < 200; ++i) bad += "row " + QByteArray::number(i) + ",1,1,CW,100\n";
  bad += "good,7030000,7030000,CW,100\n";
  chosenFile_ = folder_->filePath(QStringLiteral("bad.csv"));
  writeFile(chosenFile_, bad);
  window_->adjustSize();
  const int height = window_->height();
  const int hint = window_->sizeHint().height();
  QTest::mouseClick(control("import"), Qt::LeftButton);
  QVERIFY2(window_->message().count(QLatin1Char('\n')) >= 50, qPrintable(window_->message()));
  // The window is as tall as it was; the summary scrolls in its area, from
  // its first line.
  QCOMPARE(window_->sizeHint().height(), hint);
  QCOMPARE(window_->height(), height);
  auto* area = control<QScrollArea>("messageArea");
  QTRY_VERIFY_WITH_TIMEOUT(area->verticalScrollBar()->maximum() > 0, waitMs);
  QCOMPARE(area->verticalScrollBar()->value(), 0);
  QVERIFY(area->height() < window_->height() / 2);
}

void MemoriesWindowTest::anOffsetRefusedHereIsSaidHere() {
  // XIT on, then RIT from this window: refused, and said here (shown and
  // spoken) as well as on the status line.
  TuningCore& core = station_->core;
  QVERIFY(!core.setXit(true).has_value());
  QSignalSpy said(window_.get(), &MemoriesWindow::announced);
  QTest::mouseClick(control<QCheckBox>("rit"), Qt::LeftButton);
  QVERIFY(!control<QCheckBox>("rit")->isChecked());
  const QString why = QStringLiteral("RIT: XIT is on, one offset at a time");
  QCOMPARE(window_->message(), why);
  QCOMPARE(said.size(), 1);
  QCOMPARE(said.at(0).at(0).toString(), why);
  QCOMPARE(statusShown(station_->control("statusLine")), why);
  // An offset the transmitter cannot take on this band: said here too.
  QVERIFY(!core.setXit(false).has_value());
  core.setEntryText("14349.5");
  core.commitEntryToBoth();
  QVERIFY(!core.setXit(true).has_value());
  auto* xitOffset = control<QDoubleSpinBox>("xitOffset");
  xitOffset->setValue(1.0);
  QVERIFY2(window_->message().startsWith(QStringLiteral("transmitter: ")),
           qPrintable(window_->message()));
  QCOMPARE(xitOffset->value(), 0.0);
  QCOMPARE(said.size(), 2);
  // A recall refused: said here as well.
  storeAsAClientWould({"wwv", 10000000, 10000000, Mode::cw, 100});
  window_->select(0);
  window_->recall();
  QVERIFY2(window_->message().startsWith(QStringLiteral("Not recalled: ")),
           qPrintable(window_->message()));
  QCOMPARE(said.size(), 3);
}

QTEST_MAIN(MemoriesWindowTest)
#include "MemoriesWindowTest.moc"
