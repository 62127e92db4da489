// A project's keyword rules: the words the user watches for in titles (关注词) and the words
// of titles the user wants kept quiet (排除词). The core decides what they mean for each new
// post; the window only shows it.
#pragma once

#include <string>
#include <vector>

#include "store/post.h"
#include "store/project.h"
#include "store/watch_settings.h"
#include "text/text.h"

namespace qw {

// The words of a rule as typed (GBK, characters it lacks as references), separated by blanks or
// commas (ASCII or full-width, and "、"), as UTF-8 with ASCII letters in lower case and
// references decoded; empty words are dropped.
std::vector<std::string> RuleWords(const Text& words);

struct TitleVerdict {
  bool watched = false;   // holds a word of 关注词
  bool excluded = false;  // holds a word of 排除词
};

// What the rules say of a title as the page holds it: matched on the characters a browser
// shows ("Q&amp;A" as "Q&A", "&#128512;" as the emoji), ASCII letters in either case alike.
TitleVerdict JudgeTitle(const Text& title, const Text& watchWords, const Text& excludeWords);

// Applies the project's rules to its new posts: a title with a watched word is marked
// (Post::watched); one with an excluded word is kept read and quiet (Post::excluded): no
// balloon, no POST, not unread. An excluded word wins over a watched one.
void ApplyTitleRules(const Project& project, std::vector<Post>& fresh);

// The posts a round's balloon names, out of those it found (none of them excluded): the
// watched ones first, whatever the way of telling says, then the others when balloons are
// wanted (BalloonsWanted). Empty when nothing is to be shown.
std::vector<Post> BalloonPosts(const std::vector<Post>& found, const WatchSettings& watch);

}  // namespace qw
