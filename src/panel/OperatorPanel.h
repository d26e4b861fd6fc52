#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <map>

#include "core/TuningCore.h"

class QAbstractButton;
class QButtonGroup;
class QKeyEvent;
class QLineEdit;
class QListWidget;
class QTimer;

namespace zarrikon {

class ModeButton;
class StatusLine;

// The operator's window, a front end of the tuning model. Every control runs
// the model's handler of its name; the three text fields show the model's
// texts and hand the operator's typing to it, and the window follows every
// change the model announces, whoever made it.
class OperatorPanel final : public QWidget {
  Q_OBJECT
 public:
  // Builds the controls, then runs the load event (the start-up), so the
  // radio is set up before the window is first shown. The model must outlive
  // the window.
  explicit OperatorPanel(TuningCore& core, QWidget* parent = nullptr);
  ~OperatorPanel() override;

  TuningCore& core() { return core_; }

  // One control handler, as the control tables hold it.
  using Handler = void (*)(OperatorPanel&);

 signals:
  // Emitted after every handler and every tick has run to its end.
  void handlerRan();

 protected:
  // The keyboard on the push buttons: see keyOnButton().
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildControls();
  // What readers and the keyboard need beyond the layout: the status line,
  // the reader actions, the focus mark and the tab order.
  void buildForReaders();
  // The mode buttons' state for readers, and the status line.
  void showForReaders();
  // Picks the largest font that lets every caption fit its fixed box.
  void fitFont();
  void run(Handler handler);
  // While a push button has the focus, a digit or "." typed runs that keypad
  // key's handler, Escape runs "C"'s, and Return or Enter clicks the button.
  // True when the key was taken.
  // A null button: only the keypad's characters and Escape.
  bool keyOnButton(QAbstractButton* button, const QKeyEvent& event);
  // The same keys on the calibration list, but for Return and Enter, which
  // are the list's own.
  bool keyOnList(const QKeyEvent& event);
  void Form_Load();
  void Timer1_Timer();
  void Calibrate_Click();
  // Shows what the model changed.
  void follow(const TuningCore::Change& change);

  TuningCore& core_;
  TuningCore::ListenerId listener_ = 0;
  QButtonGroup* bands_ = nullptr;
  QLineEdit* freqselectdisplay_ = nullptr;
  QLineEdit* rcvrfreqdisplay_ = nullptr;
  QLineEdit* xmtrfreqdisplay_ = nullptr;
  QListWidget* Calibrate_ = nullptr;
  QTimer* Timer1_ = nullptr;
  StatusLine* statusLine_ = nullptr;
  // CW, then RTTY.
  std::array<ModeButton*, 2> modeButtons_{};
  // Changes that are not announced: the start-up, and the operator's typing
  // into a field, which the reader echoes already.
  bool silent_ = false;
  // The keypad keys by the character they append, and the clear key.
  std::map<QChar, Handler> keypad_;
  Handler clear_ = nullptr;
};

}  // namespace zarrikon
