#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "core/FieldTexts.h"
#include "core/TuningCore.h"
#include "panel/SimulatorWindow.h"
#include "port/SimulatedPort.h"

namespace zarrikon {
namespace {

// Figures worked out by hand: on 20 m the start-up's receive word for
// 14088 kHz is (14088 - 5185) * 1000 * 85.89934592 = 764761876.72576, sent as
// 764761876 = 0x2D955714, which sets 764761876 / 85.89934592 / 1000 =
// 8902.99999155 kHz; the transmit word is 14088 * 1000 * 85.89934592 =
// 1210149985.32096, sent as 1210149985 = 0x48216C61.
constexpr double scale20 = 85.89934592;
constexpr double receiveStartKHz = 764761876.0 / scale20 / 1000.0;

class SimulatorWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core.startUp();
    window = std::make_unique<SimulatorWindow>(port, core);
    window->show();
    window->refresh();
  }

  QString text(const char* name) const {
    auto* label = window->findChild<QLabel*>(QString::fromLatin1(name));
    EXPECT_NE(label, nullptr) << name;
    return label ? label->text() : QString();
  }
  // The number at the front of a "... kHz" text.
  double kHz(const char* name) const {
    const QString t = text(name);
    EXPECT_TRUE(t.endsWith(QStringLiteral(" kHz"))) << t.toStdString();
    bool ok = false;
    const double value = t.chopped(4).toDouble(&ok);
    EXPECT_TRUE(ok) << t.toStdString();
    return value;
  }
  QPushButton* keyButton() const {
    auto* button = window->findChild<QPushButton*>(QStringLiteral("keyButton"));
    EXPECT_NE(button, nullptr);
    return button;
  }

  SimulatedPort port;
  PlainFieldTexts fields;
  TuningCore core{port, fields};
  std::unique_ptr<SimulatorWindow> window;
};

TEST_F(SimulatorWindowTest, AfterStartUpShowsTheRegistersAndFrequenciesTheSynthesizerHolds) {
  ASSERT_EQ(port.synthesizer().receiveRegister(), 764761876U);
  ASSERT_EQ(port.synthesizer().transmitRegister(), 1210149985U);

  EXPECT_EQ(text("receiveHex"), QStringLiteral("0x2D955714"));
  EXPECT_EQ(text("receiveDecimal"), QStringLiteral("764761876"));
  EXPECT_EQ(text("receiveKHz"), QStringLiteral("8903.000 kHz"));
  EXPECT_NEAR(kHz("receiveKHz"), receiveStartKHz, 0.0005);
  EXPECT_EQ(text("receiveTunedKHz"), QStringLiteral("14088.000 kHz"));
  EXPECT_NEAR(kHz("receiveTunedKHz"), receiveStartKHz - (-5185), 0.0005);

  EXPECT_EQ(text("transmitHex"), QStringLiteral("0x48216C61"));
  EXPECT_EQ(text("transmitDecimal"), QStringLiteral("1210149985"));
  EXPECT_EQ(text("transmitKHz"), QStringLiteral("14088.000 kHz"));
  EXPECT_NEAR(kHz("transmitKHz"), 1210149985.0 / scale20 / 1000.0, 0.0005);

  EXPECT_EQ(text("modeLine"), QStringLiteral("Mode line: low"));
  EXPECT_EQ(text("keyLine"), QStringLiteral("Key: up"));
  // Band setup: 0xFFFF, a receive and a transmit load, 0xC000 (10 words);
  // then a receive load by the RTTY entry and one more by the key-line
  // reading: 18 words.
  EXPECT_EQ(text("wordCount"), QStringLiteral("Words loaded: 18"));
  EXPECT_EQ(text("lastResetWord"), QStringLiteral("Last reset word: 0xC000"));
  EXPECT_EQ(text("framingErrors"), QStringLiteral("Framing errors: 0"));
}

TEST_F(SimulatorWindowTest, HoldingKeyMakesTheNextTickTransmitAndReleasingBringsReceiveBack) {
  // A transmit frequency the start-up did not load, so the load shows.
  // 14090 kHz: 14090 * 1000 * 85.89934592 = 1210321784.0128 = 0x48240B78;
  // in RTTY the receive register then holds that minus 170 * 85.89934592,
  // 1210307181.1239936, which sets 14089.830 kHz.
  fields.transmit = "14090";
  const auto accessesBefore = port.accessCount();

  QTest::mousePress(keyButton(), Qt::LeftButton);
  EXPECT_TRUE(port.keyDown());
  EXPECT_EQ(text("keyLine"), QStringLiteral("Key: down"));
  // The button only moves the key line: nothing reaches the synthesizer and
  // no field changes until the operator window's tick.
  EXPECT_EQ(port.accessCount(), accessesBefore);
  EXPECT_EQ(port.synthesizer().transmitRegister(), 1210149985U);
  EXPECT_EQ(fields.receive, "14088");
  EXPECT_EQ(fields.transmit, "14090");
  EXPECT_EQ(fields.entry, "");

  core.modeTick();
  window->refresh();
  EXPECT_EQ(port.synthesizer().transmitRegister(), 1210321784U);
  EXPECT_EQ(text("transmitHex"), QStringLiteral("0x48240B78"));
  EXPECT_EQ(text("transmitDecimal"), QStringLiteral("1210321784"));
  EXPECT_EQ(text("transmitKHz"), QStringLiteral("14090.000 kHz"));
  EXPECT_EQ(text("receiveDecimal"), QStringLiteral("1210307181"));
  EXPECT_EQ(text("receiveKHz"), QStringLiteral("14089.830 kHz"));
  // The shift word carries no offset: it tunes no receiver.
  EXPECT_EQ(text("receiveTunedKHz"), QStringLiteral("\u2014 (RTTY shift)"));
  EXPECT_EQ(text("modeLine"), QStringLiteral("Mode line: high"));

  QTest::mouseRelease(keyButton(), Qt::LeftButton);
  EXPECT_FALSE(port.keyDown());
  EXPECT_EQ(text("keyLine"), QStringLiteral("Key: up"));
  core.modeTick();
  window->refresh();
  EXPECT_EQ(text("receiveHex"), QStringLiteral("0x2D955714"));
  EXPECT_EQ(text("receiveTunedKHz"), QStringLiteral("14088.000 kHz"));
  EXPECT_EQ(text("modeLine"), QStringLiteral("Mode line: low"));
  EXPECT_EQ(text("transmitDecimal"), QStringLiteral("1210321784"));  // left alone
}

TEST_F(SimulatorWindowTest, TheSpaceBarHoldsTheKeyWhileTheButtonHasFocus) {
  keyButton()->setFocus();
  QTest::keyPress(keyButton(), Qt::Key_Space);
  EXPECT_TRUE(port.keyDown());
  EXPECT_EQ(text("keyLine"), QStringLiteral("Key: down"));
  QTest::keyRelease(keyButton(), Qt::Key_Space);
  EXPECT_FALSE(port.keyDown());
  EXPECT_EQ(text("keyLine"), QStringLiteral("Key: up"));
}

TEST_F(SimulatorWindowTest, HidingTheWindowWithTheKeyHeldLetsItGo) {
  QTest::mousePress(keyButton(), Qt::LeftButton);
  ASSERT_TRUE(port.keyDown());
  window->hide();
  EXPECT_FALSE(port.keyDown());
}

TEST_F(SimulatorWindowTest, FrequenciesFollowTheScaleAndOffsetOfTheCurrentBand) {
  // 80 m RTTY home 3588 kHz: receive ((3588 + 5185) * 1000) * 171.7986918 =
  // 1507189923.1614 (0x59D5E4A3), which sets 8773.000 kHz, tuned 8773 - 5185;
  // transmit (3588 * 1000) * 171.7986918 = 616413706.1784.
  core.eighty_Click();
  window->refresh();
  EXPECT_EQ(text("receiveHex"), QStringLiteral("0x59D5E4A3"));
  EXPECT_EQ(text("receiveKHz"), QStringLiteral("8773.000 kHz"));
  EXPECT_EQ(text("receiveTunedKHz"), QStringLiteral("3588.000 kHz"));
  EXPECT_EQ(text("transmitDecimal"), QStringLiteral("616413706"));
  EXPECT_EQ(text("transmitKHz"), QStringLiteral("3588.000 kHz"));
  EXPECT_TRUE(text("scale").contains(QStringLiteral("171.7986918"))) << text("scale").toStdString();
}

TEST(SimulatorWindowFresh, BeforeAnyWordAndAfterABrokenFrame) {
  SimulatedPort port;
  PlainFieldTexts fields;
  TuningCore core(port, fields);
  SimulatorWindow window(port, core);
  const auto label = [&window](const char* name) {
    auto* l = window.findChild<QLabel*>(QString::fromLatin1(name));
    return l ? l->text() : QStringLiteral("(missing)");
  };
  EXPECT_EQ(label("receiveHex"), QStringLiteral("0x00000000"));
  EXPECT_EQ(label("wordCount"), QStringLiteral("Words loaded: 0"));
  EXPECT_EQ(label("lastResetWord"), QStringLiteral("Last reset word: none"));

  // A frame opened and closed with no bit in it is a framing error.
  port.writePort(890, 213);
  port.writePort(890, 212);
  window.refresh();
  EXPECT_EQ(label("framingErrors"), QStringLiteral("Framing errors: 1"));
  EXPECT_EQ(label("wordCount"), QStringLiteral("Words loaded: 0"));
}

TEST(SimulatorWindowFresh, IsItsOwnWindowWithNamedIndicators) {
  SimulatedPort port;
  PlainFieldTexts fields;
  TuningCore core(port, fields);
  QWidget owner;
  SimulatorWindow window(port, core, &owner);
  EXPECT_TRUE(window.isWindow());
  EXPECT_EQ(window.windowTitle(), QStringLiteral("ZARRIKON simulated transceiver"));
  const char* names[] = {"receiveHex",   "receiveDecimal",  "receiveKHz",  "receiveTunedKHz",
                         "transmitHex",  "transmitDecimal", "transmitKHz", "scale",
                         "modeLine",     "keyLine",         "wordCount",   "lastResetWord",
                         "framingErrors"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    auto* label = window.findChild<QLabel*>(QString::fromLatin1(name));
    ASSERT_NE(label, nullptr);
    EXPECT_FALSE(label->accessibleName().isEmpty());
  }
  auto* key = window.findChild<QPushButton*>(QStringLiteral("keyButton"));
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->text(), QStringLiteral("Key"));
}

}  // namespace
}  // namespace zarrikon

int main(int argc, char** argv) {
  // Never a real window, also when CTest lists the tests without the
  // environment the tests run with.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
