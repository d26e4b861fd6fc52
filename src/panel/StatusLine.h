#pragma once

#include <QObject>
#include <QRect>
#include <QString>
#include <optional>
#include <string>

#include "core/TuningCore.h"

class QWidget;

namespace zarrikon {

class ValueField;

// The status line of the operator window: the band, the mode and receive or
// transmit, for everyone and so for readers too, with a real port as with
// the simulated one. Each change a command or the key line makes is
// announced once to screen readers, as a notification that comes into view
// (Orca speaks one whenever it is shown); an idle tick announces nothing.
class StatusLine final : public QObject {
  Q_OBJECT
 public:
  // The line goes into `window` at `place`.
  StatusLine(TuningCore& core, QWidget* window, const QRect& place);

  ValueField* field() const { return field_; }

  // Shows the model's state; with `announce`, says what changed since the
  // last call. The operator's own typing is echoed by the reader already:
  // it is taken in without a word.
  void refresh(bool announce);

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
  };

  void announceNow(const QString& words);

  TuningCore& core_;
  ValueField* field_ = nullptr;
  QWidget* announcer_ = nullptr;
  std::optional<Seen> seen_;
};

}  // namespace zarrikon
