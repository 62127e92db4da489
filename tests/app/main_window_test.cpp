#include "app/main_window.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>
#include <QTextBrowser>
#include <QValidator>
#include <cstring>
#include <string>

#include "app/widgets.h"
#include "app_fixture.h"
#include "text/codepage.h"
#include "window/initial_state.h"

namespace qw {
namespace {

enum State : unsigned {
  kPlain = 0,
  kHidden = 1,
  kDisabled = 2,
  kTicked = 4,
  kCentred = 8,
  kDigitsOnly = 16,
};

struct Expected {
  const char* name;
  const char* className;
  const char* caption;  // nullptr: checked on its own below
  int x, y, width, height;
  const char* parent;
  unsigned state = kPlain;
};

// The form, control by control.
const Expected kForm[] = {
    {"标签1", "QLabel", "监控频率(s)", 385, 8, 64, 20, "MainWindow"},
    {"IntervalEdit", "QLineEdit", "280", 455, 8, 40, 20, "MainWindow", kCentred | kDigitsOnly},
    {"RunButton", "QPushButton", "开 始", 503, 4, 80, 28, "MainWindow"},
    {"LoadConfigButton", "QPushButton", "读配置", 584, 5, 80, 28, "MainWindow", kHidden},
    {"SaveConfigButton", "QPushButton", "保存配置", 590, 4, 80, 28, "MainWindow"},
    {"MainTabs", "qw::TabControl", "", 1, 16, 671, 456, "MainWindow"},
    {"StatusBar", "qw::StatusBar", "", 0, 472, 679, 20, "MainWindow"},
    {"WelcomeView", "QTextBrowser", nullptr, 7, 32, 656, 408, "WelcomeTab"},
    {"PostProjectChooser", "QComboBox", "", 7, 32, 150, 22, "PostTab"},
    {"PostSearchEdit", "QLineEdit", "", 163, 32, 220, 22, "PostTab"},
    {"PostList", "QTreeView", "", 7, 58, 656, 384, "PostTab"},
    {"FirstPostView", "QPlainTextEdit", "", 7, 300, 656, 142, "PostTab", kHidden},
    {"ProjectList", "QTreeView", "", 7, 34, 656, 408, "ProjectTab"},
    {"ProjectGroup", "QGroupBox", "项目", 7, 25, 320, 263, "OperationTab"},
    {"PostHandlingGroup", "QGroupBox", "新帖处理", 7, 296, 320, 136, "OperationTab"},
    {"PageTextView", "QPlainTextEdit", "", 335, 33, 328, 400, "OperationTab"},
    {"标签2", "QLabel", "网站名称", 16, 25, 56, 24, "ProjectGroup"},
    {"SiteNameEdit", "QLineEdit", "", 72, 28, 168, 20, "ProjectGroup"},
    {"GbkCheck", "QCheckBox", "gbk编码", 248, 25, 65, 24, "ProjectGroup", kTicked},
    {"标签3", "QLabel", "采集地址", 16, 58, 48, 24, "ProjectGroup"},
    {"ListUrlEdit", "QPlainTextEdit", "", 72, 54, 240, 40, "ProjectGroup"},
    {"标签4", "QLabel", "最后文章", 16, 97, 48, 24, "ProjectGroup"},
    {"LastPostEdit", "QLineEdit", "", 72, 100, 124, 20, "ProjectGroup"},
    {"标签_间隔", "QLabel", "间隔(s)", 204, 97, 44, 24, "ProjectGroup"},
    {"ProjectIntervalEdit", "QLineEdit", "", 252, 100, 60, 20, "ProjectGroup",
     kCentred | kDigitsOnly},
    {"标签9", "QLabel", "正则匹配", 16, 123, 48, 24, "ProjectGroup"},
    {"RegexCombo", "QComboBox", "", 72, 126, 240, 20, "ProjectGroup"},
    {"标签_关注词", "QLabel", "关注词", 16, 149, 48, 24, "ProjectGroup"},
    {"WatchWordsEdit", "QLineEdit", "", 72, 152, 104, 20, "ProjectGroup"},
    {"标签_排除词", "QLabel", "排除词", 184, 149, 40, 24, "ProjectGroup"},
    {"ExcludeWordsEdit", "QLineEdit", "", 228, 152, 84, 20, "ProjectGroup"},
    {"标签8", "QLabel", "保存到", 15, 180, 40, 24, "ProjectGroup"},
    {"SaveToEdit", "QLineEdit", "0", 58, 182, 48, 20, "ProjectGroup", kCentred},
    {"SubmitButton", "QPushButton", "提 交", 118, 176, 80, 32, "ProjectGroup", kDisabled},
    {"TestButton", "QPushButton", "测试正则", 216, 176, 94, 32, "ProjectGroup"},
    {"标签10", "QLabel", nullptr, 16, 209, 296, 28, "ProjectGroup"},
    {"标签13", "QLabel", nullptr, 16, 233, 208, 28, "ProjectGroup"},
    {"LoginButton", "QPushButton", "登录论坛…", 226, 234, 86, 26, "ProjectGroup"},
    {"标签12", "QLabel", "提醒方式", 8, 17, 50, 24, "PostHandlingGroup"},
    {"NoAlertRadio", "QRadioButton", "不提醒", 65, 17, 58, 24, "PostHandlingGroup"},
    {"BalloonRadio", "QRadioButton", "气泡通知", 141, 16, 69, 24, "PostHandlingGroup", kTicked},
    {"PostRadio", "QRadioButton", "POST到网站", 232, 16, 80, 24, "PostHandlingGroup"},
    {"BalloonsTooCheck", "QCheckBox", "同时气泡", 232, 38, 80, 20, "PostHandlingGroup", kDisabled},
    {"标签11", "QLabel", "POST地址", 6, 58, 48, 24, "PostHandlingGroup"},
    {"PostUrlEdit", "QLineEdit", "", 62, 60, 250, 20, "PostHandlingGroup"},
    {"标签7", "QLabel", "栏目ID", 15, 84, 40, 24, "PostHandlingGroup"},
    {"CatalogEdit", "QLineEdit", "", 58, 86, 40, 20, "PostHandlingGroup", kDigitsOnly},
    {"标签6", "QLabel", "分类ID", 121, 84, 40, 24, "PostHandlingGroup"},
    {"SortEdit", "QLineEdit", "", 164, 86, 40, 20, "PostHandlingGroup", kDigitsOnly},
    {"标签5", "QLabel", "需审核", 228, 84, 40, 24, "PostHandlingGroup"},
    {"AgreeEdit", "QLineEdit", "", 270, 86, 40, 20, "PostHandlingGroup"},
    {"标签_新帖提示", "QLabel", "每轮的新帖以 JSON 发送到 POST地址。", 8, 110, 296, 22,
     "PostHandlingGroup"},
};

QString Caption(QWidget* w) {
  if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
  if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text();
  if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) return edit->toPlainText();
  if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->currentText();
  if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
  if (auto* group = qobject_cast<QGroupBox*>(w)) return group->title();
  return {};
}

class MainWindowTest : public ::testing::Test {
 protected:
  template <typename T = QWidget>
  T* Find(const char* name) {
    auto found = window_.findChildren<T*>(QString::fromUtf8(name));
    EXPECT_EQ(found.size(), 1) << name;
    return found.empty() ? nullptr : found.front();
  }

  MainWindow window_;
};

TEST_F(MainWindowTest, WindowTitlePlaceAndSize) {
  EXPECT_EQ(window_.objectName(), QStringLiteral("MainWindow"));
  EXPECT_EQ(window_.windowTitle(), QStringLiteral("Quillwatch (Discuz通用版) v1.0"));
  EXPECT_EQ(window_.pos(), QPoint(50, 50));
  // The client area ends where the status bar below the tabs ends.
  EXPECT_EQ(window_.size(), QSize(679, 492));
}

TEST_F(MainWindowTest, EveryControlOfTheForm) {
  window_.show();
  for (const Expected& e : kForm) {
    SCOPED_TRACE(e.name);
    QWidget* w = Find(e.name);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->inherits(e.className)) << w->metaObject()->className();
    if (e.caption) {
      EXPECT_EQ(Caption(w), QString::fromUtf8(e.caption));
    }
    EXPECT_EQ(w->geometry(), QRect(e.x, e.y, e.width, e.height));
    ASSERT_NE(w->parentWidget(), nullptr);
    EXPECT_EQ(w->parentWidget()->objectName(), QString::fromUtf8(e.parent));

    EXPECT_EQ(w->isHidden(), (e.state & kHidden) != 0);
    EXPECT_EQ(w->isEnabled(), (e.state & kDisabled) == 0);
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      EXPECT_EQ(button->isChecked(), (e.state & kTicked) != 0);
      EXPECT_TRUE(button->shortcut().isEmpty());
    }
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
      EXPECT_EQ((edit->alignment() & Qt::AlignHCenter) != 0, (e.state & kCentred) != 0);
      const QValidator* validator = edit->validator();
      EXPECT_EQ(validator != nullptr, (e.state & kDigitsOnly) != 0);
      if (validator) {
        // Digits only: no sign, no separators, no other digits; empty stays possible.
        struct Input {
          const char* text;
          bool accepted;
        };
        for (Input in :
             {Input{"280", true}, Input{"", true}, Input{"-1", false}, Input{"1,000", false},
              Input{"1.5", false}, Input{"12a", false}, Input{"１２", false}, Input{" 1", false}}) {
          QString text = QString::fromUtf8(in.text);
          int position = 0;
          EXPECT_EQ(validator->validate(text, position) != QValidator::Invalid, in.accepted)
              << in.text;
        }
      }
    }
    if (auto* label = qobject_cast<QLabel*>(w)) {
      EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
  }
}

TEST_F(MainWindowTest, TheTwoHelpLabels) {
  QStringList lines = Find<QLabel>("标签10")->text().split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0], QStringLiteral("保存到值为0为新增，否则为修改论坛列表相应网站配置！"));
  EXPECT_FALSE(lines[1].trimmed().isEmpty());
  QString hint = Find<QLabel>("标签13")->text();
  EXPECT_FALSE(hint.trimmed().isEmpty());
  EXPECT_FALSE(hint.contains(QLatin1Char('\n')));
}

TEST_F(MainWindowTest, CaptionsFitTheirControls) {
  // Whatever the system's typeface, no caption is cut off.
  for (QLabel* label : window_.findChildren<QLabel*>()) {
    if (label->parentWidget()->inherits("qw::StatusBar")) continue;
    QFontMetrics metrics(label->font());
    for (const QString& line : label->text().split(QLatin1Char('\n')))
      EXPECT_LE(metrics.horizontalAdvance(line), label->width())
          << label->objectName().toStdString();
  }
  for (auto* button : window_.findChildren<QAbstractButton*>()) {
    if (qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button) ||
        button->objectName() == QStringLiteral("LoginButton")) {
      EXPECT_LE(button->sizeHint().width(), button->width()) << button->objectName().toStdString();
    }
  }
}

TEST_F(MainWindowTest, FiveTabsWithTheirPages) {
  window_.show();
  TabControl* tabs = window_.MainTabs();
  const char* captions[] = {"欢迎页", "最新更新", "论坛列表", "操作", "我的收藏"};
  const char* pages[] = {"WelcomeTab", "PostTab", "ProjectTab", "OperationTab", "FavouritesTab"};
  ASSERT_EQ(tabs->count(), 5);
  EXPECT_EQ(tabs->currentIndex(), 0);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(tabs->tabText(i), QString::fromUtf8(captions[i]));
    EXPECT_EQ(tabs->page(i)->objectName(), QString::fromUtf8(pages[i]));
    EXPECT_EQ(tabs->page(i)->geometry(), QRect(0, 0, 671, 456)) << i;
    EXPECT_EQ(tabs->page(i)->isVisible(), i == 0) << i;
  }
  // The user clicks the fifth tab: it comes to the front and shows the starred posts' list,
  // with PostList's columns.
  QTabBar* bar = tabs->tabBar();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(4).center());
  EXPECT_EQ(tabs->currentIndex(), 4);
  EXPECT_TRUE(tabs->page(4)->isVisible());
  EXPECT_FALSE(tabs->page(0)->isVisible());
  ListView* favourites = window_.FavouritesList();
  EXPECT_EQ(favourites->parentWidget(), tabs->page(4));
  EXPECT_TRUE(favourites->isVisible());
  // The whole page, as ProjectList's; PostList gives its top to the chooser and the search.
  EXPECT_EQ(favourites->geometry(), window_.ProjectList()->geometry());
  EXPECT_EQ(favourites->geometry().bottom(), window_.PostList()->geometry().bottom());
  ASSERT_EQ(favourites->header()->count(), window_.PostList()->header()->count());
  // A list lays out the column that takes the spare room once it is shown.
  ListView* posts = window_.PostList();
  tabs->setCurrentIndex(1);
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return posts->header()->length() == posts->viewport()->width(); }));
  for (int c = 0; c < favourites->header()->count(); ++c) {
    EXPECT_EQ(favourites->model()->headerData(c, Qt::Horizontal),
              posts->model()->headerData(c, Qt::Horizontal));
    EXPECT_EQ(favourites->columnWidth(c), posts->columnWidth(c));
  }
  tabs->setCurrentIndex(4);
  // The headers stay visible above the page that covers them.
  EXPECT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->parentWidget(), tabs);
  EXPECT_LT(bar->geometry().bottom(), 32);
}

// What the user reaches through the window system: the widget under a point of the window.
TEST_F(MainWindowTest, EveryVisibleControlTakesAClickAtItsCentre) {
  window_.show();
  TabControl* tabs = window_.MainTabs();
  // The top row, MainTabs and StatusBar show on every tab; the rest on their own page
  // (FirstPostView only while a post with a first post is selected).
  const int visibleControls[kTabCount] = {7, 9, 7, 45, 6};
  for (int tab = 0; tab < kTabCount; ++tab) {
    tabs->setCurrentIndex(tab);
    int checked = 0;
    for (const Expected& e : kForm) {
      QWidget* w = Find(e.name);
      if (!w || !w->isVisible()) continue;
      ++checked;
      SCOPED_TRACE("tab " + std::to_string(tab) + ", " + e.name);
      QPoint centre = w->mapTo(&window_, w->rect().center());
      QWidget* hit = window_.childAt(centre);
      ASSERT_NE(hit, nullptr);
      EXPECT_TRUE(hit == w || w->isAncestorOf(hit)) << "taken by " << hit->metaObject()->className()
                                                    << " " << hit->objectName().toStdString();
    }
    EXPECT_EQ(checked, visibleControls[tab]) << "tab " << tab;
    // The tab headers, too.
    QTabBar* bar = tabs->tabBar();
    for (int i = 0; i < tabs->count(); ++i)
      EXPECT_EQ(window_.childAt(bar->mapTo(&window_, bar->tabRect(i).center())), bar)
          << "tab " << tab << ", header " << i;
  }
}

TEST_F(MainWindowTest, StatusBarParts) {
  StatusBar* bar = window_.Status();
  ASSERT_EQ(bar->PartCount(), 3);
  EXPECT_EQ(bar->Part(0)->text(), QStringLiteral(" 状态 "));
  EXPECT_EQ(bar->Part(1)->text(), QString());
  EXPECT_EQ(bar->Part(2)->text(), QStringLiteral(" "));
  EXPECT_EQ(bar->Part(3), nullptr);
  window_.show();
  // Docked below the tabs across the whole width, with nothing left below it.
  EXPECT_EQ(bar->geometry(), QRect(0, 472, 679, 20));
  EXPECT_EQ(window_.MainTabs()->geometry().bottom() + 1, bar->y());
  EXPECT_EQ(bar->geometry().bottom(), window_.rect().bottom());
  EXPECT_EQ(bar->Part(0)->geometry(), QRect(0, 0, 38, 20));
  EXPECT_EQ(bar->Part(1)->geometry(), QRect(38, 0, 486, 20));
  EXPECT_EQ(bar->Part(2)->geometry(), QRect(524, 0, 155, 20));
  window_.resize(879, 600);
  EXPECT_EQ(bar->geometry(), QRect(0, 580, 879, 20));
  EXPECT_EQ(bar->Part(1)->geometry(), QRect(38, 0, 486, 20));
  EXPECT_EQ(bar->Part(2)->geometry(), QRect(524, 0, 355, 20));
}

TEST_F(MainWindowTest, EveryStatusPartShowsItsText) {
  // A time stamp of the widest kind, as the last fetch leaves it in part 2.
  const QString texts[] = {QStringLiteral(" 状态 "),
                           QStringLiteral(" wzconfig.inf 配置文件保存成功！  论坛数：12"),
                           QStringLiteral("12-31 23:59 59")};
  StatusBar* bar = window_.Status();
  window_.show();
  for (int part = 0; part < 3; ++part) {
    SCOPED_TRACE(part);
    QLabel* label = bar->Part(part);
    label->setText(texts[part]);
    EXPECT_TRUE(label->isVisible());
    QRect inWindow(label->mapTo(&window_, QPoint(0, 0)), label->size());
    EXPECT_TRUE(window_.rect().contains(inWindow)) << inWindow.x() << "," << inWindow.width();
    EXPECT_LE(label->fontMetrics().horizontalAdvance(texts[part]), label->contentsRect().width());
    EXPECT_EQ(window_.childAt(inWindow.center()), label);
  }
}

TEST_F(MainWindowTest, ListsInReportView) {
  struct Column {
    const char* header;
    int width;
  };
  const Column postColumns[] = {
      {"站点", 110}, {"帖子标题", 400}, {"链接", 0}, {"更新时间", 120}, {"状态", 0}};
  const Column projectColumns[] = {
      {"", 20},     {"网站名", 90}, {"网址", 150}, {"最后文章", 80}, {"更新时间", 80},
      {"栏", 16},   {"类", 16},     {"审", 16},    {"gbk", 30},      {"正则", 150},
      {"未读", 36}, {"状态", 150},  {"", 0}};
  struct ListCase {
    ListView* list;
    const Column* columns;
    int count;
  };
  for (ListCase c : {ListCase{window_.PostList(), postColumns, 5},
                     ListCase{window_.ProjectList(), projectColumns, 13}}) {
    SCOPED_TRACE(c.list->objectName().toStdString());
    ASSERT_EQ(c.list->header()->count(), c.count);
    for (int i = 0; i < c.count; ++i) {
      EXPECT_EQ(c.list->model()->headerData(i, Qt::Horizontal).toString(),
                QString::fromUtf8(c.columns[i].header))
          << i;
      EXPECT_EQ(c.list->header()->sectionSize(i), c.columns[i].width) << i;
    }
    EXPECT_FALSE(c.list->isHeaderHidden());
    EXPECT_FALSE(c.list->rootIsDecorated());
    EXPECT_EQ(c.list->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(c.list->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_FALSE(c.list->header()->stretchLastSection());
    EXPECT_EQ(c.list->model()->rowCount(), 0);
  }
}

TEST_F(MainWindowTest, RegexComboOffersThePresets) {
  QComboBox* combo = window_.RegexCombo();
  EXPECT_TRUE(combo->isEditable());
  EXPECT_EQ(combo->currentIndex(), -1);
  EXPECT_EQ(combo->currentText(), QString());
  EXPECT_EQ(combo->completer(), nullptr);
  const char* presets[] = {
      R"re(<a href=\"(.*?)\".*?onclick=\"atarget\(this\)\" class=.*?xst\">(.*?)</a>)re",
      R"re(<a href="(.*?)" onclick=\"atarget\(this\)\" class=\"xst\" >(.*?)</a>)re",
      R"re(common\">.*?href=\"(.*?)\" target=\"_blank\" class=\"xst\" >(.*?)</a>)re",
      R"re(<a href="([^"<>]*)"[^<>]*?onclick="atarget\(this\)"[^<>]*?class="[^"<>]*xst"[^<>]*>(.*?)</a>)re",
  };
  const size_t lengths[] = {72, 68, 69, 92};
  // The list names what each is for; the expression itself is the item's data.
  const char* labels[] = {"Discuz X 旧写法（标题对，地址常取错）",
                          "Discuz 旧模板（X3.4/X3.5 上找不到帖子）", "Discuz 导读页（mod=guide）",
                          "Discuz X3.4 / X3.5（推荐）"};
  ASSERT_EQ(combo->count(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(std::strlen(presets[i]), lengths[i]);
    EXPECT_EQ(combo->itemText(i).toStdString(), labels[i]);
    EXPECT_EQ(combo->itemData(i).toString().toStdString(), presets[i]);
  }
  // Typing and pressing Enter does not add to the list.
  combo->setFocus();
  QTest::keyClicks(combo->lineEdit(), QStringLiteral("(.*?)"));
  QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(combo->count(), 4);
  EXPECT_EQ(combo->currentText(), QStringLiteral("(.*?)"));
}

TEST_F(MainWindowTest, RuleMenuIsAPopupOnly) {
  EXPECT_TRUE(window_.findChildren<QMenuBar*>().isEmpty());
  QMenu* menu = window_.RuleMenu();
  EXPECT_EQ(menu->objectName(), QStringLiteral("RuleMenu"));
  EXPECT_EQ(menu->title(), QStringLiteral("规则"));
  EXPECT_FALSE(menu->isVisible());
  for (QObject* owner : menu->menuAction()->associatedObjects())
    EXPECT_EQ(qobject_cast<QMenuBar*>(owner), nullptr);
  const char* items[] = {"新建项目(&N)", "编辑项目(&E)",  "删除行(&D)",
                         "打开网址(&O)", "登录论坛(&L)…", "复制订阅地址(&F)"};
  const RuleMenuItem roles[] = {RuleMenuItem::NewProject, RuleMenuItem::EditProject,
                                RuleMenuItem::DeleteRow,  RuleMenuItem::OpenPage,
                                RuleMenuItem::LogIn,      RuleMenuItem::CopyFeedAddress};
  QList<QAction*> actions = menu->actions();
  ASSERT_EQ(actions.size(), 6);
  // 复制订阅地址 is offered only while the program serves feeds, which it does not by default.
  EXPECT_FALSE(actions[5]->isVisible());
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(actions[i]->text(), QString::fromUtf8(items[i]));
    EXPECT_EQ(window_.RuleMenuAction(roles[i]), actions[i]);
    EXPECT_EQ(actions[i]->isEnabled(), actions[i]->isVisible());  // a hidden action is disabled
    EXPECT_FALSE(actions[i]->isCheckable());
    // 删除行 shows its key, Delete, which works in ProjectList.
    EXPECT_EQ(actions[i]->shortcut(),
              roles[i] == RuleMenuItem::DeleteRow ? QKeySequence(Qt::Key_Delete) : QKeySequence());
  }
  EXPECT_TRUE(
      window_.ProjectList()->actions().contains(window_.RuleMenuAction(RuleMenuItem::DeleteRow)));
}

TEST_F(MainWindowTest, WelcomePage) {
  QTextBrowser* view = window_.WelcomeView();
  EXPECT_FALSE(view->openExternalLinks());
  EXPECT_FALSE(view->openLinks());
  QString html = WelcomePageHtml();
  EXPECT_TRUE(html.contains(QStringLiteral("font-size: 9pt")));
  QStringList paragraphs;
  for (QString p : view->toPlainText().split(QLatin1Char('\n')))
    if (!p.trimmed().isEmpty()) paragraphs << p;
  ASSERT_EQ(paragraphs.size(), 6);
  EXPECT_EQ(paragraphs.first(), QStringLiteral("Quillwatch(Discuz通用版) 可同时监控多个论坛新帖"));
  EXPECT_EQ(paragraphs.last(), QStringLiteral("也可以手动编辑配置文件~"));
  // The three pointers lead to the README that ships with the program, not to an address.
  EXPECT_FALSE(html.contains(QStringLiteral("href"), Qt::CaseInsensitive));
  EXPECT_FALSE(html.contains(QStringLiteral("://")));
  EXPECT_TRUE(paragraphs[2].contains(QStringLiteral("README.md")));
  EXPECT_TRUE(paragraphs[3].contains(QStringLiteral("README.md")));
  EXPECT_TRUE(paragraphs[4].contains(QStringLiteral("wzconfig.inf")));
}

TEST_F(MainWindowTest, ViewsGrowWithTheWindowAndTheTopRowFollowsItsRightEdge) {
  window_.show();
  // How each control follows a window 200 wider and 100 taller than the form.
  const struct {
    const char* name;
    QRect atFormSize;
    QMargins moved;  // left, top, right, bottom edges moved by
  } cases[] = {
      {"MainTabs", {1, 16, 671, 456}, {0, 0, 200, 100}},
      {"WelcomeView", {7, 32, 656, 408}, {0, 0, 200, 100}},
      {"PostProjectChooser", {7, 32, 150, 22}, {}},
      {"PostSearchEdit", {163, 32, 220, 22}, {}},
      {"PostList", {7, 58, 656, 384}, {0, 0, 200, 100}},
      {"ProjectList", {7, 34, 656, 408}, {0, 0, 200, 100}},
      {"FavouritesList", {7, 34, 656, 408}, {0, 0, 200, 100}},
      {"PageTextView", {335, 33, 328, 400}, {0, 0, 200, 100}},
      {"StatusBar", {0, 472, 679, 20}, {0, 100, 200, 100}},
      {"标签1", {385, 8, 64, 20}, {200, 0, 200, 0}},
      {"IntervalEdit", {455, 8, 40, 20}, {200, 0, 200, 0}},
      {"RunButton", {503, 4, 80, 28}, {200, 0, 200, 0}},
      {"SaveConfigButton", {590, 4, 80, 28}, {200, 0, 200, 0}},
      {"ProjectGroup", {7, 25, 320, 263}, {}},
      {"PostHandlingGroup", {7, 296, 320, 136}, {}},
  };
  window_.resize(679 + 200, 492 + 100);
  for (const auto& c : cases) {
    const QRect r = c.atFormSize;
    EXPECT_EQ(Find(c.name)->geometry(),
              QRect(QPoint(r.left() + c.moved.left(), r.top() + c.moved.top()),
                    QPoint(r.right() + c.moved.right(), r.bottom() + c.moved.bottom())))
        << c.name;
  }
  // Back at the form's size everything stands where the form says; the form's size is the
  // smallest the window takes.
  EXPECT_EQ(window_.minimumSize(), QSize(679, 492));
  for (QSize size : {QSize(679, 492), QSize(500, 400)}) {
    window_.resize(size);
    EXPECT_EQ(window_.size(), QSize(679, 492));
    for (const auto& c : cases) EXPECT_EQ(Find(c.name)->geometry(), c.atFormSize) << c.name;
  }
}

}  // namespace
}  // namespace qw
