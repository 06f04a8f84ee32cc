/*
 * Walks one stream through short reads, exact reads and seeks, and checks after several refused
 * calls that the position has not moved. The steps must stay in order, since each starts where the
 * last one stopped.
 */
#include <gtest/gtest.h>

#include <climits>

#include "base/ExMemoryStream.h"

namespace qm {

TEST(ExMemoryStream, ReadsAndSeeksWithinTheBuffer) {
  const char data[] = "abcdef";
  TExMemoryStream s(data, 6);
  char buf[8] = {};
  EXPECT_EQ(s.Read(buf, 4), 4u);
  EXPECT_EQ(std::string(buf, 4), "abcd");
  EXPECT_EQ(s.Read(buf, 4), 2u);  // short at the end
  EXPECT_EQ(s.Read(buf, 4), 0u);
  EXPECT_EQ(s.Seek(-1, TExMemoryStream::soEnd), 5u);
  EXPECT_THROW(s.ReadBuffer(buf, 2), EQuillmar);
  EXPECT_EQ(s.Position(), 5u);  // unchanged by the failed read
  s.ReadBuffer(buf, 1);
  EXPECT_EQ(buf[0], 'f');

  EXPECT_EQ(s.Seek(2, TExMemoryStream::soBeginning), 2u);
  EXPECT_EQ(s.Seek(4, TExMemoryStream::soCurrent), 6u);  // the end itself is fine
  // From position 6, -7 would land at -1 and 1 at 7, both outside 0 to 6; the two extremes probe
  // overflow in the sum.
  for (int64_t bad : {int64_t{-7}, int64_t{1}, INT64_MAX, INT64_MIN}) {
    EXPECT_THROW(s.Seek(bad, TExMemoryStream::soCurrent), EQuillmar) << bad;
    EXPECT_EQ(s.Position(), 6u);
  }
  EXPECT_THROW(s.Seek(-1, TExMemoryStream::soBeginning), EQuillmar);
  EXPECT_THROW(s.SetPosition(SIZE_MAX), EQuillmar);

  s.SetMemory(nullptr, 0);
  EXPECT_EQ(s.Read(buf, 1), 0u);
  EXPECT_THROW(s.SetMemory(nullptr, 3), EQuillmar);
}

}  // namespace qm
