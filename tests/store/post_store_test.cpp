#include "store/post_store.h"

#include <gtest/gtest.h>

namespace qw {
namespace {

Post At(const char* site, const char* address) { return {site, "t", address, ""}; }

TEST(PostStore, InsertsAtTheGivenRowTrimsTheOldestAndRemembersEveryKey) {
  PostStore store;
  EXPECT_EQ(store.Insert(5, At("s", "a")), 0);  // clamped to the rows there are
  EXPECT_EQ(store.Insert(0, At("s", "b")), 0);
  EXPECT_EQ(store.Insert(1, At("s", "c")), 1);
  EXPECT_EQ(store.Insert(-1, At("s", "d")), 0);
  std::vector<Text> order;
  for (const Post& p : store.Shown()) order.push_back(p.address);
  EXPECT_EQ(order, (std::vector<Text>{"d", "b", "c", "a"}));

  EXPECT_EQ(store.Trim(2), 2);
  EXPECT_EQ(store.ShownCount(), 2);
  EXPECT_EQ(store.Trim(2), 0);
  EXPECT_TRUE(store.Known("sa"));  // trimmed, still known
  EXPECT_EQ(store.KnownCount(), 4);
}

TEST(PostStore, AKeyIsKnownOnlyWhenItIsExactlyOne) {
  PostStore store;
  store.Insert(0, At("site", "http://h/t.php?tid=12"));
  store.Insert(0, At("site", "http://h/t.php?tid=12"));  // the same post again
  EXPECT_EQ(store.KnownCount(), 1);
  for (const char* other : {"site", "sitehttp://h/t.php?tid=1", "http://h/t.php?tid=12",
                            "sitehttp://h/t.php?tid=123", ""})
    EXPECT_FALSE(store.Known(other)) << other;
  EXPECT_TRUE(store.Known("sitehttp://h/t.php?tid=12"));
}

}  // namespace
}  // namespace qw
