// Logging in to a Discuz forum through its own login form, for boards that show their
// thread lists to members only. Works on values: it runs on a worker and never calls the
// window. The password goes to the forum and nowhere else: it is neither kept nor said.
#pragma once

#include <stop_token>

#include "text/text.h"
#include "web/fetcher.h"

namespace qw {

// Discuz's 安全提问, by their questionid (0: none set).
inline constexpr const char* kSecurityQuestionsUtf8[] = {
    "无（未设置请忽略）",   "母亲的名字",         "爷爷的名字",         "父亲出生的城市",
    "您其中一位老师的名字", "您个人计算机的型号", "您最喜欢的餐馆名称", "驾驶执照最后四位数字",
};

struct LoginCredentials {
  Text userName;  // GBK, as every text; sent in the forum's own charset
  Text password;
  int questionId = 0;  // an index of kSecurityQuestionsUtf8
  Text answer;
};

struct LoginOutcome {
  enum class Kind {
    LoggedIn,
    WrongPassword,    // the forum says 登录失败 or that the password is wrong
    WrongAnswer,      // the 安全提问 or its answer
    Captcha,          // the form or the answer asks for a 验证码 the program cannot read
    TooManyAttempts,  // the forum locks the name out for a while
    NoLoginForm,      // the address leads to no Discuz login form
    Elsewhere,        // the form posts, or the forum redirects the post, away: not followed
    Network,          // the forum could not be reached, or answered with an HTTP error
    Unrecognised,     // an answer that says none of the above
  };
  Kind kind = Kind::Unrecognised;
  Text cookie;   // LoggedIn: the forum's cookies, "name=value; name=value"
  Text message;  // what to tell the user (GBK); for LoggedIn too
};

// Time-out of each of the two requests of a login.
inline constexpr int kLoginTimeoutSeconds = 20;

// The login page of the forum that a thread-list address belongs to: member.php beside the
// list page (the forum's root folder), with mod=logging&action=login.
Text LoginPageAddress(const Text& listAddress);

// Fetches the login form (with a session of its own, none of the stored cookies), posts it
// with the credentials, the form's formhash and loginhash and, when the form asks, the
// 安全提问, and tells how it went. The form is posted to the list's own host only (over http
// or https), and a redirect of the post is not followed. pageIsGbk is the project's flag; a
// charset the forum's answer declares wins over it. A stop request ends it at once, as
// Network with no message. The login's cookies are kept in no jar of the fetcher's: they come
// back in the outcome.
LoginOutcome LogInToForum(Fetcher& fetcher, const Text& listAddress, bool pageIsGbk,
                          const LoginCredentials& credentials, std::stop_token stop = {},
                          int timeoutSeconds = kLoginTimeoutSeconds);

// Cookies "a=1;b=2;" (as FetchResult::cookiesSet gives them) set one after the other, a
// later value replacing an earlier one and "deleted" or an empty value removing it, as
// "a=1; b=2" in the order first set.
Text MergeCookies(std::initializer_list<std::string_view> cookiesSet);

}  // namespace qw
