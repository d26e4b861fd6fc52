// The snapshot front ends read the model through: everything copied at one
// moment under the model's lock, whatever another thread commands.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "core/FieldTexts.h"
#include "core/TuningCore.h"
#include "port/SimulatedPort.h"

namespace zarrikon {
namespace {

// Field texts that note whether each read came under the model's lock.
class WatchedFields final : public FieldTexts {
 public:
  const ModelLock* lock = nullptr;
  mutable std::atomic<int> readsOutsideTheLock{0};
  std::string entryText() const override {
    check();
    return plain_.entryText();
  }
  std::string receiveText() const override {
    check();
    return plain_.receiveText();
  }
  std::string transmitText() const override {
    check();
    return plain_.transmitText();
  }
  void setEntryText(std::string_view text) override { plain_.setEntryText(text); }
  void setReceiveText(std::string_view text) override { plain_.setReceiveText(text); }
  void setTransmitText(std::string_view text) override { plain_.setTransmitText(text); }

 private:
  void check() const {
    if (lock != nullptr && !lock->heldByThisThread()) ++readsOutsideTheLock;
  }
  PlainFieldTexts plain_;
};

TEST(SnapshotTest, CopiesWhatTheAccessorsGiveUnderTheLock) {
  SimulatedPort port;
  port.setKeyDown(true);
  WatchedFields fields;
  TuningCore core(port, fields);
  fields.lock = &core.lock();
  core.startUp();
  core.selectBand(40);
  ASSERT_TRUE(core.setTuningStepHz(1000));
  core.setEntryText("7.5");
  bool heldForTheExtra = false;
  const TuningCore::Snapshot copy =
      core.snapshotWith([&] { heldForTheExtra = core.lock().heldByThisThread(); });
  EXPECT_TRUE(heldForTheExtra);
  EXPECT_FALSE(core.lock().heldByThisThread());
  EXPECT_EQ(fields.readsOutsideTheLock, 0);
  // The 40 m home frequency of the default mode, as the band table gives it.
  EXPECT_EQ(copy.state.band, 40);
  EXPECT_EQ(copy.receive, "7088");
  EXPECT_EQ(copy.transmit, "7088");
  EXPECT_EQ(copy.entry, "7.5");
  EXPECT_EQ(copy.keyDown, std::optional<bool>(true));
  EXPECT_EQ(copy.tuningStepHz, 1000);
  // Under a hold of the caller's, too (the lock is recursive).
  const std::lock_guard hold(core.lock());
  EXPECT_EQ(core.snapshot().entry, "7.5");
}

TEST(SnapshotTest, NeverTornByACommandOnAnotherThread) {
  SimulatedPort port;
  PlainFieldTexts fields;
  TuningCore core(port, fields);
  core.startUp();
  // One command sets both frequencies at once: a snapshot sees both or
  // neither.
  std::atomic<bool> done{false};
  std::thread commander([&] {
    for (int i = 0; i < 2000; ++i) core.commitBoth(i % 2 == 0 ? "14060" : "7040");
    done = true;
  });
  int torn = 0;
  int taken = 0;
  while (!done.load() || taken == 0) {
    const TuningCore::Snapshot copy = core.snapshot();
    if (copy.receive != copy.transmit) ++torn;
    ++taken;
  }
  commander.join();
  EXPECT_EQ(torn, 0) << "of " << taken << " snapshots";
}

}  // namespace
}  // namespace zarrikon
