#pragma once

#include <QColor>
#include <QObject>
#include <QRect>
#include <QString>
#include <optional>
#include <string>

#include "core/TuningCore.h"

class QTimer;
class QWidget;

namespace zarrikon {

class Announcer;
class ValueField;

// The status line of the operator window: the band, the mode and receive or
// transmit, for everyone and so for readers too, with a real port as with
// the simulated one. Each change a command or the key line makes is
// announced once to screen readers, as a notification that comes into view
// (Orca speaks one whenever it is shown); an idle tick announces nothing.
//
// Three things take the line's place for a while. Why a command refused the
// entry, or what it read of it, shows for messageMs (the timer runs only
// then). A side held on its last frequency because its field does not hold a
// number shows, in warning colours, for as long as it is held. A transmit
// frequency outside the band's edges, or none at all (an empty field, zero,
// not a number), shows in the same colours for as long as it lasts. Each is
// announced once. A calibration trim in force ends the state's line, after
// RIT or XIT when one is on.
class StatusLine final : public QObject {
  Q_OBJECT
 public:
  // The line goes into `window` at `place`.
  StatusLine(TuningCore& core, QWidget* window, const QRect& place);

  ValueField* field() const { return field_; }
  // The line's background: invalid while it shows the state.
  QColor background() const;

  // Shows the model's state; with `announce`, says what changed since the
  // last call. The operator's own typing is echoed by the reader already:
  // it is taken in without a word.
  // A note, why the command refused the entry or what it read of it, shows
  // for messageMs and is said first.
  void refresh(bool announce, const TuningCore::EntryNote* note = nullptr);

  // A message of the window's own, shown for messageMs and said once, as a
  // note is.
  void tell(const QString& shown, const QString& spoken);
  // The same for a message that comes with a command's changes (a band
  // stack's recall): shown now, and said once, before the changes, when
  // the next refresh announces them.
  void tellWithChanges(const QString& shown, const QString& spoken);

  static constexpr int messageMs = 6000;
  // The warning's colours: white on a dark red, which stands out in light
  // and dark themes alike.
  static QColor warningBackground();
  static QColor warningForeground();

 signals:
  void announced(const QString& words);

 private:
  struct Seen {
    int band = 0;
    std::string mode;
    std::optional<bool> keyDown;
    std::string receive;
    std::string transmit;
    QString calibration;
    std::optional<TuningCore::Held> receiveHeld;
    std::optional<TuningCore::Held> transmitHeld;
    std::optional<double> transmitTunedKHz;
    TuningCore::Offsets offsets;
  };

  struct Words {
    QString shown;
    QString spoken;
  };

  static Words noteWords(const TuningCore::EntryNote& note);
  // RIT or XIT in force, as the state's line shows and says it; nothing
  // when both are off.
  static Words offsetWords(const TuningCore::Offsets& offsets);
  // The held side the key state makes the more pressing, if any, in the
  // longest words that fit the line.
  Words heldWords(const Seen& now) const;
  // The transmit frequency against the band: outside it, none at all, or a
  // field that does not say where the transmitter is.
  Words warningWords(const Seen& now) const;
  void announceNow(const QString& words);
  // Shows the message, else the hold, else the warning, else the state.
  void show();

  TuningCore& core_;
  ValueField* field_ = nullptr;
  Announcer* announcer_ = nullptr;
  QTimer* messageTimer_ = nullptr;
  // What the line shows, for its tooltip.
  QString tip_;
  std::optional<Seen> seen_;
  Words state_;
  Words held_;
  Words warning_;
  Words message_;
  // tellWithChanges()'s words, until a refresh says them.
  QString saidWithChanges_;
};

}  // namespace zarrikon
