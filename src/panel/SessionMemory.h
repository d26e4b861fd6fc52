#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/TuningCore.h"

namespace zarrikon {

// What --remember keeps from one run to the next: the band, the mode, both
// frequencies, each band's calibration, the tuning step, and, for the app,
// whether the link monitor shows and where the windows stand.
//
// It brings the radio back through the model's own commands, as the buttons
// would (the band, the mode, the calibration steps, R and X), after the
// start-up has run as always; so the port sees the start-up, then those
// commands. A band's calibration is kept as the steps that made it, in
// order, and replayed whenever that band is chosen again: the same steps in
// the same order give the same scale to the last bit, and so the same words.
//
// The file is read once and written once, at the end of the run, whole or
// not at all (to a file beside it, then renamed over it). What cannot be
// used is said in one line through `complain` and left out; no value out of
// range ever reaches the model.
class SessionMemory final : public QObject {
  Q_OBJECT
 public:
  // The layout of the file this program writes; a newer one is not read.
  static constexpr int formatVersion = 1;
  // $XDG_CONFIG_HOME/zarrikon/zarrikon.conf, or under ~/.config.
  static QString standardPath();

  // Follows the model's calibration steps and band changes from now on. The
  // model must outlive it.
  SessionMemory(TuningCore& core, QString path, std::function<void(const QString&)> complain);
  ~SessionMemory() override;

  // Reads the file, if there is one.
  void read();
  // After the start-up: the remembered band, mode, calibration, frequencies
  // and step, through the model's commands.
  void restore();
  // Writes the radio's state as it stands now, with what the app set below;
  // a file of a newer version is left as it is. False, with why, when the
  // file could not be written.
  bool write(QString& error);

  // Kept for the app, beside the radio.
  std::optional<bool> monitorShown;
  QByteArray operatorGeometry;
  QByteArray monitorGeometry;

 private:
  // The steps of a band's calibration, as indices of calibrationSteps.
  using Steps = std::vector<int>;

  void follow(const TuningCore::Change& change);
  // Applies the band's remembered steps, if any.
  void replay(int band);
  // Read under the model's lock: the tick may run on a thread of its own.
  int bandNow() const;
  std::string modeNow() const;

  TuningCore& core_;
  QString path_;
  std::function<void(const QString&)> complain_;
  TuningCore::ListenerId listener_ = 0;

  std::map<int, Steps> steps_;
  std::optional<int> band_;
  std::optional<std::string> mode_;
  std::optional<std::string> receive_;
  std::optional<std::string> transmit_;
  std::optional<int> tuningStepHz_;

  // What the model held at the last notice, to tell a step from a reset.
  int lastBand_ = 0;
  double lastScale_ = 0.0;
  bool replaying_ = false;
  bool keepFile_ = false;
};

}  // namespace zarrikon
