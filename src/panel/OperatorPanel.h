#pragma once

#include <QString>
#include <QWidget>
#include <string>
#include <string_view>

#include "core/FieldTexts.h"
#include "core/TuningCore.h"
#include "panel/PanelCommands.h"
#include "port/Port.h"

class QLineEdit;
class QListWidget;
class QTimer;

namespace zarrikon {

// The operator's window. Its three text fields are the only record of the
// entry, receive and transmit frequencies: the tuning core reads and writes
// them through FieldTexts. Every control runs the handler of its name.
class OperatorPanel final : public QWidget, public FieldTexts {
  Q_OBJECT
 public:
  // Builds the controls, then runs the load event (the start-up), so the
  // radio is set up before the window is first shown.
  explicit OperatorPanel(Port& port, QWidget* parent = nullptr);
  ~OperatorPanel() override;

  TuningCore& core() { return core_; }
  PanelCommands& commands() { return commands_; }

  // FieldTexts, on the window's own text fields.
  std::string entryText() const override;
  std::string receiveText() const override;
  std::string transmitText() const override;
  void setEntryText(std::string_view text) override;
  void setReceiveText(std::string_view text) override;
  void setTransmitText(std::string_view text) override;

  // One control handler, as the control tables hold it.
  using Handler = void (*)(OperatorPanel&);

 signals:
  // Emitted after every handler and every tick has run to its end.
  void handlerRan();

 private:
  void buildControls();
  // Picks the largest font that lets every caption fit its fixed box.
  void fitFont();
  void run(Handler handler);
  void Form_Load();
  void Timer1_Timer();
  void Calibrate_Click();

  TuningCore core_;
  PanelCommands commands_;
  QLineEdit* freqselectdisplay_ = nullptr;
  QLineEdit* rcvrfreqdisplay_ = nullptr;
  QLineEdit* xmtrfreqdisplay_ = nullptr;
  QListWidget* Calibrate_ = nullptr;
  QTimer* Timer1_ = nullptr;
};

}  // namespace zarrikon
