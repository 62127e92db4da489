#include "app/event_table.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>

#include "app/login_dialog.h"
#include "app/main_window.h"
#include "app/user_prompts.h"
#include "app/widget_text.h"
#include "handlers/editor.h"
#include "handlers/forum_login.h"
#include "handlers/list_actions.h"
#include "handlers/run_control.h"
#include "handlers/settings_actions.h"
#include "handlers/trial.h"

namespace qw {
namespace {

constexpr int kSearchPauseMs = 300;

// Calls handler, when there is one, on each of the sender's signal.
template <typename Sender, typename Signal>
void Bind(Sender* sender, Signal signal, const std::function<void()>& handler) {
  if (handler) QObject::connect(sender, signal, sender, [handler] { handler(); });
}

void Bind(QPushButton* button, const std::function<void()>& handler) {
  Bind(button, &QPushButton::clicked, handler);
}

void Bind(QAction* action, const std::function<void()>& handler) {
  Bind(action, &QAction::triggered, handler);
}

// Calls handler with the edit's text on each change the user makes; the text is read as
// GetText reads it, so that the bytes a load put there come back unchanged.
void BindEdited(QWidget* widget, const std::function<void(const Text&)>& handler) {
  auto* edit = qobject_cast<QLineEdit*>(widget);
  if (edit && handler)
    QObject::connect(edit, &QLineEdit::textEdited, edit,
                     [edit, handler] { handler(ControlText(edit)); });
}

}  // namespace

EventHandlers DefaultEventHandlers(AppContext& app) {
  AppContext* a = &app;
  EventHandlers h;
  h.onRunButtonClicked = [a] {
    if (a->runControl) a->runControl->OnRunButtonClicked();
  };
  h.startMonitoring = [a] {
    if (a->runControl) a->runControl->StartUnlessRunning();
  };
  h.saveProjects = [a] { SaveProjects(*a); };
  h.loadProjects = [a] { LoadProjects(*a); };
  h.openPost = [a] { OpenPost(*a); };
  h.showPostHint = [a] { ShowPostHint(*a); };
  h.showRuleMenu = [a] { ShowRuleMenu(*a); };
  h.showPostMenu = [a] { ShowPostMenu(*a); };
  h.copyPostTitle = [a] { CopyPostTitle(*a); };
  h.copyPostAddress = [a] { CopyPostAddress(*a); };
  h.markPostRead = [a] { MarkPostRead(*a); };
  h.markPostUnread = [a] { MarkPostUnread(*a); };
  h.starPost = [a] { StarPost(*a); };
  h.markAllPostsRead = [a] { MarkAllPostsRead(*a); };
  constexpr Control kFavourites = Control::FavouritesList;
  h.openFavourite = [a] { OpenPost(*a, kFavourites); };
  h.showFavouritesMenu = [a] { ShowFavouritesMenu(*a); };
  h.copyFavouriteTitle = [a] { CopyPostTitle(*a, kFavourites); };
  h.copyFavouriteAddress = [a] { CopyPostAddress(*a, kFavourites); };
  h.markFavouriteRead = [a] { MarkPostRead(*a, kFavourites); };
  h.markFavouriteUnread = [a] { MarkPostUnread(*a, kFavourites); };
  h.filterPosts = [a](int chosen, const Text& words) { FilterPosts(*a, chosen, words); };
  h.unstarPost = [a] { UnstarPost(*a); };
  h.newProject = [a] { NewProject(*a); };
  h.editProject = [a] { EditProject(*a); };
  h.deleteProjectRow = [a] { DeleteProjectAfterAsking(*a, QApplication::activeWindow()); };
  h.openProjectPage = [a] { OpenProjectPage(*a); };
  h.onChangeRule = [a] { OnChangeRule(*a); };
  h.submitProject = [a] { SubmitProject(*a); };
  h.testExpression = [a] { RunTrial(*a); };
  h.logInFromEditor = [a] {
    if (const auto target = EditorLoginTarget(*a)) OpenLoginDialog(*a, *target);
  };
  h.logInFromRuleMenu = [a] {
    if (const auto target = SelectedLoginTarget(*a)) OpenLoginDialog(*a, *target);
  };
  h.copyFeedAddress = [a] { CopyProjectFeedAddress(*a); };
  h.intervalEdited = [a](const Text& text) { OnIntervalEdited(*a, text); };
  h.alertModeChosen = [a](AlertMode mode) { OnAlertModeChosen(*a, mode); };
  h.postAddressEdited = [a](const Text& address) { OnPostAddressEdited(*a, address); };
  h.balloonsTooChosen = [a](bool ticked) { OnBalloonsTooChosen(*a, ticked); };
  h.openLink = [a](const Text& address) { a->window.OpenAddress(address); };
  return h;
}

void BindEvents(MainWindow& window, const EventHandlers& h) {
  Bind(window.Button(Control::RunButton), h.onRunButtonClicked);
  Bind(window.Button(Control::SaveConfigButton), h.saveProjects);
  Bind(window.Button(Control::LoadConfigButton), h.loadProjects);
  Bind(window.Button(Control::SubmitButton), h.submitProject);
  Bind(window.Button(Control::TestButton), h.testExpression);
  Bind(qobject_cast<QLineEdit*>(window.ControlWidget(Control::IntervalEdit)),
       &QLineEdit::returnPressed, h.startMonitoring);
  Bind(window.LoginButton(), h.logInFromEditor);
  BindEdited(window.ControlWidget(Control::IntervalEdit), h.intervalEdited);
  BindEdited(window.ControlWidget(Control::PostUrlEdit), h.postAddressEdited);
  if (h.alertModeChosen) {
    const std::pair<Control, AlertMode> radios[] = {{Control::NoAlertRadio, AlertMode::None},
                                                    {Control::BalloonRadio, AlertMode::Balloon},
                                                    {Control::PostRadio, AlertMode::Post}};
    for (const auto& [control, mode] : radios) {
      Bind(qobject_cast<QRadioButton*>(window.ControlWidget(control)), &QRadioButton::clicked,
           [handler = h.alertModeChosen, mode] { handler(mode); });
    }
  }

  if (h.balloonsTooChosen) {
    auto* check = qobject_cast<QCheckBox*>(window.ControlWidget(Control::BalloonsTooCheck));
    QObject::connect(check, &QCheckBox::clicked, check,
                     [handler = h.balloonsTooChosen](bool ticked) { handler(ticked); });
  }

  Bind(&window, &MainWindow::PostListDoubleClicked, h.openPost);
  Bind(&window, &MainWindow::PostListClicked, h.showPostHint);
  Bind(&window, &MainWindow::ProjectListRightClicked, h.showRuleMenu);
  Bind(&window, &MainWindow::PostListRightClicked, h.showPostMenu);
  Bind(&window, &MainWindow::FavouritesListDoubleClicked, h.openFavourite);
  Bind(&window, &MainWindow::FavouritesListRightClicked, h.showFavouritesMenu);
  // The two post menus' items, in PostMenuItem's order.
  const std::function<void()>* postItems[kPostMenuItemCount] = {
      &h.openPost,       &h.copyPostTitle, &h.copyPostAddress, &h.markPostRead,
      &h.markPostUnread, &h.starPost,      &h.markAllPostsRead};
  const std::function<void()>* favouriteItems[kPostMenuItemCount] = {
      &h.openFavourite,       &h.copyFavouriteTitle, &h.copyFavouriteAddress, &h.markFavouriteRead,
      &h.markFavouriteUnread, &h.unstarPost,         &h.markAllPostsRead};
  for (int i = 0; i < kPostMenuItemCount; ++i) {
    const auto item = static_cast<PostMenuItem>(i);
    Bind(window.PostMenuAction(item), *postItems[i]);
    Bind(window.FavouritesMenuAction(item), *favouriteItems[i]);
  }

  if (h.filterPosts) {
    QComboBox* chooser = window.PostProjectChooser();
    QLineEdit* search = window.PostSearchEdit();
    auto filter = [chooser, search, handler = h.filterPosts] {
      handler(chooser->currentIndex(), ControlText(search));
    };
    Bind(chooser, &QComboBox::currentIndexChanged, filter);
    // A search reads every title kept: it waits for a pause in the typing, or for Enter.
    auto* pause = new QTimer(search);
    pause->setSingleShot(true);
    pause->setInterval(kSearchPauseMs);
    QObject::connect(search, &QLineEdit::textChanged, pause, qOverload<>(&QTimer::start));
    Bind(pause, &QTimer::timeout, filter);
    Bind(search, &QLineEdit::returnPressed, [pause, filter] {
      pause->stop();
      filter();
    });
  }

  Bind(window.RuleMenuAction(RuleMenuItem::NewProject), h.newProject);
  Bind(window.RuleMenuAction(RuleMenuItem::EditProject), h.editProject);
  Bind(window.RuleMenuAction(RuleMenuItem::DeleteRow), h.deleteProjectRow);
  Bind(window.RuleMenuAction(RuleMenuItem::OpenPage), h.openProjectPage);
  Bind(window.RuleMenuAction(RuleMenuItem::LogIn), h.logInFromRuleMenu);
  Bind(window.RuleMenuAction(RuleMenuItem::CopyFeedAddress), h.copyFeedAddress);

  if (h.openLink) {
    auto handler = h.openLink;
    QObject::connect(window.WelcomeView(), &QTextBrowser::anchorClicked, window.WelcomeView(),
                     [handler](const QUrl& url) { handler(FromQString(url.toString())); });
  }
  Bind(window.ListUrlEdit(), &QPlainTextEdit::textChanged, h.onChangeRule);
  // Only the user's typing counts; choosing a preset from the list does not.
  Bind(window.RegexCombo()->lineEdit(), &QLineEdit::textEdited, h.onChangeRule);
}

}  // namespace qw
