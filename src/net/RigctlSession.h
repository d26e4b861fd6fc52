#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "net/RigControl.h"

namespace zarrikon::rigctl {

// Hamlib's error numbers, as an answer carries them ("RPRT -1").
inline constexpr int statusOk = 0;
inline constexpr int invalidArgument = -1;  // a refused or malformed value
inline constexpr int notImplemented = -4;   // a command this radio does not have
inline constexpr int notAvailable = -11;    // the PTT: the key line is the operator's

// What one request line gives back.
struct Reply {
  std::string text;    // the bytes to send, each line ended by a line feed
  bool close = false;  // close the connection once they are sent
};

// One client connection's side of the rigctld protocol: one request line in,
// the answer out. A request runs to its end inside handle(), through the
// tuning model's commands, like a click.
//
// A line is a command and its arguments separated by blanks. The command is
// one letter or a backslash and a long name; a leading "+" asks for the
// extended answer with one record per line, a leading ";", "|" or "," for the
// extended answer on one line with that separator. Unknown commands answer
// RPRT -4, bad arguments RPRT -1; the connection stays open either way.
//
// Each connection chooses its own VFO: VFOA, the receiver, until it selects
// VFOB, the transmitter, for itself.
class Session {
 public:
  explicit Session(RigControl& rig) : rig_(rig) {}

  // One request line without its line end. A blank line answers nothing.
  Reply handle(std::string_view line);

  bool transmitterSelected() const { return transmitterSelected_; }

 private:
  RigControl& rig_;
  bool transmitterSelected_ = false;
};

// The frequency a set command carries, in hertz, as the text written to a
// field: rounded to the whole hertz, then the kHz value as plainText writes
// it ("14060000" gives "14060", "7030500.4" gives "7030.5"). Nothing for a
// text that is not a finite number.
std::optional<std::string> fieldTextOfHertz(std::string_view hertz);

// A frequency in kHz as a get answers it: the number of whole hertz, rounded
// to the nearest ("14060" gives "14060000").
std::string hertzText(double kHz);

}  // namespace zarrikon::rigctl
