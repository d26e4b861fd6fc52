#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/FieldTexts.h"
#include "core/TuningCore.h"
#include "net/RigControl.h"
#include "net/RigctlSession.h"
#include "port/SimulatedPort.h"
#include "support/Recorders.h"

namespace zarrikon::testing {

// Every request of one line without its line end, answered in turn as a
// connection answers them, until the line ends or a request closes it.
inline rigctl::Reply answerLine(rigctl::Session& session, std::string_view line) {
  rigctl::Reply all;
  while (!line.empty() && !all.close) {
    const rigctl::Reply reply = session.next(line);
    all.text += reply.text;
    all.close = reply.close;
  }
  return all;
}

// The model on the simulated transceiver after its start-up (20 m, RTTY,
// both fields "14088"), with the protocol state and one client session.
class RigTest : public ::testing::Test {
 protected:
  SimulatedPort port;
  WordRecorder recorder{port};
  RecordingPort recording{port};
  PlainFieldTexts fields;
  TuningCore core{recording, fields};
  remote::RigControl rig{core, "ZARRIKON test"};
  rigctl::Session session{rig};

  void startUp(bool keyDown = false) {
    port.setKeyDown(keyDown);
    core.startUp();
    recorder.clear();
    recording.accesses.clear();
  }

  std::string ask(const std::string& line) { return answerLine(session, line).text; }
};

}  // namespace zarrikon::testing
