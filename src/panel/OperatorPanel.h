#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <map>
#include <optional>

#include "core/MemoryChannels.h"
#include "core/TuningCore.h"
#include "panel/TuningKnob.h"

class QAbstractButton;
class QAction;
class QButtonGroup;
class QComboBox;
class QKeyEvent;
class QWheelEvent;
class QLineEdit;
class QListWidget;

namespace zarrikon {

class ModeButton;
class StatusLine;

// The operator's window, a front end of the tuning model. Every control has
// its handler, named after the control and its event, which runs the model's
// command; the three text fields show the model's
// texts and hand the operator's typing to it, and the window follows every
// change the model announces, whoever made it. It neither starts the radio
// nor ticks it: the station does both.
class OperatorPanel final : public QWidget {
  Q_OBJECT
 public:
  // Builds the controls and shows the model's texts as they are; the window
  // follows the start-up whether it runs before or after. The model must
  // outlive the window.
  explicit OperatorPanel(TuningCore& core, QWidget* parent = nullptr);
  ~OperatorPanel() override;

  TuningCore& core() { return core_; }

  // One control handler, as the control tables hold it.
  using Handler = void (OperatorPanel::*)();

  // The handlers of the controls, each run by a click.
  void eighty_Click() { core_.selectBand(80); }
  void forty_Click() { core_.selectBand(40); }
  void thirty_Click() { core_.selectBand(30); }
  void twenty_Click() { core_.selectBand(20); }
  void seventeen_Click() { core_.selectBand(17); }
  void MODE_CW_Click() { core_.setMode(TuningCore::Mode::cw); }
  void Mode_RTTY_Click() { core_.setMode(TuningCore::Mode::rtty); }
  void key_0_Click() { core_.appendToEntry('0'); }
  void key_1_Click() { core_.appendToEntry('1'); }
  void key_2_Click() { core_.appendToEntry('2'); }
  void key_3_Click() { core_.appendToEntry('3'); }
  void key_4_Click() { core_.appendToEntry('4'); }
  void key_5_Click() { core_.appendToEntry('5'); }
  void key_6_Click() { core_.appendToEntry('6'); }
  void key_7_Click() { core_.appendToEntry('7'); }
  void key_8_Click() { core_.appendToEntry('8'); }
  void key_9_Click() { core_.appendToEntry('9'); }
  void key_dot_Click() { core_.appendToEntry('.'); }
  void key_C_Click() { core_.clearEntry(); }
  void key_R_Click() { core_.commitEntryToReceive(); }
  void key_X_Click() { core_.commitEntryToTransmit(); }
  void key_XandR_Click() { core_.commitEntryToBoth(); }
  void key_RU_Click() { core_.stepReceiveUp(); }
  void key_RD_Click() { core_.stepReceiveDown(); }
  void key_XU_Click() { core_.stepTransmitUp(); }
  void key_XD_Click() { core_.stepTransmitDown(); }
  void key_SWAP_Click() { core_.exchangeFrequencies(); }
  void key_RequX_Click() { core_.copyTransmitToReceive(); }
  void keyX_equR_Click() { core_.copyReceiveToTransmit(); }
  void key_QRP_R_Click() { core_.receiveOnHomeFrequency(); }
  void key_QRP_X_Click() { core_.transmitOnHomeFrequency(); }
  void key_Lend_Click() { core_.transmitOnLowerEdge(); }
  void key_middle_Click() { core_.transmitOnBandMiddle(); }
  void key_Uend_Click() { core_.transmitOnUpperEdge(); }
  void key_WWV_click() { core_.receiveWwv(); }
  void key_CHU_Click() { core_.receiveChu(); }
  void key_W1AW_Click() { core_.receiveW1aw(); }
  void Beacons_Click() { core_.receiveBeacons(); }
  void Calibrate_Click();

  // The band stack's gesture on a band button: Shift with a click or the
  // space bar, or the band's key (Shift+F1 to F5 as the buttons run, 80 m
  // to 17 m; Shift+F8 kept for 80 m). Recalls the band's next slot through
  // the model and has the status line say which; an empty stack changes
  // nothing and says so.
  void recallBandStack(int band);

  // A problem the operator should see without a terminal (a settings,
  // memories or band plan file refused, a failed save): said once in the
  // status line, and listed in one notice box that stays until the
  // operator closes it; readers hear it as an alert. Later problems join
  // the open box rather than stack up boxes.
  void notice(const QString& message);

  // A memory channel recalled through the model (recallChannel): the status
  // line says which, with the changes, or why it was refused, which is also
  // given back.
  std::optional<std::string> recallMemory(const MemoryChannel& channel);

 protected:
  // The keyboard on the push buttons: see keyOnButton().
  bool eventFilter(QObject* watched, QEvent* event) override;
  // The command keys from controls that pass keys on: see commandKey().
  bool event(QEvent* event) override;

 private:
  // Alt+R, Alt+X, Alt+B, Alt+C as key presses, in the order they were typed:
  // true when `event` was one and is taken.
  bool commandKey(QEvent* event);
  void buildControls();
  void buildBandButtons();
  void buildFrequencyFields();
  void buildPushButtons();
  void buildLabels();
  void buildCalibrationList();
  void buildStepChooser();
  // The tuning knob on the receive and transmit fields: the wheel's notches
  // and Up/Down step that side by the tuning step. True when taken.
  bool knobEvent(QObject* watched, QEvent* event);
  // What readers and the keyboard need beyond the layout: the status line,
  // the reader actions, the focus mark and the tab order.
  void buildForReaders();
  // The mode buttons' state for readers, and the status line with the
  // command's note on the entry, if any.
  void showForReaders(const std::string& mode, bool announce,
                      const TuningCore::EntryNote* note = nullptr);
  // Picks the largest font that lets every caption fit its fixed box.
  void fitFont();
  // The text fields' keys: the numeric keypad's decimal key types "."
  // whatever the layout makes of it, and Return in the entry field, which
  // sends nothing, has the status line say which keys do. True when taken.
  bool fieldKey(QObject* watched, const QKeyEvent& event);
  // While a push button has the focus, a digit or "." typed runs that keypad
  // key's handler (the numeric keypad's decimal key counts as "."), Escape
  // runs "C"'s, and Return or Enter clicks the button; any other character
  // typed goes to the end of the entry as typed.
  // True when the key was taken.
  // A null button: only the typed characters and Escape.
  bool keyOnButton(QAbstractButton* button, const QKeyEvent& event);
  // The same keys on the calibration list, but for Return and Enter, which
  // are the list's own.
  bool keyOnList(const QKeyEvent& event);
  // Shows what the model changed.
  void follow(const TuningCore::Change& change);
  // The band stack's keys, and its gesture in the band buttons' tooltips.
  void buildBandStackKeys();
  // RIT and XIT as checkable actions with a key each, in the context menu.
  void buildOffsetActions();
  // The actions checked as the model has the offsets, each named with its
  // offset.
  void showOffsetActions(const TuningCore::Offsets& offsets);

  TuningCore& core_;
  TuningCore::ListenerId listener_ = 0;
  QButtonGroup* bands_ = nullptr;
  QLineEdit* freqselectdisplay_ = nullptr;
  QLineEdit* rcvrfreqdisplay_ = nullptr;
  QLineEdit* xmtrfreqdisplay_ = nullptr;
  QListWidget* Calibrate_ = nullptr;
  QComboBox* tuningStep_ = nullptr;
  StatusLine* statusLine_ = nullptr;
  QPointer<QMessageBox> notices_;
  QAction* rit_ = nullptr;
  QAction* xit_ = nullptr;
  TuningKnob knob_{core_};
  // CW, then RTTY.
  std::array<ModeButton*, 2> modeButtons_{};
  // Changes that are not announced: the operator's typing into a field,
  // which the reader echoes already.
  bool silent_ = false;
  // The keypad keys by the character they append, and the clear key.
  std::map<QChar, Handler> keypad_;
  Handler clear_ = nullptr;
  // A recall whose changes the status line has not shown yet.
  std::optional<TuningCore::StackRecall> stackRecalled_;
  // The name of a memory channel recalled, until its changes are shown.
  std::optional<QString> memoryRecalled_;
};

}  // namespace zarrikon
