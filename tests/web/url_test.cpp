#include "web/url.h"

#include <gtest/gtest.h>

#include "text/codepage.h"

namespace qw {
namespace {

struct TextCase {
  Text url, expected;
};

TEST(UrlHost, Table) {
  const TextCase cases[] = {
      {"http://WWW.Example.COM:8080/forum.php?mod=forumdisplay", "www.example.com"},
      {"https://Secure.Example.com/a/b", "secure.example.com"},
      {"www.example.com/forum.php", "www.example.com"},
      // The scheme is deleted only when written in small letters; otherwise the text before
      // its colon is the host.
      {"HTTP://www.example.com/x", "http"},
      {"http://user:secret@host.example.com/x", "user"},
      // No "/" after the host: the query stays, with the "http://" inside it deleted.
      {"http://bbs.example.com?goto=http://x.cn", "bbs.example.com?goto=x.cn"},
      // "https://" goes first, so an "http://" it hid is deleted too.
      {"hthttps://tp://h.cn/", "h.cn"},
      {"http://" + Gbk("论坛") + ".EXAMPLE.com/", Gbk("论坛") + ".example.com"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(UrlHost(c.url), c.expected) << c.url;
}

TEST(UrlPath, Table) {
  const TextCase cases[] = {
      {"http://WWW.Example.COM:8080/forum.php?mod=forumdisplay&fid=2",
       "/forum.php?mod=forumdisplay&fid=2"},
      {"http://www.example.com", "/"},
      {"http://www.example.com?x=1", "/"},
      {"www.example.com/a/b?c=d", "/a/b?c=d"},
      {"", "/"},
      // The host "http" is found at byte 1, so the path starts at the scheme's slashes.
      {"HTTP://Www.X.com/p", "//Www.X.com/p"},
      // The host (with its query) is not in the url as written: the search for "/" starts at 1.
      {"http://h.cn?u=http://x.cn/p", "//h.cn?u=http://x.cn/p"},
      // The host is found ignoring case, so a capitalised host still ends at its first "/".
      {"http://User:pw@USER.example.com/x", "/x"},
  };
  for (const auto& c : cases) EXPECT_EQ(UrlPath(c.url), c.expected) << c.url;
}

TEST(UrlPort, Table) {
  const struct {
    Text url;
    int expected;
  } cases[] = {
      {"http://www.example.com:8080/forum.php", 8080},
      {"http://www.example.com:8080", 8080},
      {"http://www.example.com/forum.php", 80},
      {"http://www.example.com:/forum.php", 0},
      {"HTTP://www.example.com:82", 82},
      {"www.example.com:81/x", 81},
      // The authority of an "https://" url ends at the scheme's first "/": the port text is
      // empty.
      {"https://www.example.com:8443/x", 0},
      {"http://host:" + Gbk("８０８８") + "/", 8088},
      {"http://host:80abc/", 80},
      {"http://user:pw@host/", 0},
      {"http://host:99999999999/", 2147483647},
      {"", 80},
  };
  for (const auto& c : cases) EXPECT_EQ(UrlPort(c.url), c.expected) << c.url;
}

TEST(TextBefore, Table) {
  const struct {
    Text text, marker;
    int start;
    bool ignoreCase;
    Text expected;
  } cases[] = {
      {"sid=abc; path=/; httponly", ";", 1, false, "sid=abc"},
      {"sid=abc", ";", 1, false, ""},
      {"", ";", 1, false, ""},
      // The position found counts from the start of the whole text.
      {"a;b;c", ";", 3, false, "a;b"},
      {"a;b;c", ";", 0, false, "a"},
      {"a;b;c", ";", -4, false, "a"},
      {"a;b;c", ";", 6, false, ""},
      {"abXcd", "x", 1, true, "ab"},
      {"abXcd", "x", 1, false, ""},
      {Gbk("名称") + "=1;", ";", 1, false, Gbk("名称") + "=1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextBefore(c.text, c.marker, c.start, c.ignoreCase), c.expected)
        << c.text << " / " << c.marker << " from " << c.start;
  }
}

TEST(TextBefore, DefaultsSearchFromTheStartExactly) { EXPECT_EQ(TextBefore("aXbx", "x"), "aXb"); }

}  // namespace
}  // namespace qw
