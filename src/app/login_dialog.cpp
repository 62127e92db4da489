#include "app/login_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <initializer_list>

#include "app/main_window.h"
#include "app/qt_window.h"
#include "app/widget_text.h"
#include "handlers/forum_login.h"

namespace qw {

LoginDialog::LoginDialog(const QString& siteName, LogInFunction logIn, QWidget* parent)
    : QDialog(parent), logIn_(std::move(logIn)) {
  setObjectName(QStringLiteral("LoginDialog"));
  setWindowTitle(QStringLiteral("登录论坛 - ") + siteName);
  user_ = new QLineEdit(this);
  password_ = new QLineEdit(this);
  password_->setEchoMode(QLineEdit::Password);
  question_ = new QComboBox(this);
  for (const char* q : kSecurityQuestionsUtf8) question_->addItem(QString::fromUtf8(q));
  answer_ = new QLineEdit(this);
  answer_->setEnabled(false);
  connect(question_, &QComboBox::currentIndexChanged, answer_,
          [this](int index) { answer_->setEnabled(index > 0); });
  message_ = new QLabel(QStringLiteral("密码只用于这次登录，不会保存。"), this);
  message_->setWordWrap(true);
  message_->setTextFormat(Qt::PlainText);
  message_->setMinimumWidth(300);

  auto* buttons = new QDialogButtonBox(this);
  login_ = buttons->addButton(QStringLiteral("登录"), QDialogButtonBox::AcceptRole);
  cancel_ = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
  login_->setDefault(true);
  connect(login_, &QPushButton::clicked, this, &LoginDialog::Submit);
  connect(cancel_, &QPushButton::clicked, this, &LoginDialog::reject);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("用户名"), user_);
  form->addRow(QStringLiteral("密码"), password_);
  form->addRow(QStringLiteral("安全提问"), question_);
  form->addRow(QStringLiteral("答案"), answer_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(message_);
  layout->addWidget(buttons);
  user_->setFocus();
}

void LoginDialog::reject() {
  if (busy_)
    cancelLogin_.request_stop();  // Submit closes the dialog once the login has ended
  else
    QDialog::reject();
}

void LoginDialog::Say(const QString& text, bool trouble) {
  message_->setText(text);
  message_->setStyleSheet(trouble ? QStringLiteral("color: #c00000;") : QString());
}

void LoginDialog::SetBusy(bool busy) {
  busy_ = busy;
  // 取消 stays: it stops the login.
  for (QWidget* w : std::initializer_list<QWidget*>{user_, password_, question_, login_})
    w->setEnabled(!busy);
  answer_->setEnabled(!busy && question_->currentIndex() > 0);
}

void LoginDialog::Submit() {
  if (busy_) return;
  QLineEdit* missing = nullptr;
  QString what;
  if (user_->text().trimmed().isEmpty()) {
    missing = user_;
    what = QStringLiteral("请填写用户名。");
  } else if (password_->text().isEmpty()) {
    missing = password_;
    what = QStringLiteral("请填写密码。");
  } else if (question_->currentIndex() > 0 && answer_->text().isEmpty()) {
    missing = answer_;
    what = QStringLiteral("选了安全提问，请填写答案。");
  }
  if (missing) {
    Say(what, true);
    missing->setFocus();
    return;
  }
  const LoginCredentials credentials{FromQString(user_->text().trimmed()),
                                     FromQString(password_->text()), question_->currentIndex(),
                                     FromQString(answer_->text())};
  SetBusy(true);
  Say(QStringLiteral("正在登录…"), false);
  cancelLogin_ = std::stop_source();
  const LoginOutcome out = logIn_(credentials, cancelLogin_.get_token());
  SetBusy(false);
  if (cancelLogin_.stop_requested()) {
    password_->clear();
    QDialog::reject();
    return;
  }
  if (out.kind == LoginOutcome::Kind::LoggedIn) {
    password_->clear();
    accept();
    return;
  }
  Say(ToQString(out.message), true);
  QLineEdit* retry = out.kind == LoginOutcome::Kind::WrongAnswer     ? answer_
                     : out.kind == LoginOutcome::Kind::WrongPassword ? password_
                                                                     : user_;
  retry->setFocus();
  retry->selectAll();
}

void OpenLoginDialog(AppContext& app, const LoginTarget& target) {
  auto* qt = dynamic_cast<QtWindow*>(&app.window);
  auto* dialog = new LoginDialog(
      ToQString(target.siteName.empty() ? target.url : target.siteName),
      [&app, target](const LoginCredentials& credentials, std::stop_token cancel) {
        return LogIn(app, target, credentials, kLoginTimeoutSeconds, std::move(cancel));
      },
      qt ? &qt->Window() : nullptr);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
}

}  // namespace qw
