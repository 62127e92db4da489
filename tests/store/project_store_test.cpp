#include "store/project_store.h"

#include <gtest/gtest.h>

#include <set>

namespace qw {
namespace {

Project Named(const char* name) {
  Project p;
  p.siteName = name;
  return p;
}

TEST(ProjectStore, KeepsOrderAndNamesEachProjectWhateverMovesAroundIt) {
  ProjectStore store;
  store.ReplaceAll({Named("a"), Named("b"), Named("c")});
  ASSERT_EQ(store.Count(), 3);
  const ProjectHandle c = store.HandleAt(2);
  EXPECT_NE(store.HandleAt(0), store.HandleAt(1));
  EXPECT_EQ(store.At(3), nullptr);
  EXPECT_EQ(store.At(-1), nullptr);
  EXPECT_EQ(store.HandleAt(3), 0u);

  EXPECT_TRUE(store.Remove(0));
  EXPECT_FALSE(store.Remove(5));
  EXPECT_EQ(store.IndexOf(c), 1);
  EXPECT_EQ(store.Append(Named("d")), 2);
  EXPECT_FALSE(store.Replace(3, Named("x")));
  EXPECT_TRUE(store.Replace(0, Named("B")));
  EXPECT_EQ(store.At(0)->siteName, "B");
  EXPECT_EQ(store.IndexOf(c), 1);  // a replaced project keeps its place and its name

  // A marker goes to the project it was found for, wherever that now stands.
  EXPECT_EQ(store.SetMarker(c, "t1", "12-12 1:2 3"), 1);
  EXPECT_EQ(store.At(1)->lastTitle, "t1");
  EXPECT_EQ(store.At(1)->lastTime, "12-12 1:2 3");
  EXPECT_EQ(store.SetMarker(c, "t2", ""), 1);  // no time: the last one stays
  EXPECT_EQ(store.At(1)->lastTitle, "t2");
  EXPECT_EQ(store.At(1)->lastTime, "12-12 1:2 3");
  store.Remove(1);
  EXPECT_EQ(store.SetMarker(c, "t3", "x"), -1);
  EXPECT_EQ(store.At(0)->lastTitle, "");
  EXPECT_EQ(store.At(1)->lastTitle, "");

  // Names are never reused, even after a reload.
  const ProjectHandle last = store.HandleAt(1);
  store.ReplaceAll({Named("e")});
  EXPECT_GT(store.HandleAt(0), last);
}

// Every project in the store has a lasting id: one it came with stays, one without gets a
// fresh one that no other project of the store has.
TEST(ProjectStore, GivesAProjectWithoutALastingIdANewOne) {
  Project kept = Named("a");
  kept.id = "00000000000000aa";
  ProjectStore store;
  store.ReplaceAll({kept, Named("b"), Named("c")});
  EXPECT_EQ(store.At(0)->id, "00000000000000aa");
  store.Append(Named("d"));
  std::set<Text> ids;
  for (int i = 0; i < store.Count(); ++i) {
    const Text& id = store.At(i)->id;
    EXPECT_TRUE(id.size() == 16 && id.find_first_not_of("0123456789abcdef") == Text::npos) << id;
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 4u);
  const Text replaced = store.At(1)->id;
  store.Replace(1, Named("B"));  // a project given without its id is a new one
  EXPECT_FALSE(ids.contains(store.At(1)->id));
  EXPECT_TRUE(store.HasId(store.At(1)->id));
  EXPECT_FALSE(store.HasId(replaced));
}

// What the user changed is unsaved until a save or a load; what a round finds is not.
TEST(ProjectStore, UnsavedChangesAreTheUsersOwn) {
  const struct {
    const char* change;
    void (*act)(ProjectStore& store);
    bool unsaved;
  } cases[] = {
      {"append", [](ProjectStore& s) { s.Append(Named("x")); }, true},
      {"replace", [](ProjectStore& s) { s.Replace(1, Named("x")); }, true},
      {"remove", [](ProjectStore& s) { s.Remove(0); }, true},
      {"replace out of range", [](ProjectStore& s) { s.Replace(9, Named("x")); }, false},
      {"remove out of range", [](ProjectStore& s) { s.Remove(-1); }, false},
      {"a round's marker", [](ProjectStore& s) { s.SetMarker(s.HandleAt(0), "t", "1-1 1:1 1"); },
       false},
      {"a round's problem",
       [](ProjectStore& s) {
         s.SetProblem(s.HandleAt(1), {.kind = PageTrouble::Kind::HttpError, .httpStatus = 404});
       },
       false},
      {"remove, then a load",
       [](ProjectStore& s) {
         s.Remove(0);
         s.ReplaceAll({Named("a")});
       },
       false},
      {"append, then saved",
       [](ProjectStore& s) {
         s.Append(Named("x"));
         s.MarkSaved();
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    ProjectStore store;
    store.ReplaceAll({Named("a"), Named("b")});
    EXPECT_FALSE(store.HasUnsavedChanges());
    c.act(store);
    EXPECT_EQ(store.HasUnsavedChanges(), c.unsaved);
  }
}

TEST(ProjectStore, PageIsGbkUnlessTheFlagSaysZero) {
  Project p;
  for (const char* flag : {"1", "", "gbk", "01"}) {
    p.gbk = flag;
    EXPECT_TRUE(p.PageIsGbk()) << flag;
  }
  p.gbk = Text("0");
  EXPECT_FALSE(p.PageIsGbk());
}

}  // namespace
}  // namespace qw
