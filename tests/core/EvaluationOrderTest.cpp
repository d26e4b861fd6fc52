// Each command keeps its own evaluation order of the tuning word, and the
// synthesizer sees the difference in the last bit of the register. Each row
// is a case where the command's order and the order of the tick (or of the
// stepped value's own word) give different registers; the figures were worked
// out in double arithmetic, step by step, outside the program.

#include <string>
#include <vector>

#include "CoreFixture.h"
#include "support/CaseNames.h"

namespace zarrikon::testing {
namespace {

enum class Command { combined, exchange, receiveUp, receiveDown, transmitUp, transmitDown };

struct OrderCase {
  const char* what;
  int band;
  const char* receive;
  const char* transmit;
  const char* entry;
  Command command;
  Load expected;
};

// clang-format off
const OrderCase orderCases[] = {
  // (5476.061 * 1000 + 5185 * 1000) * 171.7986918 = 1831556332.9999998; the
  // tick's two products give 1831556333.0.
  {"X,R sums in Hz, then one product", 80, "3560", "3560", "5476.061", Command::combined, rx(1831556332)},
  {"the exchange sums in Hz, then one product", 80, "3560", "5476.061", "", Command::exchange, rx(1831556332)},
  // ((16500.78 * 1000 - 5185000) + 12.345 * 1000) * 85.89934592 =
  // 973078527.9999999; the tick's word of 16513.125 is 973078528.0.
  {"RU adds the step after the offset", 20, "16500.78", "14060", "12.345", Command::receiveUp, rx(973078527)},
  // ((8322.345 * 1000 - 5185000) - 12.345 * 1000) * 85.89934592 =
  // 268435455.99999994; the tick's word of 8310 is 268435456.00000006.
  {"RD subtracts the step after the offset", 20, "8322.345", "14060", "12.345", Command::receiveDown, rx(268435455)},
  // (2062.499 * 1000 + 0.001 * 1000) * 134.217728 = 276824063.99999994; the
  // word of 2062.5 is 276824064.0.
  {"XU adds the step in Hz", 30, "10116", "2062.499", "0.001", Command::transmitUp, tx(276824063)},
  // (2099.999 * 1000 + 99.999 * -1000) * 134.217728 = 268435456.0; the word
  // of 2099.999 - 99.999 = 1999.9999999999998 is 268435455.99999997.
  {"XD subtracts the step in Hz", 30, "10116", "2099.999", "99.999", Command::transmitDown, tx(268435456)},
};
// clang-format on

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.what; }

class EvaluationOrder : public CoreTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(EvaluationOrder, CommandLoadsTheWordOfItsOwnOrder) {
  const OrderCase& c = GetParam();
  startUp(false);
  core.selectBand(c.band);
  fields.receive = c.receive;
  fields.transmit = c.transmit;
  fields.entry = c.entry;
  forget();
  switch (c.command) {
    case Command::combined:
      core.commitEntryToBoth();
      break;
    case Command::exchange:
      core.exchangeFrequencies();
      break;
    case Command::receiveUp:
      core.stepReceiveUp();
      break;
    case Command::receiveDown:
      core.stepReceiveDown();
      break;
    case Command::transmitUp:
      core.stepTransmitUp();
      break;
    case Command::transmitDown:
      core.stepTransmitDown();
      break;
  }
  const std::vector<Load> sent = loads();
  ASSERT_FALSE(sent.empty()) << c.what;
  EXPECT_EQ(sent.front(), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Commands, EvaluationOrder, ::testing::ValuesIn(orderCases),
                         [](const ::testing::TestParamInfo<OrderCase>& param) {
                           return caseName(param.index, param.param.what);
                         });

}  // namespace
}  // namespace zarrikon::testing
