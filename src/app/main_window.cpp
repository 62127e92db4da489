#include "app/main_window.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTabBar>
#include <QTextBrowser>
#include <QTextDocumentFragment>
#include <algorithm>
#include <utility>

#include "app/list_model.h"
#include "app/widget_text.h"
#include "app/widgets.h"
#include "lists/post_list.h"
#include "lists/project_list.h"
#include "window/initial_state.h"

namespace qw {
namespace {

enum class Kind {
  Label,
  Edit,
  MultiLineEdit,
  Button,
  CheckBox,
  Radio,
  Combo,
  Chooser,  // a combo box that only offers its items
  GroupBox,
  List,
  Browser,
  Tabs,
  StatusBar
};

// Flags beyond what the shared initial state holds.
enum Extra : unsigned {
  kNone = 0,
  kCentred = 1,
  kDigitsOnly = 2,
  kHidden = 4,
  kDisabled = 16,
  kTwoLines = 32,
};

struct FormControl {
  const char* name;  // role name, or the form name of a control the logic never addresses
  Kind kind;
  const char* captionUtf8;  // nullptr: taken from the shared initial state
  int x, y, width, height;
  const char* parent;
  unsigned extra = kNone;
};

constexpr const char* kWindow = "MainWindow";
constexpr const char* kProjectGroup = "ProjectGroup";
constexpr const char* kPostGroup = "PostHandlingGroup";
constexpr const char* kLoginButton = "LoginButton";

// In creation order, which is also the order in which siblings stack: a parent comes
// before its children; the row of controls above the tabs comes after MainTabs, whose top
// band it overlaps, so that it stays on top and takes its clicks; and LoadConfigButton
// comes before the SaveConfigButton that covers it. The status bar is docked at the bottom.
constexpr FormControl kControls[] = {
    {"MainTabs", Kind::Tabs, "", 1, 16, 671, 456, kWindow},
    {"StatusBar", Kind::StatusBar, "", 0, kStatusBarTop, kMainWindowWidth, kStatusBarHeight,
     kWindow},
    {"标签1", Kind::Label, "监控频率(s)", 385, 8, 64, 20, kWindow},
    {"IntervalEdit", Kind::Edit, nullptr, 455, 8, 40, 20, kWindow, kCentred | kDigitsOnly},
    {"RunButton", Kind::Button, nullptr, 503, 4, 80, 28, kWindow},
    {"LoadConfigButton", Kind::Button, nullptr, 584, 5, 80, 28, kWindow, kHidden},
    {"SaveConfigButton", Kind::Button, nullptr, 590, 4, 80, 28, kWindow},
    {"WelcomeView", Kind::Browser, "", 7, 32, 656, 408, "WelcomeTab"},
    {"PostProjectChooser", Kind::Chooser, "", 7, 32, 150, 22, "PostTab"},
    {"PostSearchEdit", Kind::Edit, nullptr, 163, 32, 220, 22, "PostTab"},
    {"PostList", Kind::List, "", 7, 58, 656, 384, "PostTab"},
    {"FirstPostView", Kind::MultiLineEdit, "", 7, 300, 656, 142, "PostTab", kHidden},
    {"ProjectList", Kind::List, "", 7, 34, 656, 408, "ProjectTab"},
    {"FavouritesList", Kind::List, "", 7, 34, 656, 408, "FavouritesTab"},
    {"ProjectGroup", Kind::GroupBox, nullptr, 7, 25, 320, 263, "OperationTab"},
    {"PostHandlingGroup", Kind::GroupBox, nullptr, 7, 296, 320, 136, "OperationTab"},
    {"PageTextView", Kind::MultiLineEdit, nullptr, 335, 33, 328, 400, "OperationTab"},
    {"标签2", Kind::Label, "网站名称", 16, 25, 56, 24, kProjectGroup},
    {"SiteNameEdit", Kind::Edit, nullptr, 72, 28, 168, 20, kProjectGroup},
    {"GbkCheck", Kind::CheckBox, nullptr, 248, 25, 65, 24, kProjectGroup},
    {"标签3", Kind::Label, "采集地址", 16, 58, 48, 24, kProjectGroup},
    {"ListUrlEdit", Kind::MultiLineEdit, nullptr, 72, 54, 240, 40, kProjectGroup},
    {"标签4", Kind::Label, "最后文章", 16, 97, 48, 24, kProjectGroup},
    {"LastPostEdit", Kind::Edit, nullptr, 72, 100, 124, 20, kProjectGroup},
    {"标签_间隔", Kind::Label, "间隔(s)", 204, 97, 44, 24, kProjectGroup},
    {"ProjectIntervalEdit", Kind::Edit, nullptr, 252, 100, 60, 20, kProjectGroup,
     kCentred | kDigitsOnly},
    {"标签9", Kind::Label, "正则匹配", 16, 123, 48, 24, kProjectGroup},
    {"RegexCombo", Kind::Combo, nullptr, 72, 126, 240, 20, kProjectGroup},
    {"标签_关注词", Kind::Label, "关注词", 16, 149, 48, 24, kProjectGroup},
    {"WatchWordsEdit", Kind::Edit, nullptr, 72, 152, 104, 20, kProjectGroup},
    {"标签_排除词", Kind::Label, "排除词", 184, 149, 40, 24, kProjectGroup},
    {"ExcludeWordsEdit", Kind::Edit, nullptr, 228, 152, 84, 20, kProjectGroup},
    {"标签8", Kind::Label, "保存到", 15, 180, 40, 24, kProjectGroup},
    {"SaveToEdit", Kind::Edit, nullptr, 58, 182, 48, 20, kProjectGroup, kCentred},
    {"SubmitButton", Kind::Button, nullptr, 118, 176, 80, 32, kProjectGroup},
    {"TestButton", Kind::Button, nullptr, 216, 176, 94, 32, kProjectGroup},
    {"标签10", Kind::Label,
     "保存到值为0为新增，否则为修改论坛列表相应网站配置！\n“测试正则”找到帖子后才能提交。", 16, 209,
     296, 28, kProjectGroup, kTwoLines},
    {"标签13", Kind::Label, "右键单击论坛列表可新建、编辑、删除项目。", 16, 233, 208, 28,
     kProjectGroup},
    {kLoginButton, Kind::Button, "登录论坛…", 226, 234, 86, 26, kProjectGroup},
    {"标签12", Kind::Label, "提醒方式", 8, 17, 50, 24, kPostGroup},
    {"NoAlertRadio", Kind::Radio, nullptr, 65, 17, 58, 24, kPostGroup},
    {"BalloonRadio", Kind::Radio, nullptr, 141, 16, 69, 24, kPostGroup},
    {"PostRadio", Kind::Radio, nullptr, 232, 16, 80, 24, kPostGroup},
    {"BalloonsTooCheck", Kind::CheckBox, nullptr, 232, 38, 80, 20, kPostGroup},
    {"标签11", Kind::Label, "POST地址", 6, 58, 48, 24, kPostGroup},
    {"PostUrlEdit", Kind::Edit, nullptr, 62, 60, 250, 20, kPostGroup},
    {"标签7", Kind::Label, "栏目ID", 15, 84, 40, 24, kPostGroup},
    {"CatalogEdit", Kind::Edit, nullptr, 58, 86, 40, 20, kPostGroup, kDigitsOnly},
    {"标签6", Kind::Label, "分类ID", 121, 84, 40, 24, kPostGroup},
    {"SortEdit", Kind::Edit, nullptr, 164, 86, 40, 20, kPostGroup, kDigitsOnly},
    {"标签5", Kind::Label, "需审核", 228, 84, 40, 24, kPostGroup},
    {"AgreeEdit", Kind::Edit, nullptr, 270, 86, 40, 20, kPostGroup},
    {"标签_新帖提示", Kind::Label, "每轮的新帖以 JSON 发送到 POST地址。", 8, 110, 296, 22,
     kPostGroup},
};

// The tab pages, in tab order.
constexpr const char* kPageNames[kTabCount] = {"WelcomeTab", "PostTab", "ProjectTab",
                                               "OperationTab", "FavouritesTab"};

constexpr const char* kRuleMenuItems[] = {"新建项目(&N)", "编辑项目(&E)",  "删除行(&D)",
                                          "打开网址(&O)", "登录论坛(&L)…", "复制订阅地址(&F)"};
// In PostMenuItem's order; a separator comes before the last item, which acts on every post.
constexpr const char* kPostMenuItems[kPostMenuItemCount] = {
    "打开(&O)",     "复制标题(&T)", "复制地址(&C)",    "标为已读(&R)",
    "标为未读(&W)", "收藏(&S)",     "全部标为已读(&A)"};
constexpr const char* kUnstarItem = "取消收藏(&U)";

// The controls the logic addresses, by the name they carry on the form.
bool FindControl(const char* name, Control* control) {
  for (const InitialControlState& s : InitialControlStates()) {
    if (std::string_view(ControlName(s.control)) == name) {
      *control = s.control;
      return true;
    }
  }
  for (Control c : {Control::MainTabs, Control::StatusBar, Control::WelcomeView, Control::PostList,
                    Control::ProjectList, Control::FavouritesList, Control::PostProjectChooser}) {
    if (std::string_view(ControlName(c)) == name) {
      *control = c;
      return true;
    }
  }
  return false;
}

const InitialControlState* InitialStateOf(Control control) {
  for (const InitialControlState& s : InitialControlStates())
    if (s.control == control) return &s;
  return nullptr;
}

bool CaptionFits(const QWidget* widget) {
  if (auto* label = qobject_cast<const QLabel*>(widget)) {
    QFontMetrics metrics(label->font());
    const QStringList lines = label->text().split(QLatin1Char('\n'));
    int widest = 0;
    for (const QString& line : lines) widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest <= label->width() &&
           static_cast<int>(lines.size()) * metrics.lineSpacing() <= label->height();
  }
  if (qobject_cast<const QCheckBox*>(widget) || qobject_cast<const QRadioButton*>(widget))
    return widget->sizeHint().width() <= widget->width();
  return true;
}

// The form was drawn for one typeface; where the system's is wider, a caption is set a
// little smaller rather than cut off.
void FitCaption(QWidget* widget) {
  QFont font = widget->font();
  constexpr qreal kSmallest = 6.5;
  while (!CaptionFits(widget) && font.pointSizeF() > kSmallest) {
    font.setPointSizeF(font.pointSizeF() - 0.5);
    widget->setFont(font);
  }
}

// PostList's menu; FavouritesList's is the same with its own name.
QMenu* MakePostMenu(const QString& name, QWidget* parent, QAction* (&actions)[kPostMenuItemCount]) {
  auto* menu = new QMenu(QStringLiteral("帖子"), parent);
  menu->setObjectName(name);
  for (int i = 0; i < kPostMenuItemCount; ++i) {
    if (i == static_cast<int>(PostMenuItem::MarkAllRead)) menu->addSeparator();
    actions[i] = menu->addAction(QString::fromUtf8(kPostMenuItems[i]));
  }
  return menu;
}

// The list shows columns' headers at their form widths; its rows come once a table is shown
// in it (QtWindow::ShowList).
void SetColumns(ListView* list, std::span<const ListColumn> columns) {
  list->SetListModel(new ListModel(columns, list));
  for (int i = 0; i < static_cast<int>(columns.size()); ++i)
    list->header()->resizeSection(i, columns[static_cast<size_t>(i)].width);
}

QWidget* MakeWidget(Kind kind, QWidget* parent) {
  switch (kind) {
    case Kind::Label: {
      auto* label = new QLabel(parent);
      label->setTextFormat(Qt::PlainText);
      label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
      return label;
    }
    case Kind::Edit: return new QLineEdit(parent);
    case Kind::MultiLineEdit: return new QPlainTextEdit(parent);
    case Kind::Button: return new QPushButton(parent);
    case Kind::CheckBox: return new QCheckBox(parent);
    case Kind::Radio: return new QRadioButton(parent);
    case Kind::Combo: {
      auto* combo = new QComboBox(parent);
      combo->setEditable(true);
      combo->setInsertPolicy(QComboBox::NoInsert);
      combo->setCompleter(nullptr);  // completing would change the expression being typed
      return combo;
    }
    case Kind::Chooser: return new QComboBox(parent);
    case Kind::GroupBox: return new QGroupBox(parent);
    case Kind::List: return new ListView(parent);
    case Kind::Browser: {
      auto* browser = new QTextBrowser(parent);
      browser->setOpenExternalLinks(false);
      browser->setOpenLinks(false);
      return browser;
    }
    case Kind::Tabs: return new TabControl(parent);
    case Kind::StatusBar: {
      std::vector<int> widths;
      for (int part = 0; part < kStatusPartCount; ++part) widths.push_back(StatusPartWidth(part));
      return new StatusBar(widths, parent);
    }
  }
  return nullptr;
}

}  // namespace

QString WelcomePageHtml() {
  return QStringLiteral(
      "<html><head><style>body, p { font-size: 9pt; } p { margin-top: 0; margin-bottom: 0; "
      "}</style></head><body>"
      "<p>Quillwatch(Discuz通用版) 可同时监控多个论坛新帖</p>"
      "<p>&nbsp;</p>"
      "<p>你好，欢迎使用！</p>"
      "<p>&nbsp;</p>"
      "<p>最新版本与构建方法请看随程序附带的 README.md</p>"
      "<p>&nbsp;</p>"
      "<p>使用说明也在 README.md 里；右键单击论坛列表可新建、编辑、删除项目</p>"
      "<p>&nbsp;</p>"
      "<p>遇到问题时，状态栏会说明原因；配置文件 wzconfig.inf 就在程序旁边</p>"
      "<p>&nbsp;</p>"
      "<p>也可以手动编辑配置文件~</p>"
      "</body></html>");
}

MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {
  setObjectName(QString::fromUtf8(kWindow));
  setWindowTitle(QString::fromUtf8(kDefaultTitleUtf8));
  move(kMainWindowX, kMainWindowY);
  resize(kMainWindowWidth, kMainWindowHeight);
  controls_[Control::MainWindow] = this;
  BuildControls();
  SetUpLists();
  SetUpRuleMenu();
  SetUpKeyboard();
  SetUpPostPage();
  // The form's size is the smallest the window takes; larger, the views grow with it.
  setMinimumSize(kMainWindowWidth, kMainWindowHeight);
  anchors_.Attach(this, QSize(kMainWindowWidth, kMainWindowHeight));
  postColumns_ = std::make_unique<ColumnFill>(postList_, std::vector<int>{kPostTitleColumn});
  projectColumns_ =
      std::make_unique<ColumnFill>(projectList_, std::vector<int>{kUrlColumn, kRegexColumn});
  favouriteColumns_ =
      std::make_unique<ColumnFill>(favouritesList_, std::vector<int>{kPostTitleColumn});
}

MainWindow::~MainWindow() = default;

void MainWindow::BuildControls() {
  std::map<std::string, QWidget*> byName{{kWindow, this}};
  for (const FormControl& entry : kControls) {
    QWidget* parent = byName.at(entry.parent);
    QWidget* widget = MakeWidget(entry.kind, parent);
    widget->setObjectName(QString::fromUtf8(entry.name));
    widget->setGeometry(entry.x, entry.y, entry.width, entry.height);
    byName[entry.name] = widget;

    Control control{};
    bool addressed = FindControl(entry.name, &control);
    if (addressed) controls_[control] = widget;
    const InitialControlState* initial = addressed ? InitialStateOf(control) : nullptr;
    const char* caption = entry.captionUtf8 ? entry.captionUtf8 : initial ? initial->textUtf8 : "";
    SetWidgetText(widget, QString::fromUtf8(caption));
    if (initial) {
      widget->setEnabled(!initial->disabled);
      auto* check = qobject_cast<QAbstractButton*>(widget);
      if (check && check->isCheckable()) check->setChecked(initial->ticked);
    }

    if (entry.extra & kCentred) qobject_cast<QLineEdit*>(widget)->setAlignment(Qt::AlignCenter);
    if (entry.extra & kDigitsOnly) {
      // Digits only, as an integer-only edit box takes them; empty stays allowed.
      auto* validator =
          new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), widget);
      qobject_cast<QLineEdit*>(widget)->setValidator(validator);
    }
    if (entry.extra & kHidden) widget->hide();
    if (entry.extra & kDisabled) widget->setEnabled(false);
    if (entry.extra & kTwoLines)
      qobject_cast<QLabel*>(widget)->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    FitCaption(widget);

    if (auto* tabs = qobject_cast<TabControl*>(widget)) {
      mainTabs_ = tabs;
      for (int i = 0; i < kTabCount; ++i)
        byName[kPageNames[i]] =
            tabs->AddPage(QString::fromUtf8(TabCaptionUtf8(i)), QString::fromUtf8(kPageNames[i]));
      tabs->setCurrentIndex(0);
    }
    if (auto* bar = qobject_cast<StatusBar*>(widget)) {
      statusBar_ = bar;
      for (int part = 0; part < bar->PartCount(); ++part)
        bar->Part(part)->setText(QString::fromUtf8(InitialStatusTextUtf8(part)));
    }
  }
  postList_ = static_cast<ListView*>(controls_.at(Control::PostList));
  projectList_ = static_cast<ListView*>(controls_.at(Control::ProjectList));
  favouritesList_ = static_cast<ListView*>(controls_.at(Control::FavouritesList));
  regexCombo_ = qobject_cast<QComboBox*>(controls_.at(Control::RegexCombo));
  listUrlEdit_ = qobject_cast<QPlainTextEdit*>(controls_.at(Control::ListUrlEdit));
  pageTextView_ = qobject_cast<QPlainTextEdit*>(controls_.at(Control::PageTextView));
  welcomeView_ = qobject_cast<QTextBrowser*>(controls_.at(Control::WelcomeView));
  postProjectChooser_ = qobject_cast<QComboBox*>(controls_.at(Control::PostProjectChooser));
  postSearchEdit_ = qobject_cast<QLineEdit*>(controls_.at(Control::PostSearchEdit));
  firstPostView_ = findChild<QPlainTextEdit*>(QStringLiteral("FirstPostView"));

  // The list names what each expression is for; choosing one puts the expression itself in
  // the edit field, which is what is tested and stored.
  for (size_t i = 0; i < RegexPresets().size(); ++i)
    regexCombo_->addItem(QString::fromUtf8(RegexPresetLabelsUtf8()[i]),
                         QString::fromUtf8(RegexPresets()[i]));
  regexCombo_->view()->setMinimumWidth(regexCombo_->view()->sizeHintForColumn(0) + 8);
  regexCombo_->setCurrentIndex(-1);
  regexCombo_->setEditText(QString());
  // Chosen by the mouse, the keys, the wheel or the program, and chosen again after an edit.
  auto putExpression = [combo = regexCombo_](int index) {
    if (index >= 0) combo->setEditText(combo->itemData(index).toString());
  };
  connect(regexCombo_, &QComboBox::currentIndexChanged, regexCombo_, putExpression);
  connect(regexCombo_, &QComboBox::activated, regexCombo_, putExpression);
  welcomeView_->setHtml(WelcomePageHtml());
}

void MainWindow::SetUpLists() {
  SetColumns(postList_, PostListColumns());
  SetColumns(favouritesList_, FavouritesListColumns());
  SetColumns(projectList_, ProjectListColumns());
  for (ListView* list : {postList_, projectList_, favouritesList_}) {
    list->viewport()->installEventFilter(this);
    list->installEventFilter(this);  // the keys that open a post or a menu
  }
  postProjectChooser_->setModel(new ListModel(ProjectChoiceColumns(), postProjectChooser_));
}

void MainWindow::SetUpPostPage() {
  postSearchEdit_->setPlaceholderText(QString::fromUtf8("搜索标题"));
  postSearchEdit_->setClearButtonEnabled(true);
  // A chosen project that goes away leaves every project's posts in sight.
  connect(postProjectChooser_->model(), &QAbstractItemModel::rowsAboutToBeRemoved, this,
          [this](const QModelIndex&, int first, int last) {
            const int chosen = postProjectChooser_->currentIndex();
            if (chosen >= first && chosen <= last) postProjectChooser_->setCurrentIndex(0);
          });
  firstPostView_->setReadOnly(true);
  firstPostView_->setObjectName(QStringLiteral("FirstPostView"));
  connect(postList_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { ShowFirstPost(); });
  QAbstractItemModel* posts = postList_->model();
  connect(posts, &QAbstractItemModel::dataChanged, this, [this] { ShowFirstPost(); });
  connect(posts, &QAbstractItemModel::modelReset, this, [this] { ShowFirstPost(); });
  connect(posts, &QAbstractItemModel::rowsRemoved, this, [this] { ShowFirstPost(); });
}

void MainWindow::ShowFirstPost() {
  const QModelIndexList selected = postList_->selectionModel()->selectedRows();
  const QString html =
      selected.isEmpty() ? QString() : selected.first().data(ListModel::kDetailRole).toString();
  const bool wasShown = !firstPostView_->isHidden();
  if (html.isEmpty()) {
    firstPostView_->clear();
    firstPostView_->hide();
  } else {
    const QString text = QTextDocumentFragment::fromHtml(html).toPlainText();
    if (firstPostView_->toPlainText() != text) firstPostView_->setPlainText(text);
    firstPostView_->show();
  }
  if (wasShown == firstPostView_->isHidden()) {
    LayOut();
    if (!selected.isEmpty()) postList_->scrollTo(selected.first());
  }
}

void MainWindow::LayOut() {
  anchors_.Apply();
  if (firstPostView_->isHidden()) return;
  QRect list = postList_->geometry();
  constexpr int kGap = 4;
  const int paneHeight = std::max(96, list.height() / 3);
  firstPostView_->setGeometry(list.x(), list.bottom() + 1 - paneHeight, list.width(), paneHeight);
  list.setHeight(list.height() - paneHeight - kGap);
  postList_->setGeometry(list);
}

QPoint MainWindow::TakeMenuPosition() {
  const std::optional<QPoint> at = std::exchange(keyboardMenuAt_, std::nullopt);
  return at ? *at : QCursor::pos() + QPoint(3, 3);
}

void MainWindow::Quit() {
  quitting_ = true;
  const bool closed = close();
  quitting_ = false;
  // A window that hides on closing leaves the program running: it quits here.
  if (closed && !QGuiApplication::quitOnLastWindowClosed()) QCoreApplication::quit();
}

bool MainWindow::ListKey(ListView* list, const QKeyEvent* key) {
  const bool menuKey = key->key() == Qt::Key_Menu ||
                       (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier);
  const bool enter = (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                     (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  if (menuKey) {
    const QModelIndex current = list->currentIndex();
    const QRect row = current.isValid() ? list->RowRect(current.row()) : QRect();
    const QPoint at = row.isValid() ? row.bottomLeft() + QPoint(16, 0) : QPoint(16, 16);
    keyboardMenuAt_ = list->viewport()->mapToGlobal(at);
    if (list == postList_) emit PostListRightClicked();
    if (list == projectList_) emit ProjectListRightClicked();
    if (list == favouritesList_) emit FavouritesListRightClicked();
    keyboardMenuAt_.reset();
    return true;
  }
  if (enter && list == postList_) {
    emit PostListDoubleClicked();
    return true;
  }
  if (enter && list == favouritesList_) {
    emit FavouritesListDoubleClicked();
    return true;
  }
  return false;
}

void MainWindow::SetUpRuleMenu() {
  // A pop-up only: the window has no menu bar.
  ruleMenu_ = new QMenu(QStringLiteral("规则"), this);
  ruleMenu_->setObjectName(QStringLiteral("RuleMenu"));
  for (size_t i = 0; i < std::size(kRuleMenuItems); ++i)
    ruleActions_[i] = ruleMenu_->addAction(QString::fromUtf8(kRuleMenuItems[i]));
  // Offered once the program serves feeds.
  RuleMenuAction(RuleMenuItem::CopyFeedAddress)->setVisible(false);
  postMenu_ = MakePostMenu(QStringLiteral("PostMenu"), this, postActions_);
  favouritesMenu_ = MakePostMenu(QStringLiteral("FavouritesMenu"), this, favouritesActions_);
  favouritesActions_[static_cast<size_t>(PostMenuItem::Star)]->setText(
      QString::fromUtf8(kUnstarItem));
}

// Tab walks the editor in reading order: down the left column, then the page beside it.
// Other controls of a page follow after the ones named here.
constexpr const char* kTabOrder[] = {
    "IntervalEdit",     "RunButton",      "SaveConfigButton", "WelcomeView",  "PostProjectChooser",
    "PostSearchEdit",   "PostList",       "FirstPostView",    "ProjectList",  "FavouritesList",
    "SiteNameEdit",     "GbkCheck",       "ListUrlEdit",      "LastPostEdit", "ProjectIntervalEdit",
    "RegexCombo",       "WatchWordsEdit", "ExcludeWordsEdit", "SaveToEdit",   "SubmitButton",
    "TestButton",       kLoginButton,     "NoAlertRadio",     "BalloonRadio", "PostRadio",
    "BalloonsTooCheck", "PostUrlEdit",    "CatalogEdit",      "SortEdit",     "AgreeEdit",
    "PageTextView"};

void MainWindow::SetUpKeyboard() {
  QWidget* previous = nullptr;
  for (const char* name : kTabOrder) {
    auto* widget = findChild<QWidget*>(QString::fromUtf8(name));
    if (previous && widget) setTabOrder(previous, widget);
    if (widget) previous = widget;
  }
  // The multi-line boxes take no tab characters: an address or a page has none to type.
  listUrlEdit_->setTabChangesFocus(true);
  pageTextView_->setTabChangesFocus(true);

  // Keys that press a button, anywhere in the window; a disabled button takes none.
  const struct {
    Control button;
    QKeySequence keys;
    const char* tipUtf8;
  } keys[] = {{Control::SaveConfigButton, QKeySequence(Qt::CTRL | Qt::Key_S), "保存配置 (Ctrl+S)"},
              {Control::RunButton, QKeySequence(Qt::Key_F5), "开始或暂停监控 (F5)"}};
  for (const auto& k : keys) {
    QPushButton* button = Button(k.button);
    auto* action = new QAction(button);
    action->setShortcut(k.keys);
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, button, &QPushButton::click);
    addAction(action);
    button->setToolTip(QString::fromUtf8(k.tipUtf8));
  }
  controls_.at(Control::IntervalEdit)
      ->setToolTip(QString::fromUtf8("两轮监控之间的秒数，按回车开始监控"));
  const struct {
    Control control;
    const char* tipUtf8;
  } tips[] = {
      {Control::ProjectIntervalEdit, "这个项目自己的检查间隔（秒）；空着就按“监控频率”"},
      {Control::WatchWordsEdit,
       "标题含有其中任何一个词的新帖标出颜色并弹出气泡（选了“不提醒”也弹出）；"
       "多个词用空格或逗号隔开"},
      {Control::ExcludeWordsEdit,
       "标题含有其中任何一个词的新帖照样记下，但不提醒、不 POST、不算未读；"
       "多个词用空格或逗号隔开"},
      {Control::BalloonsTooCheck, "选了“POST到网站”时，同时弹出气泡通知"},
  };
  for (const auto& t : tips) controls_.at(t.control)->setToolTip(QString::fromUtf8(t.tipUtf8));

  // Tabs: forward with Ctrl+Tab and Ctrl+PgDn, back with Ctrl+Shift+Tab and Ctrl+PgUp, round
  // the ends.
  const struct {
    QList<QKeySequence> keys;
    int step;
  } tabKeys[] = {
      {{QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)}, 1},
      {{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageUp)},
       -1}};
  for (const auto& t : tabKeys) {
    auto* action = new QAction(this);
    action->setShortcuts(t.keys);
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, [this, step = t.step] {
      const int count = mainTabs_->count();
      mainTabs_->setCurrentIndex((mainTabs_->currentIndex() + step + count) % count);
    });
    addAction(action);
  }
  auto* quit = new QAction(this);
  quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  quit->setShortcutContext(Qt::WindowShortcut);
  connect(quit, &QAction::triggered, this, &MainWindow::Quit);
  addAction(quit);

  // Delete in the project list is the rule menu's 删除行, which shows the key.
  QAction* deleteRow = RuleMenuAction(RuleMenuItem::DeleteRow);
  deleteRow->setShortcut(QKeySequence(Qt::Key_Delete));
  deleteRow->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  projectList_->addAction(deleteRow);
}

QAction* MainWindow::PostMenuAction(PostMenuItem item) const {
  return postActions_[static_cast<size_t>(item)];
}

QAction* MainWindow::FavouritesMenuAction(PostMenuItem item) const {
  return favouritesActions_[static_cast<size_t>(item)];
}

QWidget* MainWindow::ControlWidget(Control control) const {
  auto it = controls_.find(control);
  return it == controls_.end() ? nullptr : it->second;
}

bool MainWindow::IsMultiLine(Control control) {
  for (const FormControl& entry : kControls) {
    if (entry.kind == Kind::MultiLineEdit && std::string_view(ControlName(control)) == entry.name)
      return true;
  }
  return false;
}

QPushButton* MainWindow::Button(Control control) const {
  return qobject_cast<QPushButton*>(ControlWidget(control));
}

QPushButton* MainWindow::LoginButton() const {
  return findChild<QPushButton*>(QString::fromUtf8(kLoginButton));
}

QAction* MainWindow::RuleMenuAction(RuleMenuItem item) const {
  return ruleActions_[static_cast<size_t>(item)];
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayOut();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (closeGuard_ && !closeGuard_()) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

ColumnFill* MainWindow::FillOf(Control list) const {
  return list == Control::PostList         ? postColumns_.get()
         : list == Control::ProjectList    ? projectColumns_.get()
         : list == Control::FavouritesList ? favouriteColumns_.get()
                                           : nullptr;
}

ListView* MainWindow::ListOf(Control list) const {
  return list == Control::PostList         ? postList_
         : list == Control::ProjectList    ? projectList_
         : list == Control::FavouritesList ? favouritesList_
                                           : nullptr;
}

ListModel* MainWindow::ListModelOf(Control list) const {
  if (list == Control::PostProjectChooser)
    return static_cast<ListModel*>(postProjectChooser_->model());
  const ListView* view = ListOf(list);
  return view ? view->Model() : nullptr;
}

std::vector<int> MainWindow::ColumnWidths(Control list) const {
  ColumnFill* fill = FillOf(list);
  return fill ? fill->Widths() : std::vector<int>{};
}

void MainWindow::SetColumnWidths(Control list, const std::vector<int>& widths) {
  if (ColumnFill* fill = FillOf(list)) fill->SetWidths(widths);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  QEvent::Type type = event->type();
  if (type == QEvent::KeyPress) {
    for (ListView* list : {postList_, projectList_, favouritesList_})
      if (watched == list && ListKey(list, static_cast<QKeyEvent*>(event))) return true;
  }
  if (type == QEvent::MouseButtonDblClick || type == QEvent::MouseButtonRelease) {
    Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
    if (watched == postList_->viewport() && button == Qt::LeftButton) {
      if (type == QEvent::MouseButtonDblClick) {
        postListDoubleClicked_ = true;
        emit PostListDoubleClicked();
      } else if (postListDoubleClicked_) {
        postListDoubleClicked_ = false;  // the release that ends a double click
      } else {
        emit PostListClicked();
      }
    } else if (watched == projectList_->viewport() && button == Qt::RightButton &&
               type == QEvent::MouseButtonRelease) {
      emit ProjectListRightClicked();
    } else if (watched == postList_->viewport() && button == Qt::RightButton &&
               type == QEvent::MouseButtonRelease) {
      emit PostListRightClicked();
    } else if (watched == favouritesList_->viewport() && button == Qt::LeftButton &&
               type == QEvent::MouseButtonDblClick) {
      emit FavouritesListDoubleClicked();
    } else if (watched == favouritesList_->viewport() && button == Qt::RightButton &&
               type == QEvent::MouseButtonRelease) {
      emit FavouritesListRightClicked();
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace qw
