/*
 * Turns the radio's values into words for screen readers and short text for the display:
 * frequencies with the thousands set apart, steps in hertz or kilohertz, bands in metres, and the
 * calibration as a signed parts-per-million figure against the band table's scale.
 * spokenFrequencyText is built on spokenKHz, and spokenCalibration is built on calibrationPpm.
 */
#include "Spoken.h"

#include "core/FrequencyText.h"

namespace zarrikon {

QString spokenKHz(double kHz) {
  QString figure = QString::number(kHz, 'f', 3);
  // Thousands apart, as a reader says them: "14 070.000".
  const qsizetype sign = figure.startsWith(QLatin1Char('-')) ? 1 : 0;
  // Works back from the point in groups of three. "14070.000" has its point at 5, so a space goes
  // in at 2, giving "14 070.000". The `sign` guard means "-123.000" gets no space right after its
  // minus sign.
  for (qsizetype at = figure.indexOf(QLatin1Char('.')) - 3; at > sign; at -= 3) {
    figure.insert(at, QLatin1Char(' '));
  }
  return figure + QStringLiteral(" kilohertz");
}

QString spokenFrequencyText(const std::string& fieldText) {
  // Read as the radio reads the field, so that the reader never speaks as a
  // frequency a text the radio refuses ("inf", "nan", a tab before it).
  if (const auto kHz = strictNumber(fieldText)) return spokenKHz(*kHz);
  const QString text = QString::fromStdString(fieldText).trimmed();
  return text.isEmpty() ? QStringLiteral("empty") : text;
}

QString modeName(const std::string& mode) {
  const auto latin1 = [](std::string_view name) {
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
  };
  if (mode == modeCw) return latin1(modeNameCw);
  if (mode == modeRtty) return latin1(modeNameRtty);
  return QString::fromStdString(mode);
}

QString spokenStep(int hz) {
  // Only whole multiples of 1000 become kilohertz: 10000 gives "10 kilohertz", while 1500 stays
  // "1500 hertz".
  return hz >= 1000 && hz % 1000 == 0 ? QStringLiteral("%1 kilohertz").arg(hz / 1000)
                                      : QStringLiteral("%1 hertz").arg(hz);
}

QString shownStep(int hz) {
  return hz >= 1000 && hz % 1000 == 0 ? QStringLiteral("%1 kHz").arg(hz / 1000)
                                      : QStringLiteral("%1 Hz").arg(hz);
}

QString spokenBand(int band) { return QStringLiteral("%1 metres").arg(band); }

QString calibrationPpm(const RadioState& state) {
  const auto row = bandRow(state.band);
  if (!row) return {};
  // The ratio to the table's scale, less one, in millionths. Example: a scale 1.000001 times the
  // table's gives "1.0".
  QString figure = QString::number((state.scale / row->scale - 1.0) * 1e6, 'f', 1);
  // A tiny negative ratio rounds to "-0.0"; it is shown as unsigned zero.
  if (figure == QLatin1String("-0.0")) figure = QStringLiteral("0.0");
  // Positive figures get a "+", so every nonzero trim carries a sign; zero gets none.
  if (figure != QLatin1String("0.0") && !figure.startsWith(QLatin1Char('-'))) {
    figure.prepend(QLatin1Char('+'));
  }
  return figure + QStringLiteral(" ppm");
}

QString spokenCalibration(const RadioState& state) {
  QString text = calibrationPpm(state);
  if (text.endsWith(QLatin1String(" ppm"))) {
    // Removes " ppm" so it can be spoken in full. An unknown band's empty text passes through as
    // it is.
    text.chop(4);
    text += QStringLiteral(" parts per million");
  }
  return text;
}

}  // namespace zarrikon
