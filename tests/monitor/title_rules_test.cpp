// Keyword rules: which titles a project's 关注词 and 排除词 catch, and what that makes of a
// round's new posts and of its balloon.
#include "monitor/title_rules.h"

#include <gtest/gtest.h>

#include "text/codepage.h"

namespace qw {
namespace {

TEST(RuleWords, BlanksAndCommasOfBothWidthsSeparateAndAsciiIsFolded) {
  const struct {
    const char* typed;
    std::vector<std::string> words;
  } cases[] = {
      {"", {}},
      {"  ,， ", {}},
      {"出售", {"出售"}},
      {"出售 求购", {"出售", "求购"}},
      {"出售,求购，iPhone、Mate60　显卡;ＲＴＸ",
       {"出售", "求购", "iphone", "mate60", "显卡", "ＲＴＸ"}},
      {"\tA  b,,C ", {"a", "b", "c"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(RuleWords(Gbk(c.typed)), c.words);
  }
}

// Titles as pages hold them (GBK with references) against the words as typed (GBK).
TEST(JudgeTitle, TitlesAgainstWatchedAndExcludedWords) {
  const struct {
    const char* title;
    const char* watch;
    const char* exclude;
    bool watched, excluded;
  } cases[] = {
      {"出售二手显卡", "出售", "", true, false},
      {"求购二手显卡", "出售", "", false, false},
      {"求购二手显卡", "出售", "求购", false, true},
      {"出售 求购 都可", "出售", "求购", true, true},
      {"New IPHONE 15 for sale", "iphone", "", true, false},
      {"new iphone", "IPhone", "", true, false},
      {"Q&amp;A: tips &amp; tricks", "q&a", "", true, false},  // as a browser shows it
      {"Q&amp;A", "amp", "", false, false},                    // not the markup's letters
      {"&#20013;文论坛", "中文", "", true, false},  // a reference, as the character it names
      // GBK's bytes are never matched across characters: 乬 is 0x81 0x67 ("g" its trail byte),
      // and 中国 is 0xD6 0xD0 0xB9 0xFA, whose middle bytes spell 泄.
      {"乬", "g", "", false, false},
      {"中国", "泄", "", false, false},
      {"某某", "", "", false, false},
      {"出售", " , ", "", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.title) + " / " + c.watch + " / " + c.exclude);
    const TitleVerdict v = JudgeTitle(Gbk(c.title), Gbk(c.watch), Gbk(c.exclude));
    EXPECT_EQ(v.watched, c.watched);
    EXPECT_EQ(v.excluded, c.excluded);
  }
}

TEST(ApplyTitleRules, WatchedPostsMarkedExcludedOnesReadAndQuietExclusionWins) {
  Project project;
  project.watchWords = Gbk("出售");
  project.excludeWords = Gbk("求购");
  std::vector<Post> fresh = {{.title = Gbk("出售显卡")},
                             {.title = Gbk("求购显卡")},
                             {.title = Gbk("出售或求购")},
                             {.title = Gbk("闲聊")}};
  ApplyTitleRules(project, fresh);
  const bool watched[] = {true, false, false, false};
  const bool excluded[] = {false, true, true, false};
  for (size_t i = 0; i < fresh.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(fresh[i].watched, watched[i]);
    EXPECT_EQ(fresh[i].excluded, excluded[i]);
    EXPECT_EQ(fresh[i].read, excluded[i]);
  }
}

TEST(BalloonPosts, WatchedPostsAlwaysTheOthersWhenBalloonsAreWanted) {
  const std::vector<Post> found = {{.title = "a"}, {.title = "w", .watched = true}, {.title = "b"}};
  auto titles = [&](AlertMode mode, bool balloonsToo) {
    WatchSettings watch;
    watch.alert = mode;
    watch.balloonsToo = balloonsToo;
    std::vector<std::string> named;
    for (const Post& p : BalloonPosts(found, watch)) named.push_back(p.title);
    return named;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(titles(AlertMode::None, false), V{"w"});
  EXPECT_EQ(titles(AlertMode::None, true), V{"w"});
  EXPECT_EQ(titles(AlertMode::Balloon, false), (V{"w", "a", "b"}));
  EXPECT_EQ(titles(AlertMode::Post, false), V{"w"});
  EXPECT_EQ(titles(AlertMode::Post, true), (V{"w", "a", "b"}));
  WatchSettings silent;
  silent.alert = AlertMode::None;
  EXPECT_TRUE(BalloonPosts({{.title = "a"}}, silent).empty());
}

}  // namespace
}  // namespace qw
