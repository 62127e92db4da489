// Paths of the shared test fixtures.
#pragma once

#include <string>

namespace qw::test {

// The captured Discuz thread lists.
std::string FixturePath(const std::string& name);
// The whole file, bytes as stored.
std::string ReadFixture(const std::string& name);

// The captured GBK thread list (forumdisplay_inajax_gbk.html) with one more thread at the top
// of the list, right after the separator: a copy of its first normal thread (tid 35) with
// another tid and title (GBK). Empty when the page is not that list.
std::string WithNewThread(const std::string& page, int tid, const std::string& title);

}  // namespace qw::test
