// The lists as a screen reader meets them: read many times a second through the toolkit's
// accessibility interfaces while posts come in, the oldest rows go, every row is replaced and
// the view scrolls. Run by with_accessibility.sh, so that the accessibility bridge is on and
// every change of the lists goes through it as on a desktop.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QAccessibleTableInterface>
#include <QApplication>
#include <QCursor>
#include <QScrollBar>
#include <QTest>
#include <random>
#include <string>

#include "app/event_table.h"
#include "app_fixture.h"
#include "handlers/app_context.h"
#include "lists/post_list.h"
#include "text/codepage.h"

namespace qw {
namespace {

Post NumberedPost(int n) {
  // Moved in whole: GCC 12 at -O3 takes an assignment of a literal into a string for an
  // overlapping copy.
  const std::string number = std::to_string(n);
  std::string title = Gbk("帖子 ");
  title += number;
  std::string address = std::string("http://h/t?tid=");
  address += number;
  Post post;
  post.project = std::string("p");
  post.site = Gbk("站");
  post.title = std::move(title);
  post.address = std::move(address);
  return post;
}

// Reads what a screen reader reads of a list: every cell in sight and its place, the header
// included. Returns the cells read.
int ReadAsAScreenReader(QWidget* list) {
  QAccessibleInterface* view = QAccessible::queryAccessibleInterface(list);
  if (!view) return 0;
  int read = 0;
  const int children = view->childCount();
  for (int i = 0; i < children; ++i) {
    QAccessibleInterface* cell = view->child(i);
    if (!cell) continue;
    (void)cell->text(QAccessible::Name);
    (void)cell->rect();
    (void)cell->state();
    ++read;
  }
  return read;
}

TEST(AccessibilityTest, PostListStaysReadableWhileRowsComeGoAndScroll) {
  // The bridge switches on once it has reached the accessibility bus.
  ASSERT_TRUE(QTest::qWaitFor([] { return QAccessible::isActive(); }, 20000))
      << "the accessibility bridge is off on " << QGuiApplication::platformName().toStdString()
      << ": run through with_accessibility.sh";
  AppWindow app;
  AppContext context{app.ops};
  BindEvents(app.window, DefaultEventHandlers(context));
  app.window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&app.window));
  app.ops.SetCurrentTab(1);

  ListView* list = app.window.PostList();
  int next = 0;
  for (int i = 0; i < kMaxPostRows; ++i) {
    context.posts.Add({NumberedPost(next++)});
    context.posts.Trim();
  }
  ASSERT_EQ(list->model()->rowCount(), kMaxPostRows);

  // The pointer rests on the list, as a hand on the mouse does while the wheel turns.
  QCursor::setPos(list->viewport()->mapToGlobal(list->viewport()->rect().center()));

  // The reader also runs from the event loop, between and during the toolkit's own work.
  int readByTimer = 0;
  QTimer reader;
  QObject::connect(&reader, &QTimer::timeout, [&] { readByTimer += ReadAsAScreenReader(list); });
  reader.start(10);

  std::mt19937 random(7);
  for (int step = 0; step < 400; ++step) {
    switch (random() % 6) {
      case 0:
      case 1: {  // a check found posts: new rows on top, the oldest trimmed at 300
        std::vector<Post> found;
        for (int n = 1 + static_cast<int>(random() % 5); n > 0; --n)
          found.push_back(NumberedPost(next++));
        context.posts.Add(std::move(found));
        context.posts.Trim();
        break;
      }
      case 2: context.posts.MarkAllRead(); break;  // every row replaced
      case 3: context.posts.MarkRead(static_cast<int>(random() % kMaxPostRows)); break;
      case 4: {
        // The bottom too, where the view asks the model for more and looks under the pointer.
        QScrollBar* bar = list->verticalScrollBar();
        bar->setValue(random() % 2
                          ? bar->maximum()
                          : static_cast<int>(random() % static_cast<unsigned>(bar->maximum() + 1)));
        break;
      }
      default:
        list->setCurrentIndex(list->model()->index(static_cast<int>(random() % kMaxPostRows), 0));
        break;
    }
    ReadAsAScreenReader(list);
    QApplication::processEvents();

    // What the reader is told of a row is what the list shows in it.
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(view, nullptr);
    QAccessibleTableInterface* table = view->tableInterface();
    ASSERT_NE(table, nullptr);
    const int row = static_cast<int>(random() % static_cast<unsigned>(table->rowCount()));
    QAccessibleInterface* cell = table->cellAt(row, kPostTitleColumn);
    ASSERT_NE(cell, nullptr) << "row " << row;
    EXPECT_EQ(cell->text(QAccessible::Name),
              list->model()->index(row, kPostTitleColumn).data().toString())
        << "step " << step << ", row " << row;
  }
  reader.stop();
  EXPECT_EQ(list->model()->rowCount(), kMaxPostRows);
  EXPECT_GT(readByTimer, 0);
}

}  // namespace
}  // namespace qw

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
