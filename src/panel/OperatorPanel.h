#pragma once

#include <QString>
#include <QWidget>
#include <map>

#include "core/TuningCore.h"

class QAbstractButton;
class QButtonGroup;
class QKeyEvent;
class QLineEdit;
class QListWidget;

namespace zarrikon {

// The operator's window, a front end of the tuning model. Every control runs
// the model's handler of its name; the three text fields show the model's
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
  using Handler = void (*)(OperatorPanel&);

 signals:
  // Emitted after the handler of a control has run to its end.
  void handlerRan();

 protected:
  // The keyboard on the push buttons: see keyOnButton().
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildControls();
  // Picks the largest font that lets every caption fit its fixed box.
  void fitFont();
  void run(Handler handler);
  // While a push button has the focus, a digit or "." typed runs that keypad
  // key's handler, Escape runs "C"'s, and Return or Enter clicks the button.
  // True when the key was taken.
  bool keyOnButton(QAbstractButton* button, const QKeyEvent& event);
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
  // The keypad keys by the character they append, and the clear key.
  std::map<QChar, Handler> keypad_;
  Handler clear_ = nullptr;
};

}  // namespace zarrikon
