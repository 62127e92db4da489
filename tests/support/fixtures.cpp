#include "support/fixtures.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qw::test {

std::string FixturePath(const std::string& name) {
  return std::string(QW_FIXTURE_DIR) + "/" + name;
}

std::string ReadFixture(const std::string& name) {
  std::ifstream in(FixturePath(name), std::ios::binary);
  if (!in) throw std::runtime_error("missing fixture " + name);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string WithNewThread(const std::string& page, int tid, const std::string& title) {
  const std::string rowStart = "<tbody id=\"normalthread_35\">";
  const size_t begin = page.find(rowStart);
  size_t end = page.find("</tbody>", begin);
  if (begin == std::string::npos || end == std::string::npos) return {};
  end += std::string("</tbody>\n").size();
  std::string row = page.substr(begin, end - begin);
  const std::string id = std::to_string(tid);
  for (const std::string from : {"tid=35", "normalthread_35", "'35'", "content_35"}) {
    std::string to = from;
    to.replace(to.find("35"), 2, id);
    for (size_t at = row.find(from); at != std::string::npos; at = row.find(from, at + to.size()))
      row.replace(at, from.size(), to);
  }
  const std::string oldTitle =
      "\xbb\xd8\xb7\xc3\xb2\xe2\xca\xd4 new thread after first visit #034744";
  const size_t at = row.find(oldTitle);
  if (at == std::string::npos) return {};
  row.replace(at, oldTitle.size(), title);
  std::string result = page;
  result.insert(begin, row);
  return result;
}

}  // namespace qw::test
