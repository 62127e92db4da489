#include "monitor/title_rules.h"

#include <string_view>

#include "text/codepage.h"
#include "text/page_text.h"

namespace qw {
namespace {

std::string LowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// UTF-8 separators between words.
constexpr std::string_view kSeparators[] = {" ",
                                            "\t",
                                            ",",
                                            ";",
                                            "\xEF\xBC\x8C" /* ， */,
                                            "\xE3\x80\x81" /* 、 */,
                                            "\xE3\x80\x80" /* 　 */,
                                            "\xEF\xBC\x9B" /* ； */};

bool HoldsAny(const std::string& title, const std::vector<std::string>& words) {
  for (const std::string& word : words)
    if (title.find(word) != std::string::npos) return true;
  return false;
}

}  // namespace

std::vector<std::string> RuleWords(const Text& words) {
  // As typed in the window: characters GBK lacks come as references, read as titles are.
  const std::string text = LowerAscii(PageTextToUtf8(words));
  std::vector<std::string> found;
  std::string word;
  size_t i = 0;
  while (i < text.size()) {
    size_t separator = 0;
    for (std::string_view s : kSeparators)
      if (std::string_view(text).substr(i, s.size()) == s) separator = s.size();
    if (separator == 0) {
      word += text[i++];
      continue;
    }
    if (!word.empty()) found.push_back(std::move(word));
    word.clear();
    i += separator;
  }
  if (!word.empty()) found.push_back(std::move(word));
  return found;
}

TitleVerdict JudgeTitle(const Text& title, const Text& watchWords, const Text& excludeWords) {
  if (watchWords.empty() && excludeWords.empty()) return {};
  // UTF-8, so that a word never matches across two characters as GBK's trail bytes could.
  const std::string shown = LowerAscii(PageTextToUtf8(title));
  return {.watched = HoldsAny(shown, RuleWords(watchWords)),
          .excluded = HoldsAny(shown, RuleWords(excludeWords))};
}

void ApplyTitleRules(const Project& project, std::vector<Post>& fresh) {
  if (project.watchWords.empty() && project.excludeWords.empty()) return;
  for (Post& post : fresh) {
    const TitleVerdict verdict = JudgeTitle(post.title, project.watchWords, project.excludeWords);
    post.excluded = verdict.excluded;
    post.watched = verdict.watched && !verdict.excluded;
    if (post.excluded) post.read = true;
  }
}

std::vector<Post> BalloonPosts(const std::vector<Post>& found, const WatchSettings& watch) {
  std::vector<Post> named;
  for (const Post& post : found)
    if (post.watched && !post.excluded) named.push_back(post);
  if (BalloonsWanted(watch))
    for (const Post& post : found)
      if (!post.watched && !post.excluded) named.push_back(post);
  return named;
}

}  // namespace qw
