#include "web/url.h"

#include <gtest/gtest.h>

#include "text/codepage.h"

namespace qw {
namespace {

TEST(HasScheme, Table) {
  const struct {
    const char* address;
    bool expected;
  } cases[] = {
      {"http://bbs.example.com/", true},
      {"HTTPS://bbs.example.com/", true},
      {"svn+ssh://host/x", true},
      {"a-b.c:rest", true},
      {"javascript:;", true},
      {"mailto:a@example.com", true},
      {"C:\\Windows", true},
      {"x:", true},
      {"http:/one-slash", true},
      // What follows the colon is not a port unless digits end there or at "/", "?", "#".
      {"host:80x", true},
      {"host:/path", true},
      {"bbs.example.com:8080/forum.php", false},
      {"localhost:8080", false},
      {"h:1?q=2", false},
      {"h:1#top", false},
      {"bbs.example.com/forum.php", false},
      {"thread-1-1-1.html", false},
      {"forum.php?mod=viewthread&tid=5&x=a:b", false},
      {"/thread-5-1-1.html", false},
      {"//cdn.example.com/x", false},
      {"127.0.0.1:8080/x", false},
      {"1http://x", false},
      {"+x:y", false},
      {" http://leading.blank/", false},
      {":8080", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(HasScheme(c.address), c.expected) << c.address;
}

TEST(WithDefaultScheme, Table) {
  const struct {
    Text address, expected;
  } cases[] = {
      {"bbs.example.com/forum.php", "http://bbs.example.com/forum.php"},
      {"bbs.example.com:8080/forum.php", "http://bbs.example.com:8080/forum.php"},
      {"127.0.0.1:8080/x", "http://127.0.0.1:8080/x"},
      {" http://leading.blank/", "http:// http://leading.blank/"},
      {"", "http://"},
      {Gbk("论坛") + ".example.com/", "http://" + Gbk("论坛") + ".example.com/"},
      {"http://bbs.example.com/", "http://bbs.example.com/"},
      {"HTTP://bbs.example.com/", "HTTP://bbs.example.com/"},
      {"Https://bbs.example.com/", "Https://bbs.example.com/"},
      {"ftp://files.example.com/", "ftp://files.example.com/"},
      {"javascript:;", "javascript:;"},
  };
  for (const auto& c : cases) EXPECT_EQ(WithDefaultScheme(c.address), c.expected) << c.address;
}

TEST(AbsolutePostAddress, ResolvesAgainstTheListPage) {
  const Text list = "https://bbs.example.com:8443/sub/forum.php?mod=forumdisplay&fid=2&inajax=1";
  const struct {
    Text address, listAddress, expected;
  } cases[] = {
      {"http://other.net/t/1", list, "http://other.net/t/1"},
      {"HTTPS://other.net/t/1", list, "HTTPS://other.net/t/1"},
      {"forum.php?mod=viewthread&amp;tid=5", list,
       "https://bbs.example.com:8443/sub/forum.php?mod=viewthread&amp;tid=5"},
      {"./thread-5-1-1.html", list, "https://bbs.example.com:8443/sub/thread-5-1-1.html"},
      {"././t.html", list, "https://bbs.example.com:8443/sub/t.html"},
      {"/thread-5-1-1.html", list, "https://bbs.example.com:8443/thread-5-1-1.html"},
      {"//cdn.example.com/x", list, "https://cdn.example.com/x"},
      {"?mod=viewthread", list, "https://bbs.example.com:8443/sub/forum.php?mod=viewthread"},
      {"#top", "http://h/a/b.php?x=1", "http://h/a/b.php#top"},
      {"?p=2", "http://h?x=1", "http://h/?p=2"},
      {"javascript:;", list, "javascript:;"},
      {"", list, "https://bbs.example.com:8443/sub/"},
      {"t.php", "http://h", "http://h/t.php"},
      {"t.php", "http://h?x=1", "http://h/t.php"},
      // A list address typed without its scheme is fetched over http, and so resolved.
      {"t.php", "bbs.example.com:8080/f/list.php?x=1&inajax=1",
       "http://bbs.example.com:8080/f/t.php"},
      {"/t.php", "bbs.example.com", "http://bbs.example.com/t.php"},
      // A list address with a scheme but no host leaves nothing to resolve against.
      {"t.php", "mailto:a@example.com", "t.php"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AbsolutePostAddress(c.address, c.listAddress), c.expected)
        << c.address << " on " << c.listAddress;
  }
}

TEST(HostOf, TheHostAloneInLowerCase) {
  const struct {
    const char* address;
    const char* host;
  } cases[] = {
      {"http://BBS.Example.com:8080/forum.php?x=1", "bbs.example.com"},
      {"https://bbs.example.com", "bbs.example.com"},
      {"bbs.example.com/forum-2-1.html", "bbs.example.com"},
      {"http://user:pw@127.0.0.2:81/a@b", "127.0.0.2"},
      {"http://h.example?q=http://other/", "h.example"},
      {"http://[::1]:8080/", "::1"},
      {"/forum.php", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(HostOf(c.address), c.host) << c.address;
}

TEST(SameHost, SchemeAndPortDoNotMatter) {
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"http://bbs.example.com/f.php", "https://BBS.example.com:8443/member.php", true},
      {"bbs.example.com/f.php", "http://bbs.example.com:80/", true},
      {"http://127.0.0.1:5000/", "http://127.0.0.2:5000/", false},
      {"http://bbs.example.com/", "http://www.example.com/", false},
      {"http://example.com/", "http://bbs.example.com/", false},
      {"http://bbs.example.com.evil.net/", "http://bbs.example.com/", false},
      {"/a", "/b", false},  // no host at all is no forum
  };
  for (const auto& c : cases) EXPECT_EQ(SameHost(c.a, c.b), c.same) << c.a << " " << c.b;
}

}  // namespace
}  // namespace qw
