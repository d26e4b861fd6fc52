#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/RadioCommands.h"
#include "net/RigControl.h"

namespace zarrikon::rigctl {

// Hamlib's error numbers, as an answer carries them ("RPRT -1").
inline constexpr int statusOk = 0;
inline constexpr int invalidArgument = -1;  // a refused or malformed value
inline constexpr int notImplemented = -4;   // a command this radio does not have
inline constexpr int notAvailable = -11;    // keying: the key line is the operator's
inline constexpr int ioError = -6;          // a memory channel changed but not saved

// What one request line gives back.
struct Reply {
  std::string text;    // the bytes to send, each line ended by a line feed
  bool close = false;  // close the connection once they are sent
};

// The status line that ends an answer ("RPRT -1"), for a request refused
// before it reaches a session (a line too long to read).
std::string statusLine(int status);
// An answer whose last line says all went well ("RPRT 0"), made to say
// `status` instead: a change the program made but could not keep. Any
// other answer is given back as it is.
std::string withStatus(std::string_view answer, int status);

// One client connection's side of the rigctld protocol: request lines in,
// answers out. A request runs to its end inside the call, through the tuning
// model's commands, like a click.
//
// As rigctld reads them: a line holds any number of requests, each a command
// and the blank-separated arguments it takes. A command is one letter or a
// backslash and a long name; a leading "+" asks for the extended answer (a
// header, "Key: value" records, the status), any other punctuation mark for
// the extended answer with that mark as the separator. How each command's
// answer is framed follows from its row in the command table, as in rigctld.
// An unknown command answers RPRT -4 and ends its line (its arguments cannot
// be told from the next command); a missing or bad argument answers RPRT -1.
// The connection stays open either way.
//
// What a request does to the radio is the command layer's (RadioCommands.h):
// this class reads rigctld's requests and frames its answers.
//
// Each connection chooses its own VFO: VFOA, the receiver, until it selects
// VFOB, the transmitter, for itself. With \set_vfo_opt 1 (its own too), each
// command that takes a VFO in rigctld's VFO mode reads one before its
// arguments ("F VFOB 14060000"); the VFO named serves that request only.
class Session {
 public:
  explicit Session(remote::RigControl& rig) : commands_(rig), info_(rig.info()) {}

  // The command layer this connection's requests go through.
  remote::Commands& commands() { return commands_; }

  // The first request of `rest`, which is left with what follows it; blanks
  // alone answer nothing and leave `rest` empty.
  Reply next(std::string_view& rest);

 private:
  remote::Commands commands_;
  std::string info_;
  char separator_ = '\n';   // what get_separator reports
  bool vfoOption_ = false;  // set_vfo_opt: a VFO before each command's arguments
};

// The frequency a set command carries, in hertz, as the text written to a
// field: rounded to the whole hertz, then the kHz value as plainText writes
// it ("14060000" gives "14060", "7030500.4" gives "7030.5"). Nothing for a
// text that is not a finite number.
std::optional<std::string> fieldTextOfHertz(std::string_view hertz);

// A frequency in kHz as a get answers it: the number of whole hertz, rounded
// to the nearest ("14060" gives "14060000").
std::string hertzText(double kHz);

// What the server answers, for the manual page's check against it: each
// command letter ("f"), each long name with its backslash ("\get_freq"), then
// each VFO operation that G takes ("CPY"), in the table's order, each once.
std::vector<std::string> commandNames();

}  // namespace zarrikon::rigctl
