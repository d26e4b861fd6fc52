#pragma once

#include <QObject>

class QPushButton;
class QWidget;

namespace zarrikon {

class SimulatedKey;

// The monitor's key input for the simulated transceiver: the "Key" button,
// held down while pressed, and the space bar, which keys from whichever of
// the monitor's values has the focus as it does on the button itself.
class MonitorKey final : public QObject {
 public:
  // The button is a child of `monitor`; the key must outlive this.
  MonitorKey(SimulatedKey& key, QWidget& monitor);

  QPushButton* button() const { return button_; }
  // Lets the key go if it is held: a monitor that goes away with the key
  // held must not leave the radio transmitting.
  void release();

 protected:
  // Installed on the monitor's values: the space bar.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void setDown(bool down);

  SimulatedKey& key_;
  QPushButton* button_;
};

}  // namespace zarrikon
