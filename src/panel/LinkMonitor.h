#pragma once

#include <QElapsedTimer>
#include <QLabel>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/TuningCore.h"
#include "port/LinkTap.h"
#include "station/SimulatedKey.h"
#include "station/Station.h"

namespace zarrikon {

class MonitorKey;
class MonitorPlacement;
class OperatorPanel;
class ValueField;

// A window beside the operator window that shows, in words, what the radio
// was sent: band, mode, receive or transmit, the frequencies the registers
// were last loaded for, the calibration, the registers themselves, and the
// words loaded and framing errors. It learns the registers from the tap on
// the port, so it shows the same with a real port as with the simulated one,
// and what each load was for, and the band, mode and key reading from the
// tuning model.
//
// With the simulated transceiver it also has the "Key" button, which holds
// the simulated key down while pressed.
//
// What changes is repainted alone and at once. The word count, which moves
// at every tick, is brought up to date with any other change it shows, and
// at most every counterIntervalMs while someone watches it (the pointer over
// it or the keyboard focus on it): a station at rest wakes no one for it.
// Nothing runs while it is hidden but the note of what each register was
// loaded for. Closing it only hides it.
class LinkMonitor final : public QWidget {
  Q_OBJECT
 public:
  // A network client as the monitor lists it.
  struct NetworkClient {
    QString peer;        // "127.0.0.1:40522"
    QString since;       // "17:02:09"
    QString lastChange;  // "F 14060000 at 17:03:11", or empty
  };

  // Each repaint costs an X round trip, which on a battery counts at rest:
  // the word count, while watched, shows every two seconds, as often as the
  // station passes on a tick that moved nothing else.
  static constexpr int counterIntervalMs = Station::countsIntervalMs;
  static constexpr int counterSlackMs = TuningCore::tickIntervalMs / 2;

  // `key` is the simulated key, or nullptr with a real port. The tap, the
  // model and the key must outlive the monitor; the tap must watch the
  // model's tuning (watchTuning) for the frequencies to show.
  LinkMonitor(LinkTap& tap, TuningCore& core, SimulatedKey* key = nullptr,
              QWidget* parent = nullptr);
  ~LinkMonitor() override;

  // Shows the monitor beside `anchor`'s window, wholly on that window's
  // screen, once that window is on the screen; raises it if already shown.
  // At the monitor's first showing the two are placed together: that window
  // may move to make room (see placeTogether()) unless keepAnchorInPlace()
  // said otherwise. Ctrl+M never moves it. A monitor the user has moved
  // shows again where the user left it.
  void showBeside(QWidget* anchor);
  // The operator window's place is the user's (given on the command line):
  // never move it.
  void keepAnchorInPlace();
  // Ctrl+M in `operatorWindow` shows the monitor beside it again.
  void attach(OperatorPanel* operatorWindow);

  // With a network server: the connected clients, in the order they came,
  // each with the last request that changed the radio. A client not listed
  // before is announced to the reader once, as the newest client.
  void showClients(const std::vector<NetworkClient>& clients);

 public slots:
  // Shows what changed since the last call: at the end of every command and
  // every tick, which the model announces.
  void refresh();

 protected:
  void showEvent(QShowEvent* event) override;
  // The pointer and the focus on the word count: see watchCount().
  bool eventFilter(QObject* watched, QEvent* event) override;
  // A monitor that goes away with the key held must not leave the radio
  // transmitting.
  void hideEvent(QHideEvent* event) override;

 private:
  // The raw values last shown, so that a text is formed only on a change.
  struct Shown {
    std::int16_t band = 0;
    std::string mode;
    std::optional<bool> keyDown;
    double scale = -1;
    std::array<std::uint32_t, 2> registers{};
    std::array<LinkTap::LoadedFor, 2> loaded{};
    bool valid = false;
  };

  // The value fields, captioned, in a fixed grid.
  void buildFields();
  // What the model says (band, mode, key line, calibration), and what the
  // registers were sent; `all` shows every value, changed or not.
  void showModel(const RadioState& state, std::optional<bool> keyDown, bool all);
  void showRegisters(const LinkTap::Snapshot& sent, bool all);
  // `now` paints them at once, in the current pass of the event loop.
  void showCounters(const LinkTap::Snapshot& sent, bool now);
  // The station wakes the event thread for the count alone only while the
  // monitor shows and the count is watched; watching starts with it shown
  // as it is now.
  void watchCount();

  LinkTap& tap_;
  TuningCore& core_;
  SimulatedKey* key_;
  TuningCore::ListenerId listener_ = 0;

  Shown shown_;
  std::uint64_t shownWords_ = 0;
  std::uint64_t shownErrors_ = 0;
  QElapsedTimer sinceCounters_;
  bool pointerOnCount_ = false;

  std::unique_ptr<MonitorPlacement> placement_;
  MonitorKey* keyInput_ = nullptr;  // a child; none with a real port

  ValueField* band_ = nullptr;
  ValueField* mode_ = nullptr;
  ValueField* keyLine_ = nullptr;
  ValueField* receiveKHz_ = nullptr;
  ValueField* transmitKHz_ = nullptr;
  ValueField* calibration_ = nullptr;
  ValueField* receiveHex_ = nullptr;
  ValueField* transmitHex_ = nullptr;
  ValueField* wordCount_ = nullptr;
  ValueField* framingErrors_ = nullptr;
  // The network's clients: none until showClients() is first called.
  ValueField* newestClient_ = nullptr;
  QLabel* clientList_ = nullptr;
  std::vector<QString> listedPeers_;
};

}  // namespace zarrikon
