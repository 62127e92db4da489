#include "monitor/seen_digest.h"

#include <cstring>
#include <functional>
#include <mutex>

namespace qw {

void SeenDigest::AddInFront(const std::vector<Text>& lines) {
  Text front;
  std::unique_lock lock(mutex_);
  for (const Text& line : lines) {
    if (!lines_.insert(line).second) continue;
    front.insert(0, line + "\r\n");
  }
  if (!front.empty()) text_.insert(0, front);
}

bool SeenDigest::Contains(std::string_view key) const {
  std::shared_lock lock(mutex_);
  // Most keys are a whole line, or the start of one: found in the sorted lines.
  auto it = lines_.lower_bound(key);
  if (it != lines_.end() && std::string_view(*it).substr(0, key.size()) == key) return true;
  // Anything else (a key inside a line, or across a line break) needs the whole text.
  return std::search(text_.begin(), text_.end(),
                     std::boyer_moore_horspool_searcher(key.begin(), key.end())) != text_.end();
}

Text SeenDigest::Contents() const {
  std::shared_lock lock(mutex_);
  return text_;
}

int SeenDigest::LineCount() const {
  std::shared_lock lock(mutex_);
  return static_cast<int>(lines_.size());
}

}  // namespace qw
