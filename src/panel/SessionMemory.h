#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/TuningCore.h"

namespace zarrikon {

// What --remember keeps from one run to the next: the band, the mode, both
// frequencies and the tuning step, shared by every port; and, for the port
// the program was started with, each band's calibration (its scale) and
// whether the link monitor shows, and its band stacks; and where the windows
// stand.
//
// It brings the radio back through the model's own commands, as the buttons
// would (the band, the mode, R and X), after the start-up has run as always;
// so the port sees the start-up, then those commands. Each band's scale is
// the model's own (TuningCore::bandScale): the file holds it as a number that
// reads back to the same double, and the model applies it when that band is
// chosen. A scale further than scaleBound from the band table's is refused.
//
// Nothing the user wrote is lost: a file that cannot be used at all is moved
// aside, and a file with a value that cannot be used is copied aside, before
// this run's end replaces it; the line through `complain` says where. The
// other ports' sections are written back as they were read. The file is
// written once, at the end of the run, whole or not at all: to a fresh
// temporary beside it (beside its target, for a symbolic link), synced, then
// renamed over it, with its mode kept.
class SessionMemory final {
 public:
  // The layout of the file this program writes; a newer one is not read nor
  // replaced. Version 1 (calibration kept as clicks, one for every port) is
  // read into this one.
  static constexpr int formatVersion = 2;
  // How far a band's scale may stand from the band table's, as a fraction:
  // 0.1 %, ten times the worst a synthesizer's reference crystal drifts
  // (100 ppm over temperature and years), so no real trim comes near it; at
  // 17 m it is 18 kHz, far more than any crystal's error.
  static constexpr double scaleBound = 0.001;
  // A settings file larger than this is not one this program wrote.
  static constexpr qint64 largestFile = 1 << 20;
  // $XDG_CONFIG_HOME/zarrikon/zarrikon.conf, or under ~/.config.
  static QString standardPath();

  // `port` names the port the program was started with (see portKey in the
  // app's options): the calibration and the monitor's setting are its own.
  // From now on the model keeps each band's trim across band changes. The
  // model must outlive it.
  SessionMemory(TuningCore& core, QString path, std::string port,
                std::function<void(const QString&)> complain);
  ~SessionMemory();
  SessionMemory(const SessionMemory&) = delete;
  SessionMemory& operator=(const SessionMemory&) = delete;

  // Reads the file, if there is one. Not under the model's lock: it may
  // complain.
  void read();
  // After the start-up, before the first tick: the remembered calibration,
  // band, mode, frequencies and step, through the model's commands. Says
  // nothing.
  void restore();
  // Writes the radio's state as it stands now, with what the app set below;
  // a file of a newer version, or one that could not be moved aside, is left
  // as it is. False, with why, when the file could not be written.
  bool write(QString& error);

  // The ITU region of the band plan (--region), shared by every port; read
  // before anything else is started, kept for the app beside the radio.
  std::optional<int> region;
  // This port's, kept for the app beside the radio.
  std::optional<bool> monitorShown;
  QByteArray operatorGeometry;
  QByteArray monitorGeometry;

 private:
  using Entries = std::vector<std::pair<QString, QString>>;

  void readVersion1(const QString& where);
  // What version 2 keeps: the shared entries and each port's section.
  void readVersion2(const QString& where, const Entries& shared,
                    const std::map<QString, Entries>& ports);
  // A band's scale as read; refused, with a line, beyond scaleBound.
  void takeScale(const QString& where, int band, double scale, const QString& key,
                 const QString& text);
  // A band stack's slot of this port's section, as read; refused, with a
  // line, when it names no slot or holds none.
  void takeStackSlot(const QString& where, const QString& named, const QString& key,
                     const QString& value);
  // The file (its target) moved or copied to a name of its own beside it;
  // that name, or nothing, having said why.
  std::optional<QString> moveAside(const QString& where, const QString& why);
  std::optional<QString> copyAside(const QByteArray& bytes);
  // The file's own path: a symbolic link's target.
  QString target() const;
  int bandNow() const;
  std::string modeNow() const;

  TuningCore& core_;
  QString path_;
  std::string port_;
  std::function<void(const QString&)> complain_;

  std::map<int, double> scales_;
  std::optional<int> band_;
  std::optional<std::string> mode_;
  std::optional<std::string> receive_;
  std::optional<std::string> transmit_;
  std::optional<int> tuningStepHz_;
  // This port's band stacks as read, by band and place (1 the newest).
  std::map<int, std::map<int, BandStackSlot>> stacks_;
  // The other ports' sections, as they were read.
  std::map<QString, Entries> otherPorts_;
  bool keepFile_ = false;
};

}  // namespace zarrikon
