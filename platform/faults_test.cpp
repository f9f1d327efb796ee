#include "platform/faults.h"

#include <gtest/gtest.h>

namespace {

using Platform::Call;

class FaultsTest : public testing::Test {
 protected:
  void TearDown() override { Platform::clearFaults(); }
};

TEST_F(FaultsTest, NothingFailsWhenNothingIsArmed) {
  for (int call = 0; call < Platform::callCount; ++call) {
    for (int i = 0; i < 5; ++i) {
      EXPECT_FALSE(Platform::shouldFail(static_cast<Call>(call)));
    }
  }
}

TEST_F(FaultsTest, TheNthCallFailsOnceThenCallsWorkAgain) {
  for (unsigned nth = 1; nth <= 4; ++nth) {
    SCOPED_TRACE(nth);
    Platform::failCall(Platform::callRead, nth);
    for (unsigned i = 1; i <= 8; ++i) {
      EXPECT_EQ(i == nth, Platform::shouldFail(Platform::callRead)) << "call " << i;
    }
  }
}

TEST_F(FaultsTest, KindsAreCountedApart) {
  Platform::failCall(Platform::callWrite, 2);
  Platform::failCall(Platform::callOpen, 1);
  EXPECT_FALSE(Platform::shouldFail(Platform::callRead));
  EXPECT_FALSE(Platform::shouldFail(Platform::callPosition));
  EXPECT_FALSE(Platform::shouldFail(Platform::callWrite));
  EXPECT_TRUE(Platform::shouldFail(Platform::callOpen));
  EXPECT_TRUE(Platform::shouldFail(Platform::callWrite));
  EXPECT_FALSE(Platform::shouldFail(Platform::callOpen));
  EXPECT_FALSE(Platform::shouldFail(Platform::callWrite));
}

TEST_F(FaultsTest, ArmingAgainReplacesAndZeroDisarms) {
  Platform::failCall(Platform::callSetEnd, 1);
  Platform::failCall(Platform::callSetEnd, 3);
  EXPECT_FALSE(Platform::shouldFail(Platform::callSetEnd));
  EXPECT_FALSE(Platform::shouldFail(Platform::callSetEnd));
  EXPECT_TRUE(Platform::shouldFail(Platform::callSetEnd));

  Platform::failCall(Platform::callSetEnd, 1);
  Platform::failCall(Platform::callSetEnd, 0);
  EXPECT_FALSE(Platform::shouldFail(Platform::callSetEnd));
}

TEST_F(FaultsTest, ClearFaultsDisarmsEveryKind) {
  for (int call = 0; call < Platform::callCount; ++call) {
    Platform::failCall(static_cast<Call>(call), 1);
  }
  Platform::clearFaults();
  for (int call = 0; call < Platform::callCount; ++call) {
    EXPECT_FALSE(Platform::shouldFail(static_cast<Call>(call)));
  }
}

}  // namespace
