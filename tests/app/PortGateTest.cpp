/*
 * Checks that `PortGate` passes reads and writes to the port it wraps while it is open. Once
 * `close()` has run, writes are dropped and reads give 0xFF without reaching the wrapped port. The
 * `RecordingPort` in between shows the accesses that got through, and the `SimulatedPort` keeps
 * the register values it held when the gate closed.
 */
#include "station/PortGate.h"

#include <gtest/gtest.h>

#include <vector>

#include "port/SimulatedPort.h"
#include "support/Recorders.h"

namespace zarrikon {
namespace {

using testing::Access;
using testing::RecordingPort;

TEST(PortGateTest, PassesEveryAccessUntilClosedAndNoneAfter) {
  SimulatedPort simulated;
  simulated.setKeyDown(true);
  RecordingPort recorder(simulated);
  PortGate gate(recorder);

  EXPECT_TRUE(gate.isOpen());
  gate.writePort(888, 0x0E);
  EXPECT_EQ(gate.readPort(888), 0x0E);
  EXPECT_EQ(gate.readPort(889), 0xBF);  // key down, seen through the gate
  gate.writePort(890, 213);
  const std::vector<Access> before = {
      {'W', 888, 0x0E}, {'R', 888, 0x0E}, {'R', 889, 0xBF}, {'W', 890, 213}};
  EXPECT_EQ(recorder.accesses, before);

  // From here the recorder's list must stay as `before`, so any access that passes the closed gate
  // fails the check at the end.
  gate.close();
  EXPECT_FALSE(gate.isOpen());
  gate.writePort(888, 0x00);
  gate.writePort(890, 212);
  EXPECT_EQ(gate.readPort(888), 0xFF);
  EXPECT_EQ(gate.readPort(889), 0xFF);
  EXPECT_EQ(recorder.accesses, before);
  EXPECT_EQ(simulated.dataRegister(), 0x0E);
  EXPECT_EQ(simulated.controlRegister(), 213);
}

}  // namespace
}  // namespace zarrikon
