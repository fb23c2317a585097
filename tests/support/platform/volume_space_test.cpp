/*
 * Checks the seam through which QueryVolumeSpace can be given a fake answer. A test installs a
 * query with VolumeSpaceSetQuery, which hands back the one it replaces, and then asks through the
 * normal call; the fixture removes the fake at the end.
 */
#include "support/platform/volume_space.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/common/scratch_folder.h"

namespace {

std::string gFalsified;  // the one path the fake below answers for

int NearlyFullVolume(const char* path, uint64_t* available, uint64_t* total, uint64_t* used) {
  if (path == nullptr || gFalsified != path) {
    // Other paths still get the system's real figures.
    return SystemVolumeSpace(path, available, total, used);
  }
  *available = 10;
  *total = 1000;
  *used = 990;
  return 0;
}

int UnreadableVolume(const char*, uint64_t* available, uint64_t* total, uint64_t* used) {
  *available = 7;  // a fake that leaves junk behind on failure
  *total = 7;
  *used = 7;
  return -1;
}

class VolumeSpaceSeamTest : public ::testing::Test {
 protected:
  // The query is shared by the whole process, so a fake left in place would answer later tests
  // too.
  ~VolumeSpaceSeamTest() override { VolumeSpaceSetQuery(nullptr); }
  ScratchFolder folder_;
};

TEST_F(VolumeSpaceSeamTest, AFakeQueryAnswersUntilItIsRemoved) {
  gFalsified = folder_.Path();
  EXPECT_EQ(VolumeSpaceSetQuery(NearlyFullVolume), SystemVolumeSpace);
  uint64_t available = 0, total = 0, used = 0;
  ASSERT_EQ(QueryVolumeSpace(folder_.Path().c_str(), &available, &total, &used), 0);
  EXPECT_EQ(available, 10u);
  EXPECT_EQ(total, 1000u);
  EXPECT_EQ(used, 990u);

  EXPECT_EQ(VolumeSpaceSetQuery(nullptr), NearlyFullVolume);
  ASSERT_EQ(QueryVolumeSpace(folder_.Path().c_str(), &available, &total, &used), 0);
  // The fake said exactly 1000, so a larger total shows that the real volume answers again.
  EXPECT_GT(total, 1000u);
}

TEST_F(VolumeSpaceSeamTest, AFailedQueryHandsBackZeroes) {
  VolumeSpaceSetQuery(UnreadableVolume);
  // Starting at 1 shows that the zeroes are written by the call.
  uint64_t available = 1, total = 1, used = 1;
  EXPECT_EQ(QueryVolumeSpace(folder_.Path().c_str(), &available, &total, &used), -1);
  EXPECT_EQ(available, 0u);
  EXPECT_EQ(total, 0u);
  EXPECT_EQ(used, 0u);
}

}  // namespace
