// RIT, XIT and the knob that moves both sides: the tuning model's commands
// that keep the receiver and the transmitter a set offset apart.
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

#include "TuningCommand.h"
#include "core/Bands.h"
#include "core/FrequencyText.h"
#include "core/TuningCore.h"

namespace zarrikon {

namespace {

constexpr double receiveMinKHz = TuningCore::receiveLowestKHz;
constexpr double maxKHz = TuningCore::highestKHz;

// Whole hertz of a kHz value, so that offsets add exactly.
double hertzOf(double kHz) { return std::round(kHz * 1000.0); }
// Adding 0.0 turns a rounded -0 into 0, so that no field reads "-0".
std::string textOfHertz(double hertz) { return plainText(hertz / 1000.0 + 0.0); }
std::string kHzWords(double kHz) { return plainText(kHz) + " kHz"; }

}  // namespace

TuningCore::Refusal TuningCore::refuse(std::string reason) {
  offsetRefusal_ = reason;
  return reason;
}

TuningCore::Refusal TuningCore::offsetRefused(std::string_view name, int hz) {
  if (std::abs(hz) <= offsetLimitHz && hz % offsetStepHz == 0) return std::nullopt;
  return std::string(name) + " " + std::to_string(hz) + " Hz: -" + std::to_string(offsetLimitHz) +
         " to +" + std::to_string(offsetLimitHz) + " Hz in " + std::to_string(offsetStepHz) +
         " Hz steps";
}

TuningCore::Refusal TuningCore::receiverMayGo(double kHz) const {
  if (kHz >= receiveMinKHz && kHz <= maxKHz) return std::nullopt;
  return "receiver: " + kHzWords(kHz) + " is outside " + plainText(receiveMinKHz) + "-" +
         plainText(maxKHz) + " kHz";
}

TuningCore::Refusal TuningCore::transmitterMayGo(double kHz, int bandOn) const {
  if (!(kHz >= 0.0 && kHz <= maxKHz)) {
    return "transmitter: " + kHzWords(kHz) + " is outside 0-" + plainText(maxKHz) + " kHz";
  }
  // What XIT places stays inside the band the radio is on, and with a
  // chosen plan everything the transmitter is sent to.
  if (!offsets_.xitOn && !transmitPlan().chosen()) return std::nullopt;
  return outsideBandText(bandOn, kHz);
}

// The loads are R's and X's on the new text: the same checks have passed.
TuningCore::Refusal TuningCore::placeReceive(double kHz) {
  if (Refusal no = receiverMayGo(kHz)) return refuse(*no);
  commitText(textOfHertz(hertzOf(kHz)), receiveMinKHz, true);
  return std::nullopt;
}

TuningCore::Refusal TuningCore::placeTransmit(double kHz) {
  if (Refusal no = transmitterMayGo(kHz)) return refuse(*no);
  commitText(textOfHertz(hertzOf(kHz)), 0.0, false);
  return std::nullopt;
}

TuningCore::Refusal TuningCore::placeBoth(double receiveKHz, double transmitKHz) {
  // Both checked before either moves: a refusal changes nothing.
  if (Refusal no = receiverMayGo(receiveKHz)) return refuse(*no);
  if (Refusal no = transmitterMayGo(transmitKHz)) return refuse(*no);
  placeReceive(receiveKHz);
  placeTransmit(transmitKHz);
  return std::nullopt;
}

TuningCore::Refusal TuningCore::placeFromAnchor() {
  if (offsets_.ritOn) {
    const auto anchor = strictNumber(fields_.transmitText());
    if (!anchor) return refuse("RIT: the transmit field holds no frequency");
    return placeReceive((hertzOf(*anchor) + offsets_.ritHz) / 1000.0);
  }
  if (offsets_.xitOn) {
    const auto anchor = strictNumber(fields_.receiveText());
    if (!anchor) return refuse("XIT: the receive field holds no frequency");
    return placeTransmit((hertzOf(*anchor) + offsets_.xitHz) / 1000.0);
  }
  return std::nullopt;
}

TuningCore::Refusal TuningCore::setRitHz(int hz) {
  const Command command(*this);
  if (Refusal no = offsetRefused("RIT", hz)) return refuse(*no);
  const Offsets before = offsets_;
  offsets_.ritHz = hz;
  if (Refusal no = placeFromAnchor()) {
    offsets_ = before;
    return no;
  }
  return std::nullopt;
}

TuningCore::Refusal TuningCore::setXitHz(int hz) {
  const Command command(*this);
  if (Refusal no = offsetRefused("XIT", hz)) return refuse(*no);
  const Offsets before = offsets_;
  offsets_.xitHz = hz;
  if (Refusal no = placeFromAnchor()) {
    offsets_ = before;
    return no;
  }
  return std::nullopt;
}

TuningCore::Refusal TuningCore::setRit(bool on) {
  const Command command(*this);
  if (!on) {
    if (!offsets_.ritOn) return std::nullopt;
    offsets_.ritOn = false;
    // Where the receiver was, while the transmitter has not moved since;
    // else on the transmit frequency, where the receiver can tune it.
    const auto back = std::exchange(offsetReturn_, std::nullopt);
    if (back && back->anchor == fields_.transmitText() && strictNumber(back->side) &&
        commitText(back->side, receiveMinKHz, true)) {
      return std::nullopt;
    }
    const auto anchor = strictNumber(fields_.transmitText());
    if (anchor && !receiverMayGo(*anchor)) placeReceive(*anchor);
    return std::nullopt;
  }
  if (offsets_.ritOn) return std::nullopt;
  if (offsets_.xitOn) return refuse("RIT: XIT is on, one offset at a time");
  const Offsets before = offsets_;
  const std::string receiveBefore = fields_.receiveText();
  offsets_.ritOn = true;
  if (Refusal no = placeFromAnchor()) {
    offsets_ = before;
    return no;
  }
  offsetReturn_ = OffsetReturn{receiveBefore, fields_.transmitText()};
  return std::nullopt;
}

TuningCore::Refusal TuningCore::setXit(bool on) {
  const Command command(*this);
  if (!on) {
    if (!offsets_.xitOn) return std::nullopt;
    offsets_.xitOn = false;
    // Where the transmitter was, while the receiver has not moved since;
    // else on the receive frequency. Either only when the band holds it:
    // else the transmitter stays where XIT put it, inside the band.
    const auto band = bandSpan(state_.band);
    const auto mayGo = [&](const std::string& text) {
      const auto kHz = strictNumber(text);
      return kHz && (!band || band->holds(*kHz)) && !transmitterMayGo(*kHz);
    };
    const auto back = std::exchange(offsetReturn_, std::nullopt);
    if (back && back->anchor == fields_.receiveText() && mayGo(back->side) &&
        commitText(back->side, 0.0, false)) {
      return std::nullopt;
    }
    if (mayGo(fields_.receiveText())) placeTransmit(*strictNumber(fields_.receiveText()));
    return std::nullopt;
  }
  if (offsets_.xitOn) return std::nullopt;
  if (offsets_.ritOn) return refuse("XIT: RIT is on, one offset at a time");
  const Offsets before = offsets_;
  const std::string transmitBefore = fields_.transmitText();
  offsets_.xitOn = true;
  if (Refusal no = placeFromAnchor()) {
    offsets_ = before;
    return no;
  }
  offsetReturn_ = OffsetReturn{transmitBefore, fields_.receiveText()};
  return std::nullopt;
}

void TuningCore::endOffset(std::string_view command) {
  // Only the command the operator gave: the ones it runs inside count for
  // nothing here (a band setup runs the receive commit).
  if (commandDepth_ != 1 || !offsets_.any()) return;
  offsetEnded_ =
      std::string(offsets_.ritOn ? "RIT" : "XIT") + " switched off by " + std::string(command);
  offsets_.ritOn = false;
  offsets_.xitOn = false;
  offsetReturn_.reset();
}

std::pair<double, double> TuningCore::keepingOffsetPlaces(bool receiveSide, double kHz) const {
  const double hz = hertzOf(kHz);
  double rx = hz;
  double tx = hz;
  if (offsets_.ritOn) {
    tx = receiveSide ? hz - offsets_.ritHz : hz;
    rx = tx + offsets_.ritHz;
  } else if (offsets_.xitOn) {
    rx = receiveSide ? hz : hz - offsets_.xitHz;
    tx = rx + offsets_.xitHz;
  }
  return {rx / 1000.0, tx / 1000.0};
}

TuningCore::Refusal TuningCore::moveKeepingOffset(bool receiveSide, double kHz) {
  const Command command(*this);
  if (!std::isfinite(kHz)) return refuse("not a frequency");
  const auto [rx, tx] = keepingOffsetPlaces(receiveSide, kHz);
  return placeBoth(rx, tx);
}

TuningCore::Refusal TuningCore::keepingOffsetRefusal(bool receiveSide, double kHz, int band) const {
  if (!std::isfinite(kHz)) return "not a frequency";
  const auto [rx, tx] = keepingOffsetPlaces(receiveSide, kHz);
  if (Refusal no = receiverMayGo(rx)) return no;
  return transmitterMayGo(tx, band);
}

void TuningCore::transceive(int notches) {
  // The anchor moves by the steps; the other side follows at the offset.
  const bool anchorIsTransmit = offsets_.ritOn;
  const auto anchor =
      strictNumber(anchorIsTransmit ? fields_.transmitText() : fields_.receiveText());
  if (!anchor) {
    refuse(anchorIsTransmit ? "RIT: the transmit field holds no frequency"
                            : "XIT: the receive field holds no frequency");
    return;
  }
  const double moved = hertzOf(*anchor) + static_cast<double>(notches) * tuningStepHz_;
  const double offset = anchorIsTransmit ? offsets_.ritHz : offsets_.xitHz;
  const double rx = anchorIsTransmit ? moved + offset : moved;
  const double tx = anchorIsTransmit ? moved : moved + offset;
  placeBoth(rx / 1000.0, tx / 1000.0);
}

void TuningCore::tuneBoth(int notches) { tuneSides(notches, true, true); }

}  // namespace zarrikon
