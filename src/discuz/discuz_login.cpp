#include "discuz/discuz_login.h"

#include <utility>
#include <vector>

#include "text/codepage.h"
#include "web/charset.h"
#include "web/fetcher.h"
#include "web/url.h"

namespace qw {
namespace {

constexpr const char* kLoginPage = "member.php?mod=logging&action=login";
// How long the login keeps the forum's cookies: Discuz's "自动登录", thirty days.
constexpr const char* kCookieTime = "2592000";

// The value of attribute `name` in the tag that starts at `tagStart`, "" when absent.
Text AttributeValue(const Text& page, size_t tagStart, const char* name) {
  const size_t tagEnd = page.find('>', tagStart);
  const Text key = Text(" ") + name + "=\"";
  const size_t at = page.find(key, tagStart);
  if (at == Text::npos || at > tagEnd) return {};
  const size_t begin = at + key.size();
  const size_t end = page.find('"', begin);
  return end == Text::npos ? Text() : page.substr(begin, end - begin);
}

// The login form of member.php: the <form> named "login" (the page's header also holds a
// small quick-login form, which has no formhash).
struct LoginForm {
  Text action;  // as written, "&amp;" undone
  Text formHash;
  bool hasQuestion = false;
  bool asksCaptcha = false;
};

bool FindLoginForm(const Text& page, LoginForm& form) {
  size_t named = page.find("id=\"loginform_");
  if (named == Text::npos) named = page.find("name=\"login\"");
  if (named == Text::npos) return false;
  const size_t start = page.rfind("<form", named);
  if (start == Text::npos) return false;
  size_t end = page.find("</form>", start);
  if (end == Text::npos) end = page.size();
  const Text body = page.substr(start, end - start);
  form.action = ReplaceSubtext(AttributeValue(page, start, "action"), "&amp;", "&");
  const size_t hash = body.find("name=\"formhash\"");
  if (hash != Text::npos) form.formHash = AttributeValue(body, body.rfind('<', hash), "value");
  form.hasQuestion = body.find("name=\"questionid\"") != Text::npos;
  // Discuz's picture code (seccode) and its question-and-answer check (secqaa).
  form.asksCaptcha =
      FindText(body, "seccode", 1, true) != -1 || FindText(body, "secqaa", 1, true) != -1;
  return !form.action.empty() && !form.formHash.empty();
}

// The charset of an answer: the one it declares, else the one the forum had so far.
PageCharset AnswerCharset(const FetchResult& result, PageCharset sofar) {
  const PageCharset declared = DeclaredCharset(result.headers, result.body);
  return declared == PageCharset::Undeclared ? sofar : declared;
}

// A GBK text as the forum reads form fields: in its charset, percent-encoded.
Text FormValue(const Text& text, bool forumIsGbk) {
  const std::string bytes = forumIsGbk ? text : Utf8(text);
  static const char kHex[] = "0123456789ABCDEF";
  Text out;
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
        (byte >= 'a' && byte <= 'z') || c == '-' || c == '_' || c == '.' || c == '*') {
      out += c;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

// Discuz's own words in an answer: the CDATA of an inajax answer, or the message paragraph
// of a full page; tags dropped, blanks squeezed, at most 200 bytes.
Text ForumMessage(const Text& page) {
  Text raw;
  const size_t cdata = page.find("<![CDATA[");
  const size_t message = page.find("id=\"messagetext\"");
  if (cdata != Text::npos) {
    const size_t end = page.find("]]>", cdata);
    raw = page.substr(cdata + 9, end == Text::npos ? Text::npos : end - cdata - 9);
  } else if (message != Text::npos) {
    const size_t end = page.find("</p>", message);
    raw = page.substr(message, end == Text::npos ? Text::npos : end - message);
    raw = raw.substr(raw.find('>') + 1);
  }
  // Scripts carry no words for the user.
  for (size_t s = raw.find("<script"); s != Text::npos; s = raw.find("<script", s)) {
    const size_t e = raw.find("</script>", s);
    raw.erase(s, e == Text::npos ? Text::npos : e + 9 - s);
  }
  Text words;
  bool inTag = false;
  for (char c : raw) {
    if (c == '<') inTag = true;
    if (!inTag) words += (c == '\r' || c == '\n' || c == '\t') ? ' ' : c;
    if (c == '>') inTag = false;
  }
  words = ReplaceSubtext(TrimBlanks(words), "  ", " ");
  return words.substr(0, WholeCharactersLength(words, 200));
}

bool Holds(const Text& page, const char* utf8) { return page.find(Gbk(utf8)) != Text::npos; }

// Whether the cookies hold Discuz's login: its "..._auth" cookie.
bool HasAuthCookie(const Text& cookies) {
  for (size_t at = cookies.find("_auth="); at != Text::npos; at = cookies.find("_auth=", at + 1)) {
    const size_t end = cookies.find(';', at);
    if (end != at + 6 && at + 6 < cookies.size()) return true;
  }
  return false;
}

LoginOutcome LoginOutcomeOf(LoginOutcome::Kind kind, const Text& message,
                            const Text& forumWords = {}) {
  LoginOutcome out;
  out.kind = kind;
  out.message =
      forumWords.empty() ? message : JoinTexts({message, Gbk("（论坛：") + forumWords, Gbk("）")});
  return out;
}

LoginOutcome FetchTrouble(const FetchResult& result) {
  if (!result.Ok()) {
    return LoginOutcomeOf(LoginOutcome::Kind::Network,
                          Gbk("无法连接论坛：") + FetchFailureText(result.failure));
  }
  return LoginOutcomeOf(LoginOutcome::Kind::Network,
                        Gbk("论坛返回错误 HTTP ") + IntToText(static_cast<int>(result.httpStatus)));
}

Text CaptchaMessage() {
  return Gbk(
      "论坛要求填写验证码，无法在本程序里登录：请在浏览器中登录，再把浏览器的 Cookie "
      "写进配置文件中该项目的 cookie 项");
}

// What the answer to the posted form says.
LoginOutcome Judge(const Text& page, const Text& cookies) {
  using Kind = LoginOutcome::Kind;
  const Text words = ForumMessage(page);
  if (HasAuthCookie(cookies)) {
    LoginOutcome out = LoginOutcomeOf(Kind::LoggedIn, Gbk("登录成功"));
    out.cookie = cookies;
    return out;
  }
  // In this order: the lock-out message speaks of wrong passwords too.
  if (Holds(page, "验证码")) return LoginOutcomeOf(Kind::Captcha, CaptchaMessage(), words);
  if (Holds(page, "次数过多")) {
    return LoginOutcomeOf(Kind::TooManyAttempts,
                          Gbk("密码错误次数过多，论坛暂时不让登录，请过一阵再试"), words);
  }
  if (Holds(page, "安全提问")) {
    return LoginOutcomeOf(Kind::WrongAnswer, Gbk("登录失败：安全提问或答案不对"), words);
  }
  if (Holds(page, "登录失败") || Holds(page, "密码有误") || Holds(page, "密码错误")) {
    return LoginOutcomeOf(Kind::WrongPassword, Gbk("登录失败：用户名或密码不对"), words);
  }
  return LoginOutcomeOf(Kind::Unrecognised, Gbk("登录没有成功，论坛没有给出登录 Cookie"), words);
}

}  // namespace

Text LoginPageAddress(const Text& listAddress) {
  return AbsolutePostAddress(kLoginPage, listAddress);
}

Text MergeCookies(std::initializer_list<std::string_view> cookiesSet) {
  std::vector<std::pair<Text, Text>> jar;
  for (std::string_view set : cookiesSet) {
    while (!set.empty()) {
      const size_t end = std::min(set.find(';'), set.size());
      const std::string_view pair = TrimSpacesAndTabs(set.substr(0, end));
      set.remove_prefix(std::min(end + 1, set.size()));
      const size_t equals = pair.find('=');
      if (equals == std::string_view::npos || equals == 0) continue;
      const Text name(pair.substr(0, equals));
      const Text value(pair.substr(equals + 1));
      auto found = jar.begin();
      while (found != jar.end() && found->first != name) ++found;
      if (value.empty() || value == "deleted") {
        if (found != jar.end()) jar.erase(found);
      } else if (found != jar.end()) {
        found->second = value;
      } else {
        jar.emplace_back(name, value);
      }
    }
  }
  Text out;
  for (const auto& [name, value] : jar) out += (out.empty() ? "" : "; ") + name + "=" + value;
  return out;
}

LoginOutcome LogInToForum(Fetcher& fetcher, const Text& listAddress, bool pageIsGbk,
                          const LoginCredentials& credentials, std::stop_token stop,
                          int timeoutSeconds) {
  using Kind = LoginOutcome::Kind;
  const Text loginPage = LoginPageAddress(listAddress);
  RequestOptions get;
  get.timeoutSeconds = timeoutSeconds;
  get.storedCookies = false;  // a session of its own, whoever else is logged in
  const FetchResult formPage = fetcher.Fetch(loginPage, get, stop);
  if (formPage.failure == FetchFailure::Stopped) return LoginOutcomeOf(Kind::Network, {});
  if (!formPage.Ok() || formPage.httpStatus >= 400) return FetchTrouble(formPage);

  const PageCharset charset =
      AnswerCharset(formPage, pageIsGbk ? PageCharset::Gbk : PageCharset::Utf8);
  const Text page = PageBytesToGbkText(formPage.body, charset);
  const bool forumIsGbk = charset == PageCharset::Gbk;
  LoginForm form;
  if (!FindLoginForm(page, form)) {
    return LoginOutcomeOf(Kind::NoLoginForm, Gbk("没有找到论坛的登录表单（") + loginPage +
                                                 Gbk("），请检查采集地址是不是 Discuz 论坛的版块"));
  }
  // Posting without the code would only cost one of the attempts the forum allows.
  if (form.asksCaptcha) return LoginOutcomeOf(Kind::Captcha, CaptchaMessage());

  Text body =
      JoinTexts({"formhash=", FormValue(form.formHash, forumIsGbk),
                 "&referer=", FormValue(AbsolutePostAddress("./", listAddress), forumIsGbk),
                 "&loginfield=username&username=", FormValue(credentials.userName, forumIsGbk),
                 "&password=", FormValue(credentials.password, forumIsGbk)});
  if (form.hasQuestion) {
    body += JoinTexts({"&questionid=", IntToText(credentials.questionId),
                       "&answer=", FormValue(credentials.answer, forumIsGbk)});
  }
  body += JoinTexts({"&cookietime=", kCookieTime});

  const Text action =
      AbsolutePostAddress(form.action, formPage.finalUrl.empty() ? loginPage : formPage.finalUrl);
  // The forum is the list's host, over http or https alike.
  if (!SameHost(action, listAddress)) {
    return LoginOutcomeOf(Kind::Elsewhere, JoinTexts({Gbk("登录表单指向别的网站（"), HostOf(action),
                                                      Gbk("），没有发送密码")}));
  }
  RequestOptions post;
  post.method = HttpMethod::Post;
  post.postData = body;
  post.timeoutSeconds = timeoutSeconds;
  post.storedCookies = false;
  post.cookies = MergeCookies({formPage.cookiesSet});
  // A 307 or 308 would send the password along to wherever it points.
  post.followRedirects = false;
  // As the forum's own page posts it: the short inajax answer.
  const FetchResult answer =
      fetcher.Fetch(action + (action.find('?') == Text::npos ? "?" : "&") + "inajax=1", post, stop);
  if (answer.failure == FetchFailure::Stopped) return LoginOutcomeOf(Kind::Network, {});
  if (!answer.Ok() || answer.httpStatus >= 400) return FetchTrouble(answer);
  const Text cookies = MergeCookies({formPage.cookiesSet, answer.cookiesSet});
  // A redirect that brings the login cookie is a login all the same.
  if (answer.httpStatus >= 300 && !HasAuthCookie(cookies)) {
    return LoginOutcomeOf(Kind::Elsewhere, Gbk("论坛把登录转到了别处，没有跟随，请在浏览器中登录"));
  }
  return Judge(PageBytesToGbkText(answer.body, AnswerCharset(answer, charset)), cookies);
}

}  // namespace qw
