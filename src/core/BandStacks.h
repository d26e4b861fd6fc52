#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/RadioState.h"

namespace zarrikon {

// One place on a band the operator may want back: both frequencies, the mode
// and the tuning step, as R, X, the mode buttons and the step chooser would
// set them.
struct BandStackSlot {
  double receiveKHz = 0.0;
  double transmitKHz = 0.0;
  std::string mode;  // modeCw or modeRtty
  int tuningStepHz = 0;
  bool operator==(const BandStackSlot&) const = default;
};

// The band stacks: for each of the five bands, the last slotsPerBand places
// the operator left it from, the last used first. Only data: the model fills
// them as bands are left and runs the recall's commands; this keeps the order
// and which slot a recall takes next.
//
// A recall on a band takes its newest slot; a recall on the same band again,
// with nothing pushed and no band change in between, takes the next older
// one, and after the oldest the newest again.
class BandStacks {
 public:
  static constexpr std::size_t slotsPerBand = 3;

  // Whether the slot holds what a recall can run: a receive frequency R
  // takes, a transmit frequency X takes (both whole hertz, in range), a mode
  // the radio has and one of the tuning steps.
  static bool usable(const BandStackSlot& slot);

  // The slot goes on top of the band's stack: a slot equal to one there
  // moves to the top instead, and the oldest beyond slotsPerBand drops out.
  // Ends a run of recalls. False, and nothing changes, for a band the radio
  // does not have or a slot that is not usable.
  bool push(int band, const BandStackSlot& slot);

  // The band's slots, newest first; none for a band the radio does not have.
  const std::vector<BandStackSlot>& stack(int band) const;
  // Puts the band's slots as given, newest first: the unusable ones and
  // repeats are dropped, and those beyond slotsPerBand. Ends a run of
  // recalls. False for a band the radio does not have.
  bool setStack(int band, const std::vector<BandStackSlot>& given);

  // The slot a recall on the band takes now, as its place in the stack
  // (0 the newest) and the stack's size; nothing for an empty stack.
  struct Pick {
    std::size_t index = 0;
    std::size_t count = 0;
    BandStackSlot slot;
  };
  std::optional<Pick> next(int band) const;
  // The recall has run (after its band change): the next recall on that
  // band takes the slot after this one.
  void recalled(int band, std::size_t index);
  // A band change: the next recall on any band starts from its newest slot.
  void endRecalls() { lastRecall_.reset(); }

 private:
  std::optional<std::size_t> placeOf(int band) const;

  std::array<std::vector<BandStackSlot>, bandTable.size()> stacks_;
  struct LastRecall {
    int band;
    std::size_t index;
  };
  std::optional<LastRecall> lastRecall_;
};

}  // namespace zarrikon
