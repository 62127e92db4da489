// The rules of a Discuz forum's pages that the layers above rely on: the short list page, the
// login it asks for and the key of a thread.
#include "discuz/discuz_engine.h"

#include <gtest/gtest.h>

namespace qw {
namespace {

TEST(WithInajax, AddsTheSuffixThatFitsTheQuery) {
  EXPECT_EQ(WithInajax("http://h/forum.php?mod=forumdisplay&fid=2"),
            "http://h/forum.php?mod=forumdisplay&fid=2&inajax=1");
  EXPECT_EQ(WithInajax("http://h/forum-2-1.html"), "http://h/forum-2-1.html?inajax=1");
  EXPECT_EQ(WithInajax(""), "?inajax=1");
}

TEST(AnswerSendsToLogin, ARedirectThereFollowedOrNot) {
  const struct {
    const char* name;
    long status;
    const char* headers;
    const char* finalUrl;
    bool login;
  } cases[] = {
      {"followed", 200, "HTTP/1.1 200 OK\r\n\r\n", "http://h/member.php?mod=logging&action=login",
       true},
      {"not followed", 302,
       "HTTP/1.1 302 Found\r\nlocation: member.php?mod=logging&action=login&referer=x\r\n\r\n",
       "http://h/forum.php?mod=forumdisplay&fid=2&inajax=1", true},
      {"elsewhere", 302, "HTTP/1.1 302 Found\r\nLocation: /forum-2-1.html\r\n\r\n",
       "http://h/forum.php?mod=forumdisplay&fid=2&inajax=1", false},
      {"a page that names it", 200, "HTTP/1.1 200 OK\r\nLocation: member.php?mod=logging\r\n\r\n",
       "http://h/forum.php", false},
  };
  for (const auto& c : cases) {
    FetchResult result;
    result.httpStatus = c.status;
    result.headers = c.headers;
    result.finalUrl = c.finalUrl;
    EXPECT_EQ(Discuz().AnswerSendsToLogin(result), c.login) << c.name;
  }
}

// One thread whatever the session, the list page it was found on or the form of its address;
// any other address is its own key.
TEST(DiscuzThreadKey, ATidLinkInAnyFormIsOneAddressOfTheThread) {
  const struct {
    const char* address;
    const char* key;
  } cases[] = {
      {"http://h/bbs/forum.php?mod=viewthread&amp;tid=35&amp;extra=page%3D1",
       "http://h/bbs/forum.php?mod=viewthread&tid=35"},
      {"http://h/bbs/forum.php?mod=viewthread&tid=35&extra=page%3D2&page=3&sid=Xy12",
       "http://h/bbs/forum.php?mod=viewthread&tid=35"},
      {"http://h/forum.php?sid=Ab9&amp;mod=viewthread&amp;tid=7#lastpost",
       "http://h/forum.php?mod=viewthread&tid=7"},
      {"http://h/forum.php?mod=viewthread&tid=35&mobile=2",
       "http://h/forum.php?mod=viewthread&tid=35"},
      {"https://h:8080/thread-35-2-1.html", "https://h:8080/forum.php?mod=viewthread&tid=35"},
      {"http://h/bbs/archiver/?tid-35.html", "http://h/bbs/forum.php?mod=viewthread&tid=35"},
      {"http://h/archiver/tid-35.html?page=2", "http://h/forum.php?mod=viewthread&tid=35"},
      {"http://h/viewthread.php?tid=35&amp;extra=page%3D1&sid=k", "http://h/viewthread.php?tid=35"},
      // Not a thread by its tid: the address as it is.
      {"http://h/forum.php?mod=redirect&amp;tid=35&amp;goto=lastpost",
       "http://h/forum.php?mod=redirect&amp;tid=35&amp;goto=lastpost"},
      {"http://h/forum.php?mod=viewthread&tid=abc", "http://h/forum.php?mod=viewthread&tid=abc"},
      {"http://h/thread-35.html", "http://h/thread-35.html"},
      {"http://h/t.php?tid=8", "http://h/t.php?tid=8"},
      {"forum.php?mod=viewthread&tid=35", "forum.php?mod=viewthread&tid=35"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DiscuzThreadKey(c.address), c.key) << c.address;
    EXPECT_EQ(Discuz().ThreadKey(c.address), c.key) << c.address;
  }
}

}  // namespace
}  // namespace qw
