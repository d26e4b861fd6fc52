#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>
#include <string>
#include <string_view>

#include "FakeFtdi.h"
#include "station/Station.h"

namespace zarrikon {
namespace {

using testing::FakeFtdi;
using testing::WordDecoder;

// Counts the words the trace saw end: each control write of frameEnd (212).
class WordEnds final : public TraceSink {
 public:
  void writeLine(std::string_view line) override { ends += line == "W 890 212" ? 1 : 0; }
  int ends = 0;
};

// The station's stack over the adapter (the gate, the link tap and the trace
// above it) hands on the synthesizer's word that a load is complete: after
// the start-up every word is on the pins, none left waiting for a key
// reading.
TEST(FtdiStationTest, EveryWordOfTheStartUpReachesThePinsThroughTheWholeStack) {
  int argc = 1;
  char name[] = "ftdi_tests";
  char* argv[] = {name, nullptr};
  const QCoreApplication app(argc, argv);

  FakeFtdi adapter;
  const HardwareSystems systems{nullptr, nullptr, &adapter};
  WordEnds trace;
  StationSetup setup;
  setup.device = "ftdi";
  setup.systems = &systems;
  setup.trace = &trace;
  setup.linkTap = true;
  std::string error;
  std::unique_ptr<Station> station = Station::open(setup, error);
  ASSERT_TRUE(station) << error;
  station->model().startUp();

  WordDecoder decoder;
  for (const std::uint8_t byte : adapter.written()) {
    decoder.state((byte & 0x01) != 0, (byte & 0x04) != 0, (byte & 0x08) != 0);
  }
  ASSERT_GT(trace.ends, 10);  // the band setup alone is ten words
  EXPECT_EQ(decoder.words.size(), static_cast<std::size_t>(trace.ends));
  EXPECT_EQ(decoder.words.front(), 0xFFFF);  // the reset word first
  // The last is the end of a receive load (command byte 0x20).
  EXPECT_EQ(decoder.words.back() >> 8, 0x20);
}

}  // namespace
}  // namespace zarrikon
