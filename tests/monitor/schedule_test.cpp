#include "monitor/schedule.h"

#include <gtest/gtest.h>

#include <vector>

namespace qw {
namespace {

using std::chrono::seconds;

const SteadyTime t0{seconds(1000)};

// Starts every check Start allows at now; returns their handles in order.
std::vector<ProjectHandle> StartAll(Schedule& schedule, SteadyTime now) {
  std::vector<ProjectHandle> started;
  while (auto handle = schedule.Start(now)) started.push_back(*handle);
  return started;
}

TEST(ScheduleTest, OneCheckAtATimePerHostAndHostsAtOnce) {
  Schedule schedule;
  schedule.Update(
      {{1, "a.example", seconds(60)}, {2, "A.example", seconds(60)}, {3, "b.example", seconds(60)}},
      t0);
  EXPECT_EQ(StartAll(schedule, t0), (std::vector<ProjectHandle>{1, 3}));
  // Project 2 waits for its host: the check under way, then the spacing after its end.
  EXPECT_EQ(schedule.NextStart(), std::nullopt);
  schedule.Finished(1, t0 + seconds(1));
  EXPECT_EQ(schedule.NextStart(), t0 + seconds(3));
  EXPECT_TRUE(StartAll(schedule, t0 + seconds(2)).empty());
  EXPECT_EQ(StartAll(schedule, t0 + seconds(3)), (std::vector<ProjectHandle>{2}));
}

TEST(ScheduleTest, NoMoreChecksAtOnceThanTheLimit) {
  Schedule schedule({.hostSpacing = seconds(2), .parallelChecks = 3});
  std::vector<ScheduledProject> projects;
  for (ProjectHandle h = 1; h <= 5; ++h) {
    Text host = "h";  // appended, against GCC 12's -Wrestrict false alarm in Release
    host += std::to_string(h);
    projects.push_back({h, host, seconds(60)});
  }
  schedule.Update(projects, t0);
  EXPECT_EQ(StartAll(schedule, t0), (std::vector<ProjectHandle>{1, 2, 3}));
  EXPECT_EQ(schedule.NextStart(), std::nullopt);  // a check's end is what to wait for
  schedule.Finished(2, t0 + seconds(1));
  EXPECT_EQ(StartAll(schedule, t0 + seconds(1)), (std::vector<ProjectHandle>{4}));
}

TEST(ScheduleTest, AProjectFallsDueAnIntervalAfterItsCheckStarted) {
  Schedule schedule;
  schedule.Update({{1, "a", seconds(60)}, {2, "b", seconds(30)}}, t0);
  StartAll(schedule, t0);
  schedule.Finished(1, t0 + seconds(5));
  schedule.Finished(2, t0 + seconds(5));
  EXPECT_EQ(schedule.NextStart(), t0 + seconds(30));
  EXPECT_EQ(StartAll(schedule, t0 + seconds(59)), (std::vector<ProjectHandle>{2}));
  EXPECT_EQ(StartAll(schedule, t0 + seconds(60)), (std::vector<ProjectHandle>{1}));
}

// After a suspend or an outage every project is overdue: they go most overdue first, one
// per spacing on each host, never in a burst.
TEST(ScheduleTest, OverdueChecksResumeAtTheHostsSpacing) {
  Schedule schedule;
  schedule.Update({{1, "a", seconds(60)}, {2, "a", seconds(20)}, {3, "a", seconds(40)}}, t0);
  SteadyTime now = t0;
  for (ProjectHandle h : {1, 2, 3}) {
    ASSERT_EQ(schedule.Start(now), h);
    schedule.Finished(h, now);
    now += seconds(2);
  }
  now += seconds(3600);
  std::vector<ProjectHandle> order;
  for (int i = 0; i < 3; ++i) {
    const std::vector<ProjectHandle> started = StartAll(schedule, now);
    ASSERT_EQ(started.size(), 1u);  // never two at once on one host
    order.push_back(started[0]);
    schedule.Finished(started[0], now);
    EXPECT_TRUE(StartAll(schedule, now + seconds(1)).empty());
    now += seconds(2);
  }
  EXPECT_EQ(order, (std::vector<ProjectHandle>{2, 3, 1}));
}

// A trial or a login goes at once, and the host's next check keeps its spacing from it.
TEST(ScheduleTest, ARequestOutsideTheScheduleCountsTowardItsHostsSpacing) {
  Schedule schedule;
  schedule.Update({{1, "a", seconds(60)}, {2, "b", seconds(60)}}, t0);
  schedule.NoteRequest("A", t0);
  EXPECT_EQ(StartAll(schedule, t0), (std::vector<ProjectHandle>{2}));
  EXPECT_EQ(schedule.NextStart(), t0 + seconds(2));
}

// A pause gives up the checks under way; continuing goes on with what was due.
TEST(ScheduleTest, AbandonedChecksStayDue) {
  Schedule schedule;
  schedule.Update({{1, "a", seconds(60)}, {2, "a", seconds(60)}}, t0);
  ASSERT_EQ(schedule.Start(t0), 1u);
  schedule.Abandon(1, t0 + seconds(1));
  EXPECT_EQ(StartAll(schedule, t0 + seconds(3)), (std::vector<ProjectHandle>{1}));
}

// Three first checks on one host, the first two leaving a step (their second pages): the
// steps come after every check that was due before them, each its own start at the host's
// spacing, and the projects' next checks keep their times.
TEST(ScheduleTest, StepsComeAfterTheChecksDueBeforeThem) {
  Schedule schedule;
  schedule.Update({{1, "a", seconds(60)}, {2, "a", seconds(60)}, {3, "a", seconds(60)}}, t0);
  std::vector<ProjectHandle> order;
  std::vector<bool> steps;
  SteadyTime now = t0;
  for (int i = 0; i < 5; ++i) {
    const std::vector<ProjectHandle> started = StartAll(schedule, now);
    ASSERT_EQ(started.size(), 1u) << i;  // one at a time on the host
    order.push_back(started[0]);
    steps.push_back(schedule.IsStep(started[0]));
    const bool stepFollows = !steps.back() && started[0] != 3;
    schedule.Finished(started[0], now + seconds(1), stepFollows);
    EXPECT_EQ(schedule.IsStep(started[0]), stepFollows);
    if (i == 2) {
      // What comes next is a step; the next check is project 1's, a minute after it began.
      EXPECT_EQ(schedule.NextStart(), now + seconds(3));
      EXPECT_EQ(schedule.NextCheck(), t0 + seconds(60));
    }
    EXPECT_TRUE(StartAll(schedule, now + seconds(2)).empty());  // the spacing holds for steps
    now += seconds(3);
  }
  EXPECT_EQ(order, (std::vector<ProjectHandle>{1, 2, 3, 1, 2}));
  EXPECT_EQ(steps, (std::vector<bool>{false, false, false, true, true}));
  EXPECT_EQ(schedule.NextStart(), t0 + seconds(60));
  EXPECT_EQ(StartAll(schedule, t0 + seconds(60)), (std::vector<ProjectHandle>{1}));
  EXPECT_FALSE(schedule.IsStep(1));
  schedule.Finished(1, t0 + seconds(60));
  EXPECT_EQ(StartAll(schedule, t0 + seconds(63)), (std::vector<ProjectHandle>{2}));
  schedule.Finished(2, t0 + seconds(63));
  EXPECT_EQ(schedule.NextStart(), t0 + seconds(66));  // project 3, due at 66 s
}

// A step given up (a pause) stays a step and due; a change of the interval while it waits
// moves the next check, not the step.
TEST(ScheduleTest, AnAbandonedStepStaysDueAsAStep) {
  Schedule schedule;
  schedule.Update({{1, "a", seconds(60)}}, t0);
  ASSERT_EQ(schedule.Start(t0), 1u);
  schedule.Finished(1, t0 + seconds(1), /*stepFollows=*/true);
  schedule.Update({{1, "a", seconds(30)}}, t0 + seconds(1));
  ASSERT_EQ(schedule.Start(t0 + seconds(3)), 1u);
  schedule.Abandon(1, t0 + seconds(4));
  EXPECT_TRUE(schedule.IsStep(1));
  EXPECT_EQ(schedule.NextStart(), t0 + seconds(6));
  ASSERT_EQ(schedule.Start(t0 + seconds(6)), 1u);
  schedule.Finished(1, t0 + seconds(7));
  EXPECT_FALSE(schedule.IsStep(1));
  EXPECT_EQ(schedule.NextStart(), t0 + seconds(30));
}

// Steps in a row (a burst of new threads' first posts), each at the host's spacing and behind
// the host's other due checks; once the project's next check is due it comes first, and the
// steps left go on after it.
TEST(ScheduleTest, StepsInARowGiveWayToTheProjectsNextCheck) {
  Schedule schedule;
  schedule.Update({{1, "a", seconds(10)}, {2, "a", seconds(600)}}, t0);
  ASSERT_EQ(StartAll(schedule, t0), std::vector<ProjectHandle>{1});
  schedule.Finished(1, t0 + seconds(1), /*stepFollows=*/true);
  // Project 2 was due before the step: it comes first.
  ASSERT_EQ(StartAll(schedule, t0 + seconds(3)), std::vector<ProjectHandle>{2});
  schedule.Finished(2, t0 + seconds(4));
  SteadyTime now = t0 + seconds(6);
  int steps = 0;
  while (now < t0 + seconds(10)) {
    ASSERT_EQ(StartAll(schedule, now), std::vector<ProjectHandle>{1});
    EXPECT_TRUE(schedule.IsStep(1));
    ++steps;
    schedule.Finished(1, now + seconds(1), /*stepFollows=*/true);
    EXPECT_TRUE(StartAll(schedule, now + seconds(2)).empty());  // the spacing holds
    now += seconds(3);
  }
  EXPECT_EQ(steps, 2);  // at 6 s and 9 s; the second ended at 10 s, when the check fell due
  EXPECT_FALSE(schedule.IsStep(1));
  EXPECT_EQ(schedule.NextStart(), t0 + seconds(12));
  ASSERT_EQ(StartAll(schedule, t0 + seconds(12)), std::vector<ProjectHandle>{1});
  EXPECT_FALSE(schedule.IsStep(1));
  // The check's end says the steps go on: they do, its next check keeping its time.
  schedule.Finished(1, t0 + seconds(13), /*stepFollows=*/true);
  EXPECT_TRUE(schedule.IsStep(1));
  EXPECT_EQ(schedule.NextStart(), t0 + seconds(15));
  EXPECT_EQ(schedule.NextCheck(), t0 + seconds(22));
}

// A step given up for good (the first posts a pause dropped) leaves the project due for its
// next check as if no step had followed; one under way is not touched.
TEST(ScheduleTest, ACancelledStepLeavesTheNextCheckAtItsTime) {
  Schedule schedule;
  schedule.Update({{1, "a", seconds(60)}}, t0);
  ASSERT_EQ(schedule.Start(t0), 1u);
  schedule.Finished(1, t0 + seconds(1), /*stepFollows=*/true);
  ASSERT_EQ(schedule.Start(t0 + seconds(3)), 1u);
  schedule.CancelStep(1);  // under way
  EXPECT_TRUE(schedule.IsStep(1));
  schedule.Abandon(1, t0 + seconds(4));
  schedule.CancelStep(1);
  EXPECT_FALSE(schedule.IsStep(1));
  EXPECT_EQ(schedule.NextStart(), t0 + seconds(60));
  schedule.CancelStep(1);  // none due
  EXPECT_EQ(schedule.NextStart(), t0 + seconds(60));
  EXPECT_EQ(schedule.Start(t0 + seconds(59)), std::nullopt);
}

// A project deleted while its check or step was under way is forgotten once that ends, however
// it ends: it never starts again, nor holds its host.
TEST(ScheduleTest, AProjectGoneDuringItsCheckIsForgottenAtItsEnd) {
  for (const bool abandoned : {false, true}) {
    SCOPED_TRACE(abandoned ? "abandoned" : "finished");
    Schedule schedule;
    schedule.Update({{1, "a", seconds(60)}, {2, "a", seconds(60)}}, t0);
    ASSERT_EQ(schedule.Start(t0), 1u);
    schedule.Update({{2, "a", seconds(60)}}, t0);
    if (abandoned)
      schedule.Abandon(1, t0 + seconds(1));
    else
      schedule.Finished(1, t0 + seconds(1), /*stepFollows=*/true);
    EXPECT_FALSE(schedule.IsStep(1));
    SteadyTime now = t0 + seconds(3);
    for (int i = 0; i < 3; ++i, now += seconds(100)) {
      EXPECT_EQ(StartAll(schedule, now), (std::vector<ProjectHandle>{2})) << i;
      schedule.Finished(2, now);
    }
  }
}

TEST(ScheduleTest, UpdateAddsForgetsAndMovesWithTheInterval) {
  Schedule schedule;
  schedule.Update({{1, "a", seconds(60)}, {2, "b", seconds(60)}}, t0);
  StartAll(schedule, t0);
  schedule.Finished(1, t0);
  schedule.Finished(2, t0);
  // 1 gone, 2 checked every 10 s from now on, 3 new: due at once.
  schedule.Update({{2, "b", seconds(10)}, {3, "c", seconds(60)}}, t0 + seconds(5));
  EXPECT_EQ(StartAll(schedule, t0 + seconds(5)), (std::vector<ProjectHandle>{3}));
  EXPECT_EQ(StartAll(schedule, t0 + seconds(10)), (std::vector<ProjectHandle>{2}));
  schedule.Finished(2, t0 + seconds(10));
  schedule.Finished(3, t0 + seconds(10));
  EXPECT_EQ(schedule.NextStart(), t0 + seconds(20));
}

TEST(ScheduleTest, AHostIsOverloadedWhenItsProjectsNeedMoreThanOnePerSpacing) {
  struct Case {
    int projects;
    int intervalSeconds;
    bool overloaded;
  };
  for (const Case& c : {Case{30, 60, false}, Case{31, 60, true}, Case{1, 1, true},
                        Case{1, 2, false}, Case{0, 60, false}}) {
    std::vector<ScheduledProject> projects;
    for (int i = 0; i < c.projects; ++i)
      projects.push_back({static_cast<ProjectHandle>(i + 1), "a", seconds(c.intervalSeconds)});
    projects.push_back({1000, "b", seconds(1)});  // another host's load is its own
    const std::set<Text> overloaded = OverloadedHosts(projects, seconds(2));
    EXPECT_EQ(overloaded.contains("a"), c.overloaded) << c.projects << " x " << c.intervalSeconds;
    EXPECT_TRUE(overloaded.contains("b"));
  }
}

}  // namespace
}  // namespace qw
