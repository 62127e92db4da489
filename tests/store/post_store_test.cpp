#include "store/post_store.h"

#include <gtest/gtest.h>

namespace qw {
namespace {

Post At(const char* project, const char* address) {
  return {.project = project, .site = "site", .title = "t", .address = address};
}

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
  EXPECT_TRUE(store.Known("s", "a"));  // trimmed, still known
  EXPECT_EQ(store.KnownCount(), 4);
}

TEST(PostStore, APostIsKnownOnlyForExactlyItsProjectAndAddress) {
  PostStore store;
  store.Insert(0, At("http://h/list", "http://h/t.php?tid=12"));
  store.Insert(0, At("http://h/list", "http://h/t.php?tid=12"));  // the same post again
  EXPECT_EQ(store.KnownCount(), 1);
  EXPECT_TRUE(store.Known("http://h/list", "http://h/t.php?tid=12"));
  const std::pair<const char*, const char*> others[] = {
      {"http://h/list", "http://h/t.php?tid=1"},    // a prefix of the known address
      {"http://h/list", "http://h/t.php?tid=123"},  // the known address is a prefix of it
      {"http://h/other", "http://h/t.php?tid=12"},  // another project
      {"http://h/lis", "thttp://h/t.php?tid=12"},   // the same bytes split elsewhere
      {"", ""},
  };
  for (const auto& [project, address] : others)
    EXPECT_FALSE(store.Known(project, address)) << project << " " << address;
}

}  // namespace
}  // namespace qw
