// The post database at the sizes a long-running watcher reaches: the known-post lookup among
// 10,000, 100,000 and 1,000,000 stored posts, storing one outcome of 20 posts, and a start-up
// (open and the newest 300 rows) with 100,000 posts stored; a feed's read of the newest 50
// shown posts among 1,000,000.
//
// The databases are built once per run, in large transactions, in a folder under
// QW_BENCH_DIR (default: the system's temporary folder, which must be on a real disk for the
// timings to mean anything) and removed at the end.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "store/post_database.h"
#include "text/codepage.h"

namespace {

using namespace qw;

constexpr int kProjects = 50;

class BenchDir {
 public:
  BenchDir() {
    const char* chosen = std::getenv("QW_BENCH_DIR");
    std::filesystem::path base = chosen ? chosen : std::filesystem::temp_directory_path();
    dir_ = base / ("qw-db-bench-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(dir_);
  }
  ~BenchDir() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  const std::filesystem::path& path() const { return dir_; }

 private:
  std::filesystem::path dir_;
};

BenchDir& Dir() {
  static BenchDir dir;
  return dir;
}

Text ProjectOf(int n) {
  return "https://bbs.example.cn/forum.php?mod=forumdisplay&fid=" + std::to_string(n % kProjects);
}

// Posts stored have even thread numbers; the odd ones between them are never stored, so that
// an unknown address falls anywhere among the known ones.
Text AddressOf(int n, bool stored = true) {
  return "https://bbs.example.cn/forum.php?mod=viewthread&tid=" +
         std::to_string(3000000 + 2 * n + (stored ? 0 : 1));
}

Post PostNumber(int n) {
  static const Text site = Gbk("卡饭论坛");
  static const Text title = Gbk("【讨论】新版本发布后的一些使用体验与问题汇总");
  Post post;
  post.project = ProjectOf(n);
  post.address = AddressOf(n);
  post.site = site;
  post.title = title;
  post.time = Text("12-12 21:01:05");
  post.found = 1700000000 + n;
  return post;
}

// A database of posts 0 to count-1, made on first use and kept for the run.
const std::filesystem::path& DatabaseOf(int count) {
  static std::map<int, std::filesystem::path> made;
  auto found = made.find(count);
  if (found != made.end()) return found->second;
  std::filesystem::path file = Dir().path() / ("posts-" + std::to_string(count) + ".db");
  std::string problem;
  auto db = PostDatabase::Open(file, &problem);
  if (!db) {
    std::fprintf(stderr, "cannot make %s: %s\n", file.c_str(), problem.c_str());
    std::exit(1);
  }
  const int batch = 50000;
  std::vector<Post> posts;
  for (int start = 0; start < count; start += batch) {
    posts.clear();
    for (int n = start; n < std::min(count, start + batch); ++n) posts.push_back(PostNumber(n));
    if (!db->Add(posts, &problem)) {
      std::fprintf(stderr, "cannot fill %s: %s\n", file.c_str(), problem.c_str());
      std::exit(1);
    }
  }
  return made.emplace(count, file).first->second;
}

// The resident set now, in kB.
long ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

// The database of `count` posts, opened once: opening checks the whole file.
PostDatabase& Opened(int count, double* openSeconds) {
  struct Open {
    std::unique_ptr<PostDatabase> db;
    double seconds = 0;
  };
  static std::map<int, Open> opened;
  Open& o = opened[count];
  if (!o.db) {
    const std::filesystem::path& file = DatabaseOf(count);
    auto start = std::chrono::steady_clock::now();
    o.db = PostDatabase::Open(file, nullptr);
    o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!o.db) std::exit(1);
  }
  *openSeconds = o.seconds;
  return *o.db;
}

// Keys drawn at random over the whole history, so that most lookups miss SQLite's page cache
// (the worst case), or among the last 1,000 stored and just beyond them (what a round asks:
// a page lists the newest threads). Known keys are stored, unknown ones are not.
void BM_Contains(benchmark::State& state) {
  const bool known = state.range(0) != 0;
  const bool recent = state.range(1) != 0;
  const int stored = static_cast<int>(state.range(2));
  double openSeconds = 0;
  PostDatabase& db = Opened(stored, &openSeconds);
  std::mt19937 random(7);
  const size_t kKeys = 65536;
  std::vector<std::pair<Text, Text>> keys;
  for (size_t i = 0; i < kKeys; ++i) {
    int n = recent ? stored - 1000 + static_cast<int>(random() % 1000)
                   : static_cast<int>(random() % static_cast<unsigned>(stored));
    if (recent && !known) n += 1000;  // threads newer than any stored
    keys.emplace_back(ProjectOf(n), AddressOf(n, known || recent));
  }
  size_t i = 0;
  for (auto _ : state) {
    const auto& [project, address] = keys[i++ % kKeys];
    if (db.Contains(project, address) != known) {
      state.SkipWithError("wrong answer");
      break;
    }
  }
  state.counters["stored"] = stored;
  state.counters["open_s"] = openSeconds;
}
BENCHMARK(BM_Contains)
    ->ArgsProduct({{1, 0}, {0, 1}, {10000, 100000, 1000000}})
    ->ArgNames({"known", "recent", "stored"})
    ->Unit(benchmark::kMicrosecond);

// One project's outcome in one transaction, into a database of 100,000 posts on the disk.
void BM_AddOutcome(benchmark::State& state) {
  const std::filesystem::path file = Dir().path() / "add.db";
  std::filesystem::copy_file(DatabaseOf(100000), file,
                             std::filesystem::copy_options::overwrite_existing);
  std::string problem;
  auto db = PostDatabase::Open(file, &problem);
  if (!db) {
    state.SkipWithError(problem.c_str());
    return;
  }
  static int next = 10000000;  // beyond every stored post, across repetitions
  std::vector<Post> outcome;
  for (auto _ : state) {
    state.PauseTiming();
    outcome.clear();
    for (int i = 0; i < 20; ++i) outcome.push_back(PostNumber(next++));
    state.ResumeTiming();
    if (!db->Add(outcome, &problem)) {
      state.SkipWithError(problem.c_str());
      break;
    }
  }
  state.counters["stored"] = 100000 + 20.0 * static_cast<double>(state.iterations());
  db.reset();
  std::filesystem::remove(file);
}
BENCHMARK(BM_AddOutcome)->Unit(benchmark::kMillisecond)->UseRealTime();

// A start-up: open (with its check of the whole file) and the rows the list shows. The memory
// is what the process holds more while the database is open with those rows read: the
// resident set (after handing freed memory back, so that reuse cannot hide it) and SQLite's
// own heap.
void BM_OpenAndNewest300(benchmark::State& state) {
  // A copy of its own: the lookups above keep the same database open under its exclusive
  // lock for the whole run.
  const int count = static_cast<int>(state.range(0));
  const std::filesystem::path file = Dir().path() / ("opened-" + std::to_string(count) + ".db");
  std::error_code copyError;
  if (!std::filesystem::exists(file) &&
      !std::filesystem::copy_file(DatabaseOf(count), file, copyError)) {
    state.SkipWithError(copyError.message().c_str());
    return;
  }
  long addedKb = 0;
  sqlite3_int64 sqliteBytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    malloc_trim(0);
    const long before = ResidentKb();
    const sqlite3_int64 sqliteBefore = sqlite3_memory_used();
    state.ResumeTiming();
    std::string problem;
    auto db = PostDatabase::Open(file, &problem);
    if (!db) {
      state.SkipWithError(problem.c_str());
      break;
    }
    std::vector<Post> rows = db->Newest(300);
    benchmark::DoNotOptimize(rows.data());
    state.PauseTiming();
    if (rows.size() != 300) {
      state.SkipWithError("not 300 rows");
      break;
    }
    addedKb = std::max(addedKb, ResidentKb() - before);
    sqliteBytes = std::max(sqliteBytes, sqlite3_memory_used() - sqliteBefore);
    state.ResumeTiming();
  }
  state.counters["rss_added_kB"] = static_cast<double>(addedKb);
  state.counters["sqlite_heap_kB"] = static_cast<double>(sqliteBytes / 1024);
}
BENCHMARK(BM_OpenAndNewest300)->Arg(100000)->ArgName("stored")->Unit(benchmark::kMillisecond);

// What a feed reads when it is made again: the newest 50 shown posts of every project, of one
// of the 50 projects, or of a project with none stored (without an index on the project that
// would be a walk through the whole history).
void BM_NewestForFeed(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const int stored = static_cast<int>(state.range(1));
  double openSeconds = 0;
  PostDatabase& db = Opened(stored, &openSeconds);
  const Text project = kind == 0 ? Text() : kind == 1 ? ProjectOf(7) : Text("no such project");
  const size_t expected = kind == 2 ? 0 : 50;
  for (auto _ : state) {
    std::vector<Post> posts = db.Newest(project, 50);
    if (posts.size() != expected) {
      state.SkipWithError("wrong answer");
      break;
    }
    benchmark::DoNotOptimize(posts.data());
  }
  state.counters["stored"] = stored;
}
BENCHMARK(BM_NewestForFeed)
    ->ArgsProduct({{0, 1, 2}, {1000000}})
    ->ArgNames({"project", "stored"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
