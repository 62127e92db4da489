#include "monitor/seen_digest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace qw {
namespace {

TEST(SeenDigest, LinesGoInFrontLastFirstAndRepeatsAreMerged) {
  SeenDigest digest;
  digest.AddInFront({"Ahttp://a/1", "Ahttp://a/2"});
  EXPECT_EQ(digest.Contents(), "Ahttp://a/2\r\nAhttp://a/1\r\n");
  // The same posts listed again add nothing; a new one goes in front.
  digest.AddInFront({"Bhttp://b/9", "Ahttp://a/1", "Ahttp://a/2", "Bhttp://b/9"});
  EXPECT_EQ(digest.Contents(), "Bhttp://b/9\r\nAhttp://a/2\r\nAhttp://a/1\r\n");
  EXPECT_EQ(digest.LineCount(), 3);
}

TEST(SeenDigest, FindsEveryKeyTheWholeTextHolds) {
  SeenDigest digest;
  digest.AddInFront({"Ahttp://a/thread-12", "Bhttp://b/x?tid=7"});
  struct Case {
    const char* key;
    bool known;
  } cases[] = {
      {"Ahttp://a/thread-12", true},  // a whole line
      {"Ahttp://a/thread-1", true},   // a shorter address of the same site
      {"http://b/x", true},           // inside a line
      {"tid=7\r\nAhttp", true},       // across a line break
      {"Ahttp://a/thread-123", false},
      {"Chttp://a/thread-12", false},
      {"ahttp://a/thread-12", false},  // letter case counts
  };
  for (const Case& c : cases) EXPECT_EQ(digest.Contains(c.key), c.known) << c.key;
  EXPECT_FALSE(SeenDigest().Contains("A"));
}

TEST(SeenDigest, SearchesWhileAnotherThreadAdds) {
  SeenDigest digest;
  digest.AddInFront({"first"});
  std::jthread adder([&] {
    for (int i = 0; i < 200; ++i) digest.AddInFront({"line" + std::to_string(i)});
  });
  for (int i = 0; i < 2000; ++i) ASSERT_TRUE(digest.Contains("first"));
  adder.join();
  EXPECT_TRUE(digest.Contains("line199"));
  EXPECT_EQ(digest.LineCount(), 201);
}

}  // namespace
}  // namespace qw
