/*
 * Exercises a byte string that grows in steps and can hold eight-byte items among its text,
 * including edits whose source lies in its own buffer.
 */
#include <gtest/gtest.h>

#include "base/FlexibleString.h"

namespace qm {

TEST(FlexibleString, CapacityFollowsGrowthRule) {
  struct Case {
    size_t length, capacity;
  } cases[] = {{0, 0}, {1, 16}, {16, 16}, {17, 32}, {200, 256}, {255, 256}, {256, 320}, {300, 375}};
  for (const Case& c : cases) {
    TFlexibleString s;
    s.SetLength(c.length);
    EXPECT_EQ(s.Capacity(), c.capacity) << "length " << c.length;
  }
}

TEST(FlexibleString, ItemsInsertDeleteAndSelfAppend) {
  TFlexibleString s("ab");
  s.AppendItem(0x0501, -2);  // code 1, aux 5
  // A zero byte, code, aux, then -2 as four bytes with the lowest first, and a closing 1.
  const uint8_t item[8] = {0, 1, 5, 0xFE, 0xFF, 0xFF, 0xFF, 1};
  ASSERT_EQ(s.Length(), 10u);
  EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(s.Data()) + 2, 8),
            std::string_view(reinterpret_cast<const char*>(item), 8));
  s.InsertItem(1, 12, 5);
  EXPECT_EQ(s[1], 0);
  EXPECT_EQ(s[2], 12);
  EXPECT_EQ(s[3], 0);  // aux cleared
  EXPECT_EQ(s[8], 1);
  s.Delete(1, 8);
  EXPECT_EQ(s.Length(), 10u);
  EXPECT_EQ(s[1], 'b');
  s.Append(s.Data(), 2);  // source inside the buffer
  EXPECT_EQ(s.View().substr(10), "ab");
  s.Insert(s.Data(), 0, 2);
  EXPECT_EQ(s.View().substr(0, 4), "abab");
  // The length is 14 here, so two bytes from 13 would pass the end.
  EXPECT_THROW(s.Delete(13, 2), std::exception);
  EXPECT_THROW(s.Insert("x", 99, 1), std::exception);
}

}  // namespace qm
