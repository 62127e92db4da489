// 登录论坛…: the dialog that asks for the forum's user name, password and 安全提问, and
// logs in while it shows that it is busy.
#pragma once

#include <QDialog>
#include <functional>
#include <stop_token>

#include "discuz/discuz_login.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qw {

struct AppContext;
struct LoginTarget;

class LoginDialog : public QDialog {
  Q_OBJECT

 public:
  // logIn runs the login and returns when it has ended, the window's events handled meanwhile;
  // a stop requested of its token (取消) ends it at once.
  using LogInFunction = std::function<LoginOutcome(const LoginCredentials&, std::stop_token)>;
  LoginDialog(const QString& siteName, LogInFunction logIn, QWidget* parent = nullptr);

  QLineEdit* UserEdit() const { return user_; }
  QLineEdit* PasswordEdit() const { return password_; }
  QLineEdit* AnswerEdit() const { return answer_; }
  QLabel* MessageLabel() const { return message_; }
  QPushButton* LoginButton() const { return login_; }
  QPushButton* CancelButton() const { return cancel_; }

 public slots:
  // While a login runs: stops it, and the dialog closes once it has ended.
  void reject() override;

 private:
  void Submit();
  void Say(const QString& text, bool trouble);
  void SetBusy(bool busy);

  LogInFunction logIn_;
  QLineEdit* user_ = nullptr;
  QLineEdit* password_ = nullptr;
  QComboBox* question_ = nullptr;
  QLineEdit* answer_ = nullptr;
  QLabel* message_ = nullptr;
  QPushButton* login_ = nullptr;
  QPushButton* cancel_ = nullptr;
  bool busy_ = false;
  std::stop_source cancelLogin_;  // the running login's
};

// Opens the dialog for target over the program's window and returns; a login that works
// closes it.
void OpenLoginDialog(AppContext& app, const LoginTarget& target);

}  // namespace qw
