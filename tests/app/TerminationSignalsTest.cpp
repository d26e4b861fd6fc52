#include "TerminationSignals.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <csignal>
#include <string>
#include <vector>

namespace zarrikon {
namespace {

// The signals are blocked for the rest of the test program once block() ran;
// every signal these tests raise is read from the signalfd.
class TerminationSignalsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::signal(SIGINT, ignoreSigint() ? SIG_IGN : SIG_DFL);
    ASSERT_TRUE(signals_.block(error_)) << error_;
  }
  void TearDown() override { std::signal(SIGINT, SIG_DFL); }
  virtual bool ignoreSigint() const { return false; }

  // Runs the event loop until `count` signals came in, at most 5 s.
  void runUntil(std::size_t count) {
    signals_.watch([this, count](int signo) {
      received_.push_back(signo);
      if (received_.size() >= count) QCoreApplication::quit();
    });
    QTimer::singleShot(5000, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QCoreApplication::exec(), 0) << "timed out";
  }

  int argc_ = 1;
  char name_[9] = "zarrikon";
  char* argv_[2] = {name_, nullptr};
  QCoreApplication app_{argc_, argv_};
  TerminationSignals signals_;
  std::string error_;
  std::vector<int> received_;
};

TEST_F(TerminationSignalsTest, ASignalFromBeforeTheLoopArrivesAsAnEvent) {
  // Blocked, so it waits instead of ending the test program.
  ASSERT_EQ(std::raise(SIGTERM), 0);
  runUntil(1);
  EXPECT_EQ(received_, std::vector<int>{SIGTERM});
}

TEST_F(TerminationSignalsTest, SignalsDuringTheLoopArriveOneEventEach) {
  QTimer::singleShot(0, [] { std::raise(SIGINT); });
  QTimer::singleShot(20, [] { std::raise(SIGTERM); });
  runUntil(2);
  EXPECT_EQ(received_, (std::vector<int>{SIGINT, SIGTERM}));
}

// Started in the background by a shell, which ignores SIGINT for it.
class TerminationSignalsIgnoredTest : public TerminationSignalsTest {
 protected:
  bool ignoreSigint() const override { return true; }
};

TEST_F(TerminationSignalsIgnoredTest, ASignalIgnoredAtStartStaysIgnored) {
  ASSERT_EQ(std::raise(SIGINT), 0);
  QTimer::singleShot(20, [] { std::raise(SIGTERM); });
  runUntil(1);
  EXPECT_EQ(received_, std::vector<int>{SIGTERM});
}

}  // namespace
}  // namespace zarrikon
