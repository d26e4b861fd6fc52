#include "panel/SessionMemory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <utility>

#include "core/FrequencyText.h"

namespace zarrikon {

namespace {

constexpr int bands[] = {17, 20, 30, 40, 80};

QString calibrationKey(int band) { return QStringLiteral("calibration/%1m").arg(band); }

// A frequency the commit of that side takes: one number, in range, whole
// hertz. The field may hold anything the operator typed; only this comes
// back.
std::optional<std::string> frequencyIn(const QString& text, double lowestKHz) {
  const std::string value = text.toStdString();
  const auto kHz = strictNumber(value);
  if (!kHz || *kHz < lowestKHz || *kHz > TuningCore::highestKHz || !resolvesToWholeHertz(*kHz)) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

QString SessionMemory::standardPath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/zarrikon/zarrikon.conf");
}

SessionMemory::SessionMemory(TuningCore& core, QString path,
                             std::function<void(const QString&)> complain)
    : core_(core), path_(std::move(path)), complain_(std::move(complain)) {
  {
    const std::lock_guard hold(core_.lock());
    lastBand_ = core_.state().band;
    lastScale_ = core_.state().scale;
  }
  listener_ = core_.addListener([this](const TuningCore::Change& change) { follow(change); });
}

SessionMemory::~SessionMemory() { core_.removeListener(listener_); }

void SessionMemory::read() {
  if (!QFileInfo::exists(path_)) return;
  const QString where = QStringLiteral("settings %1: ").arg(path_);
  const QFileInfo info(path_);
  if (!info.isFile() || !info.isReadable()) {
    complain_(where + QStringLiteral("cannot be read, not used"));
    return;
  }
  QSettings file(path_, QSettings::IniFormat);
  if (file.status() != QSettings::NoError) {
    complain_(where + QStringLiteral("cannot be read, not used"));
    return;
  }
  bool ok = false;
  const int version = file.value(QStringLiteral("version")).toInt(&ok);
  if (!ok || version < 1) {
    complain_(where + QStringLiteral("no version, not used"));
    return;
  }
  if (version > formatVersion) {
    complain_(
        where +
        QStringLiteral("written by a newer version (%1), not used nor replaced").arg(version));
    // That version's settings outlive this run.
    keepFile_ = true;
    return;
  }
  // Each value on its own: one that cannot be used is named and left out.
  const auto bad = [&](const QString& key) {
    complain_(
        where +
        QStringLiteral("%1 = \"%2\" out of range, ignored").arg(key, file.value(key).toString()));
  };
  const auto has = [&file](const char* key) { return file.contains(QString::fromLatin1(key)); };

  if (has("band")) {
    const int band = file.value(QStringLiteral("band")).toInt(&ok);
    if (ok && std::find(std::begin(bands), std::end(bands), band) != std::end(bands)) {
      band_ = band;
    } else {
      bad(QStringLiteral("band"));
    }
  }
  if (has("mode")) {
    const QString mode = file.value(QStringLiteral("mode")).toString();
    if (mode == QLatin1String(modeCw.data()) || mode == QLatin1String(modeRtty.data())) {
      mode_ = mode.toStdString();
    } else {
      bad(QStringLiteral("mode"));
    }
  }
  if (has("receive")) {
    receive_ =
        frequencyIn(file.value(QStringLiteral("receive")).toString(), TuningCore::receiveLowestKHz);
    if (!receive_) bad(QStringLiteral("receive"));
  }
  if (has("transmit")) {
    transmit_ = frequencyIn(file.value(QStringLiteral("transmit")).toString(), 0.0);
    if (!transmit_) bad(QStringLiteral("transmit"));
  }
  if (has("tuningStepHz")) {
    const int hz = file.value(QStringLiteral("tuningStepHz")).toInt(&ok);
    const auto& steps = TuningCore::tuningStepsHz;
    if (ok && std::find(steps.begin(), steps.end(), hz) != steps.end()) {
      tuningStepHz_ = hz;
    } else {
      bad(QStringLiteral("tuningStepHz"));
    }
  }
  for (const int band : bands) {
    const QString key = calibrationKey(band);
    if (!file.contains(key)) continue;
    // The steps in order, as indices of the calibration list: "0 0 2".
    const QStringList words =
        file.value(key).toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    Steps steps;
    bool good = true;
    for (const QString& word : words) {
      const int index = word.toInt(&ok);
      good = good && ok && index >= 0 && index < static_cast<int>(std::size(calibrationSteps));
      if (good) steps.push_back(index);
    }
    if (good) {
      steps_[band] = std::move(steps);
    } else {
      bad(key);
    }
  }
  if (has("monitorShown")) {
    const QString shown = file.value(QStringLiteral("monitorShown")).toString();
    if (shown == QLatin1String("true") || shown == QLatin1String("false")) {
      monitorShown = shown == QLatin1String("true");
    } else {
      bad(QStringLiteral("monitorShown"));
    }
  }
  operatorGeometry = file.value(QStringLiteral("windows/operator")).toByteArray();
  monitorGeometry = file.value(QStringLiteral("windows/monitor")).toByteArray();
}

void SessionMemory::restore() {
  replaying_ = true;
  if (band_) core_.selectBand(*band_);
  if (mode_ && modeNow() != *mode_) {
    core_.setMode(*mode_ == modeCw ? TuningCore::Mode::cw : TuningCore::Mode::rtty);
  }
  replay(bandNow());
  // As typed into the entry, then R and X.
  if (receive_) {
    core_.setEntryText(*receive_);
    core_.commitEntryToReceive();
  }
  if (transmit_) {
    core_.setEntryText(*transmit_);
    core_.commitEntryToTransmit();
  }
  if (tuningStepHz_) core_.setTuningStepHz(*tuningStepHz_);
  replaying_ = false;
  const std::lock_guard hold(core_.lock());
  lastBand_ = core_.state().band;
  lastScale_ = core_.state().scale;
}

int SessionMemory::bandNow() const {
  const std::lock_guard hold(core_.lock());
  return core_.state().band;
}

std::string SessionMemory::modeNow() const {
  const std::lock_guard hold(core_.lock());
  return core_.state().mode;
}

void SessionMemory::replay(int band) {
  const auto steps = steps_.find(band);
  if (steps == steps_.end() || steps->second.empty()) return;
  const bool outer = !replaying_;
  replaying_ = true;
  for (const int index : steps->second) {
    // The band may have changed since this was queued.
    if (bandNow() != band) break;
    core_.calibrate(calibrationSteps[index].entry);
  }
  if (outer) replaying_ = false;
  const std::lock_guard hold(core_.lock());
  lastBand_ = core_.state().band;
  lastScale_ = core_.state().scale;
}

void SessionMemory::follow(const TuningCore::Change& change) {
  if (!(change.band || change.scale)) return;
  const std::lock_guard hold(core_.lock());
  const int band = core_.state().band;
  const double scale = core_.state().scale;
  const int lastBand = std::exchange(lastBand_, band);
  const double lastScale = std::exchange(lastScale_, scale);
  if (replaying_) return;
  const auto row = bandRow(band);
  if (!row) return;
  if (scale == row->scale) {
    // A band setup put the band's own scale back: its calibration follows,
    // once this command has ended.
    if (steps_.contains(band) && !steps_[band].empty()) {
      QMetaObject::invokeMethod(
          this, [this, band] { replay(band); }, Qt::QueuedConnection);
    }
    return;
  }
  if (band != lastBand || lastScale == 0.0) return;
  // One calibration step: the scale moved by one of the list's factors. The
  // factors lie 1e-7 apart, a double's rounding 1e-16.
  const double ratio = scale / lastScale;
  for (std::size_t i = 0; i < std::size(calibrationSteps); ++i) {
    if (std::fabs(ratio / calibrationSteps[i].factor - 1.0) < 1e-12) {
      steps_[band].push_back(static_cast<int>(i));
      return;
    }
  }
}

bool SessionMemory::write(QString& error) {
  if (keepFile_) return true;
  const QFileInfo info(path_);
  if (!QDir().mkpath(info.absolutePath())) {
    error = QStringLiteral("cannot make %1").arg(info.absolutePath());
    return false;
  }
  // Written beside the file, then renamed over it: a run that ends half way
  // leaves the last whole file.
  const QString fresh = path_ + QStringLiteral(".new");
  QFile::remove(fresh);
  {
    QSettings file(fresh, QSettings::IniFormat);
    file.setValue(QStringLiteral("version"), formatVersion);
    {
      const std::lock_guard hold(core_.lock());
      const RadioState& state = core_.state();
      file.setValue(QStringLiteral("band"), static_cast<int>(state.band));
      file.setValue(QStringLiteral("mode"), QString::fromStdString(state.mode));
      file.setValue(QStringLiteral("receive"), QString::fromStdString(core_.receiveText()));
      file.setValue(QStringLiteral("transmit"), QString::fromStdString(core_.transmitText()));
      file.setValue(QStringLiteral("tuningStepHz"), core_.tuningStepHz());
    }
    for (const auto& [band, steps] : steps_) {
      QStringList words;
      for (const int index : steps) words << QString::number(index);
      file.setValue(calibrationKey(band), words.join(QLatin1Char(' ')));
    }
    if (monitorShown) {
      file.setValue(QStringLiteral("monitorShown"),
                    *monitorShown ? QStringLiteral("true") : QStringLiteral("false"));
    }
    if (!operatorGeometry.isEmpty()) {
      file.setValue(QStringLiteral("windows/operator"), operatorGeometry);
    }
    if (!monitorGeometry.isEmpty())
      file.setValue(QStringLiteral("windows/monitor"), monitorGeometry);
    file.sync();
    if (file.status() != QSettings::NoError) {
      QFile::remove(fresh);
      error = QStringLiteral("cannot write %1").arg(fresh);
      return false;
    }
  }
  if (std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path_).constData()) !=
      0) {
    QFile::remove(fresh);
    error = QStringLiteral("cannot replace %1").arg(path_);
    return false;
  }
  return true;
}

}  // namespace zarrikon
