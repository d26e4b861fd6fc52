// Random use of the whole core: after every mode operation the synthesizer
// holds what the mode, the key line and the fields call for, worked out here
// from the tuning-word formulas and a model of the radio state kept by the
// test itself. A field that does not read holds its side on the last word the
// port saw that side loaded with (for the receiver, the last that was no RTTY
// shift: a receive load right after a transmit load in one operation).

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>

#include "CoreFixture.h"
#include "TuningWords.h"
#include "core/FrequencyText.h"
#include "core/RadioState.h"
#include "synth/Synthesizer.h"

namespace zarrikon::testing {
namespace {

class Random {
 public:
  explicit Random(std::uint32_t seed) : engine_(seed) {}
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(engine_()) % n; }
  bool coin() { return below(2) == 0; }

 private:
  std::mt19937 engine_;
};

std::string randomDigits(Random& random) {
  std::string text;
  const std::size_t length = 1 + random.below(6);
  for (std::size_t i = 0; i < length; ++i)
    text.push_back(static_cast<char>('0' + random.below(10)));
  if (random.coin()) text.insert(random.below(text.size() + 1), 1, '.');
  return text;
}

// What an operator might leave in a field: numbers in range, numbers out of
// it, and text that strict reading rejects.
std::string randomText(Random& random) {
  static const char* const odd[] = {
      "",          "abc", "7040.1.5",  " 14060", "1e400", "-1e400", "-5",      "14060abc",
      " 14059.5 ", ".5",  "1e3",       "0",      "30000", "400",    "-300000", " ",
      "14 060",    "nan", "7047.0005", "7047.5", "3.5E3", "1e-400", "+7040",   "18110."};
  switch (random.below(3)) {
    case 0:
      return odd[random.below(std::size(odd))];
    case 1:
      return randomDigits(random);
    default: {
      std::string text = std::to_string(1800 + random.below(28201));
      if (random.coin()) text += "." + std::to_string(random.below(1000));
      return text;
    }
  }
}

struct Trim {
  const char* entry;
  double factor;  // 1 for texts that are no entry of the list
};
const Trim trims[] = {{"CAL ++", 1.000001}, {"CAL +", 1.0000001}, {"CAL -", 0.9999999},
                      {"CAL --", 0.999999}, {"CAL", 1.0},         {"cal +", 1.0}};

struct Band {
  std::int16_t band;
  std::int16_t ifOffset;
  double scale;
};
const Band bands[] = {{17, -5185, 85.89934592},
                      {20, -5185, 85.89934592},
                      {30, -4000, 134.217728},
                      {40, 4000, 134.217728},
                      {80, 5185, 171.7986918}};

class Session {
 public:
  explicit Session(std::uint32_t seed) : random_(seed) {}

  void run(int steps) {
    port_.setKeyDown(random_.coin());
    core_.startUp();
    checkModeOperation(port_.synthesizer().receiveRegister(),
                       port_.synthesizer().transmitRegister(), true);
    absorb();
    for (int step = 0; step < steps && !::testing::Test::HasFailure(); ++step) {
      command();
      if (random_.below(3) == 0) port_.setKeyDown(random_.coin());
      if (random_.coin()) scramble();
      const std::uint32_t rxBefore = port_.synthesizer().receiveRegister();
      const std::uint32_t txBefore = port_.synthesizer().transmitRegister();
      core_.tick();
      checkModeOperation(rxBefore, txBefore, false);
      absorb();
    }
    EXPECT_EQ(port_.synthesizer().framingErrors(), 0U);
  }

 private:
  void command() {
    const std::size_t choice = random_.below(13);
    switch (choice) {
      case 0:
        port_.setKeyDown(!port_.keyDown());
        break;
      case 1:
        fields_.receive = randomText(random_);
        break;
      case 2:
        fields_.transmit = randomText(random_);
        break;
      case 3:
        fields_.entry = randomText(random_);
        core_.commitEntryToReceive();
        break;
      case 4:
        fields_.entry = randomText(random_);
        core_.commitEntryToTransmit();
        break;
      case 5:
      case 6: {
        const bool cw = choice == 5;
        model_.mode = cw ? modeCw : modeRtty;
        scramble();
        const std::uint32_t rxBefore = port_.synthesizer().receiveRegister();
        const std::uint32_t txBefore = port_.synthesizer().transmitRegister();
        if (cw) {
          core_.setMode(TuningCore::Mode::cw);
        } else {
          core_.setMode(TuningCore::Mode::rtty);
        }
        checkModeOperation(rxBefore, txBefore, false);
        break;
      }
      case 7:
      case 8: {
        const Band& b = bands[random_.below(std::size(bands))];
        model_.band = b.band;
        model_.ifOffset = b.ifOffset;
        model_.scale = b.scale;
        core_.selectBand(b.band);
        break;
      }
      case 9:
        fields_.entry = randomText(random_);
        core_.receiveOnHomeFrequency();
        break;
      case 10:
        core_.transmitOnHomeFrequency();
        break;
      default: {
        const Trim& t = trims[random_.below(std::size(trims))];
        model_.scale = model_.scale * t.factor;
        core_.calibrate(t.entry);
        break;
      }
    }
    absorb();
  }

  // Notes the last word each register was loaded with by the operations
  // since the last call, leaving out the RTTY shift.
  void absorb() {
    bool afterTransmit = false;
    for (const Load& load : recorder_.loads()) {
      if (load.target == SynthesizerModel::Register::transmit) {
        lastTx_ = load.value;
        afterTransmit = true;
      } else {
        if (!afterTransmit) lastRx_ = load.value;
        afterTransmit = false;
      }
    }
    recorder_.clear();
  }

  // Loads two words that nothing in the program computes, so that a check
  // after the next mode operation sees only what that operation loaded.
  void scramble() {
    absorb();
    Synthesizer synth(port_, 888, 213, 212);
    synth.loadReceiveWord(0x13572468);
    synth.loadTransmitWord(0x24681357);
    recorder_.clear();
  }

  void checkModeOperation(std::uint32_t rxBefore, std::uint32_t txBefore, bool afterStartUp) {
    const bool down = port_.keyDown();
    const bool rtty = model_.mode == modeRtty;
    const RadioState& s = core_.state();
    ASSERT_EQ(s.mode, model_.mode);
    ASSERT_EQ(s.band, model_.band);
    ASSERT_EQ(s.ifOffset, model_.ifOffset);
    ASSERT_EQ(s.scale, model_.scale);
    ASSERT_EQ(s.keySense, std::optional<std::int16_t>(down ? 0 : 64));
    ASSERT_EQ(port_.modeLineHigh(), rtty && down);

    const std::uint32_t rxNow = port_.synthesizer().receiveRegister();
    const std::uint32_t txNow = port_.synthesizer().transmitRegister();
    if (afterStartUp) {
      ASSERT_EQ(fields_.receive, "14088");
      ASSERT_EQ(fields_.transmit, "14088");
    }
    if (!down) {
      ASSERT_EQ(txNow, txBefore) << "key up: transmit register must be left alone";
      const auto r = strictNumber(fields_.receive);
      if (r) {
        ASSERT_EQ(rxNow, registerValue(words::receiveWord(model_, *r)))
            << "receive field '" << fields_.receive << "'";
      } else {
        ASSERT_TRUE(lastRx_.has_value());
        ASSERT_EQ(rxNow, *lastRx_) << "rejected receive field '" << fields_.receive << "'";
      }
      return;
    }
    const auto t = strictNumber(fields_.transmit);
    if (!t) {
      ASSERT_TRUE(lastTx_.has_value());
      ASSERT_EQ(txNow, *lastTx_) << "rejected transmit field '" << fields_.transmit << "'";
      if (rtty) {
        // The shift of the held word, known here only to its integer part:
        // one unit either way, or all ones above the register's range.
        const auto shifted = static_cast<long long>(
            registerValue(static_cast<double>(txNow) - 170.0 * model_.scale));
        const bool near = std::llabs(static_cast<long long>(rxNow) - shifted) <= 1;
        ASSERT_TRUE(near || (txNow == 0xFFFFFFFFU && rxNow == 0xFFFFFFFFU))
            << "rejected transmit field '" << fields_.transmit << "': shift " << rxNow;
      } else {
        ASSERT_EQ(rxNow, rxBefore) << "rejected transmit field '" << fields_.transmit << "'";
      }
      return;
    }
    ASSERT_EQ(txNow, registerValue(words::transmitWord(model_, *t)))
        << "transmit field '" << fields_.transmit << "'";
    if (rtty) {
      ASSERT_EQ(rxNow, registerValue(words::shiftWord(model_, *t)))
          << "transmit field '" << fields_.transmit << "'";
    } else {
      ASSERT_EQ(rxNow, rxBefore) << "cw key down: receive register must be left alone";
    }
  }

  Random random_;
  SimulatedPort port_;
  WordRecorder recorder_{port_};
  std::optional<std::uint32_t> lastRx_;
  std::optional<std::uint32_t> lastTx_;
  PlainFieldTexts fields_;
  TuningCore core_{port_, fields_};
  RadioState model_;  // band, offset, scale and mode as the test expects them
};

TEST(TuningProperty, SynthesizerHoldsWhatModeKeyAndFieldsCallFor) {
  for (std::uint32_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Session(seed).run(50);
    if (::testing::Test::HasFailure()) break;
  }
}

}  // namespace
}  // namespace zarrikon::testing
