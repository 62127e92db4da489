// A members-only Discuz X3.5 board on a loopback server, as a guest and a member see it: the
// login form of member.php (formhash, loginhash, 安全提问, optionally a 验证码), the answers
// to the posted form as the forum gives them (the auth cookies and 欢迎您回来 for the right
// password, 登录失败 for a wrong one, ...), and a thread list that shows posts only to a
// request carrying the member's cookies, and the guest notice otherwise.
#pragma once

#include <string>
#include <vector>

#include "support/discuz_page.h"
#include "support/loopback_server.h"

namespace qw::test {

struct MembersForumOptions {
  bool gbk = false;        // pages and form fields in GBK rather than UTF-8
  bool question = false;   // the member set 安全提问 2 (爷爷的名字) with the answer below
  bool captcha = false;    // the login form shows a 验证码
  bool lockedOut = false;  // every post is answered with Discuz's lock-out message
};

class MembersForum {
 public:
  // Serves everything on server under /bbs/.
  MembersForum(LoopbackServer& server, MembersForumOptions options = {});

  // The board's list address (before the inajax suffix) and its login page.
  std::string ListAddress() const;
  std::string LoginPageTarget() const;
  // Where the form posts (the forum's page adds inajax=1).
  std::string PostTarget() const;
  // Shows these threads to members (the guest notice stays).
  void ShowThreads(const std::vector<Thread>& normal);

  // The member's name and password (UTF-8), the answer, and the cookie text a login yields.
  static constexpr const char* kUser = "测试员";
  static constexpr const char* kPassword = "p@ss 词!";
  static constexpr const char* kAnswer = "张三";
  static constexpr const char* kSaltKey = "vK3n_2132_saltkey=Qm7XbJ1k";
  static constexpr const char* kAuth = "vK3n_2132_auth=8d1fAUm%2FkJrA0Pz9sQ";
  std::string MemberCookie() const;

 private:
  std::string Encoded(const std::string& utf8) const;  // as a form field in the forum's charset
  std::string Page(const std::string& utf8) const;     // in the forum's charset
  std::string Answer(const std::string& bodyUtf8, const std::string& extraHeaders = {}) const;

  LoopbackServer& server_;
  MembersForumOptions options_;
};

}  // namespace qw::test
