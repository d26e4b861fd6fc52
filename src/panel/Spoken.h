#pragma once

#include <QString>
#include <string>

#include "core/RadioState.h"

namespace zarrikon {

// The words a screen reader is given for the radio's values: written out so
// that a speech synthesizer reads them as the operator would say them.

// "14 070.000 kilohertz" for 14070; a text that is not a number is given as
// it stands, so that the reader says what the field holds.
QString spokenKHz(double kHz);
QString spokenFrequencyText(const std::string& fieldText);
// "CW" or "RTTY".
QString modeName(const std::string& mode);
// "100 hertz", "10 kilohertz".
QString spokenStep(int hz);
// "100 Hz", "10 kHz".
QString shownStep(int hz);
// "20 metres".
QString spokenBand(int band);
// The calibration in parts per million from the band's nominal scale, to a
// tenth and signed: "+1.0 ppm"; an unknown band gives an empty text.
QString calibrationPpm(const RadioState& state);
// The same, spoken: "+1.0 parts per million".
QString spokenCalibration(const RadioState& state);

}  // namespace zarrikon
