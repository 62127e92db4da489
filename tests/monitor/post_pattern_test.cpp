#include "monitor/post_pattern.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>

#include "discuz/regex_presets.h"
#include "support/fixtures.h"

namespace qw {
namespace {

// The preset for today's Discuz: the anchor that carries onclick="atarget(this)" gives both
// the address and the title.
const char* const kAnchorKeyed = RegexPresets()[3];

struct PatternCase {
  const char* name;
  const char* expression;
  const char* text;
  std::vector<std::pair<Text, Text>> expected;  // (group 1, group 2) of each match
};

TEST(PostPattern, MatchesAsTheProjectsExpect) {
  const PatternCase cases[] = {
      {"case ignored", "<A HREF=\"(.*?)\">(.*?)</a>", "<a href=\"x\">T</A>", {{"x", "T"}}},
      {"dot takes line breaks", "<a>(.*?)</a>", "<a>l1\r\nl2</a>", {{"l1\r\nl2", ""}}},
      {"caret at every line",
       "^(\\w+)",
       "ab\r\ncd\ref\ngh",
       {{"ab", ""}, {"cd", ""}, {"ef", ""}, {"gh", ""}}},
      {"dollar at every line", "(\\w)$", "ab\r\ncd", {{"b", ""}, {"d", ""}}},
      {"lazy and escaped quotes",
       R"(href=\"(.*?)\">(.*?)<)",
       "href=\"1\">a<href=\"2\">b<",
       {{"1", "a"}, {"2", "b"}}},
      {"missing group 2 is empty", "id=(\\d+)", "id=1 id=22", {{"1", ""}, {"22", ""}}},
      {"group that took no part", "(a)?(b)", "b", {{"", "b"}}},
      {"matches do not overlap", "(aa)", "aaaaa", {{"aa", ""}, {"aa", ""}}},
      {"GBK bytes match as bytes",
       "<b>(.*?)</b>",
       "<b>\xD6\xD0\xCE\xC4</b>",
       {{"\xD6\xD0\xCE\xC4", ""}}},
      {"no match", "zzz(.)", "abc", {}},
  };
  for (const PatternCase& c : cases) {
    PostPattern pattern(c.expression);
    ASSERT_TRUE(pattern.Compiled()) << c.name;
    PostSearch search = pattern.FindAll(c.text);
    EXPECT_EQ(search.end, SearchEnd::Complete) << c.name;
    ASSERT_EQ(search.matches.size(), c.expected.size()) << c.name;
    for (size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(search.matches[i].address, c.expected[i].first) << c.name << " #" << i;
      EXPECT_EQ(search.matches[i].title, c.expected[i].second) << c.name << " #" << i;
    }
  }
}

TEST(PostPattern, EmptyMatchesAreSteppedOverAsPerlDoes) {
  // As Perl's m//g: "" before "b", "a", "" before the second "b", "" at the end.
  PostPattern pattern("(a*)");
  PostSearch search = pattern.FindAll("bab");
  ASSERT_EQ(search.matches.size(), 1u);
  EXPECT_EQ(search.matches[0].address, "a");
  EXPECT_EQ(search.emptyMatches, 3);  // before "b", after "a", at the end
  EXPECT_EQ(search.end, SearchEnd::Complete);
  // An expression that only ever matches empty text ends too.
  EXPECT_EQ(PostPattern("x*").FindAll(std::string(10000, 'y')).emptyMatches, 10001);
}

TEST(PostPattern, AnExpressionWithAnErrorFindsNothing) {
  PostPattern pattern("(unclosed");
  EXPECT_FALSE(pattern.Compiled());
  PostSearch search = pattern.FindAll("(unclosed");
  EXPECT_EQ(search.end, SearchEnd::NotCompiled);
  EXPECT_TRUE(search.matches.empty());
  // The error is named, with where the engine stopped.
  EXPECT_EQ(search.compileError, "missing closing parenthesis");
  EXPECT_EQ(search.compileErrorOffset, 9u);
  EXPECT_EQ(PostPattern("a(b").FindAll("").compileErrorOffset, 3u);
  EXPECT_EQ(PostPattern("ok").FindAll("").compileError, "");
}

TEST(PostPattern, ARunawayExpressionEndsQuicklyKeepingEarlierMatches) {
  Text text = "<b>1</b> " + std::string(100 * 1024, 'a') + "b";
  PostPattern pattern("<b>(\\d)</b>|(a+)+$");
  auto start = std::chrono::steady_clock::now();
  PostSearch search = pattern.FindAll(text);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                  start)
                .count();
  EXPECT_EQ(search.end, SearchEnd::LimitReached);
  ASSERT_EQ(search.matches.size(), 1u);
  EXPECT_EQ(search.matches[0].address, "1");
  // The match limit ends it within moments (monitor_bench's figure); without it the one match
  // would run for hours.
  EXPECT_LT(ms, 3000);
}

TEST(PostPattern, MatchesThatEachCostNearlyTheLimitEndWithinTheTimeForAPage) {
  // Each "a" is a match, but only after the lookahead has tried every way of splitting the
  // a's behind it into a's and aa's: about 2 ms a match, so 20,000 of them took a minute.
  const Text text(20000, 'a');
  PostPattern pattern("(?=(?:a|aa){1,18}b)?(a)");
  const auto start = std::chrono::steady_clock::now();
  const PostSearch search = pattern.FindAll(text);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(search.end, SearchEnd::LimitReached);
  EXPECT_GT(search.matches.size(), 0u);
  EXPECT_LT(search.matches.size(), text.size());
  for (const FoundPost& m : search.matches) ASSERT_EQ(m.address, "a");
  EXPECT_LT(elapsed, kSearchTimeLimit + std::chrono::seconds(3));  // not a minute
}

class RealPages : public testing::TestWithParam<const char*> {};

// On Discuz X3.5 thread lists the first preset pairs each title with the link before the
// thread's own anchor, and the other two find nothing; they are applied as written.
TEST_P(RealPages, PresetsAsWrittenAndTheAnchorKeyedExpression) {
  Text page = test::ReadFixture(GetParam());
  PostSearch first = PostPattern(RegexPresets()[0]).FindAll(page);
  ASSERT_EQ(first.matches.size(), 20u);
  int ownAddresses = 0;
  for (const FoundPost& m : first.matches) {
    if (m.address.find("mod=viewthread") != Text::npos) ++ownAddresses;
  }
  EXPECT_EQ(ownAddresses, 0);
  EXPECT_TRUE(PostPattern(RegexPresets()[1]).FindAll(page).matches.empty());
  EXPECT_TRUE(PostPattern(RegexPresets()[2]).FindAll(page).matches.empty());

  PostSearch keyed = PostPattern(kAnchorKeyed).FindAll(page);
  ASSERT_EQ(keyed.matches.size(), 20u);
  // Two sticky threads, then 35 down to 18; titles are the preset's titles.
  const int tids[] = {4, 3, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18};
  for (size_t i = 0; i < 20; ++i) {
    EXPECT_EQ(keyed.matches[i].address,
              "forum.php?mod=viewthread&amp;tid=" + std::to_string(tids[i]) + "&amp;extra=page%3D1")
        << i;
    EXPECT_EQ(keyed.matches[i].title, first.matches[i].title) << i;
  }
}

// Every captured page: twenty threads with their own addresses on each thread list, nothing
// on the pages without one.
TEST(AnchorKeyedPreset, FindsEveryThreadOnEveryFixtureAndNothingElsewhere) {
  int lists = 0, others = 0;
  for (const auto& entry : std::filesystem::directory_iterator(QW_FIXTURE_DIR)) {
    std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".html") continue;
    SCOPED_TRACE(name);
    PostSearch search = PostPattern(kAnchorKeyed).FindAll(test::ReadFixture(name));
    EXPECT_EQ(search.end, SearchEnd::Complete);
    if (name.rfind("forumdisplay", 0) != 0) {
      ++others;
      EXPECT_TRUE(search.matches.empty());
      continue;
    }
    ++lists;
    ASSERT_EQ(search.matches.size(), 20u);
    std::set<Text> addresses;
    for (const FoundPost& m : search.matches) {
      EXPECT_EQ(m.address.rfind("forum.php?mod=viewthread&amp;tid=", 0), 0u) << m.address;
      EXPECT_FALSE(m.title.empty());
      EXPECT_EQ(m.title.find('<'), Text::npos) << m.title;
      addresses.insert(m.address);
    }
    EXPECT_EQ(addresses.size(), 20u);
  }
  EXPECT_EQ(lists, 6);
  EXPECT_GE(others, 4);
}

INSTANTIATE_TEST_SUITE_P(Discuz, RealPages,
                         testing::Values("forumdisplay_inajax_gbk.html", "forumdisplay_gbk.html",
                                         "forumdisplay_inajax_utf8.html",
                                         "forumdisplay_utf8.html"));

}  // namespace
}  // namespace qw
