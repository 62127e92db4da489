// Reading and writing a settings file with 1,000 projects.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

#include "store/settings_file.h"
#include "text/codepage.h"

namespace {

constexpr int kProjects = 1000;

class SettingsDir {
 public:
  SettingsDir() {
    std::random_device random;
    dir_ =
        std::filesystem::temp_directory_path() / ("qw-settings-bench-" + std::to_string(random()));
    std::filesystem::create_directories(dir_);
  }
  ~SettingsDir() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::filesystem::path File() const { return qw::SettingsPath(dir_); }

 private:
  std::filesystem::path dir_;
};

std::vector<qw::Project> Projects() {
  const qw::Text site = qw::Gbk("卡饭论坛");
  const qw::Text title = qw::Gbk("【讨论】新版本发布后的一些使用体验与问题汇总");
  const qw::Text regex = "<a href=\"(thread-\\d+-1-1\\.html)\"[^>]*class=\"s xst\">(.*?)</a>";
  std::vector<qw::Project> projects;
  for (int i = 0; i < kProjects; ++i) {
    qw::Project& p = projects.emplace_back();
    p.siteName = site + qw::IntToText(i);
    p.url = "https://bbs.example.cn/forum-" + qw::IntToText(i) + "-1.html";
    p.lastTitle = title;
    p.lastTime = "12-01 08:30:00";
    p.catalog = qw::Text("5");
    p.sort = qw::Text("0");
    p.agree = qw::Text("1");
    p.gbk = qw::Text(i % 2 ? "1" : "0");
    p.expression = regex;
  }
  return projects;
}

void BM_ReadSettingsFile(benchmark::State& state) {
  SettingsDir dir;
  qw::WriteSettingsFile(dir.File(), {Projects(), "280", {}}, nullptr);
  size_t count = 0;
  for (auto _ : state) {
    count = qw::ReadSettingsFile(dir.File()).projects.size();
    benchmark::DoNotOptimize(count);
  }
  if (count != kProjects) state.SkipWithError("wrong project count");
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(dir.File()));
}
BENCHMARK(BM_ReadSettingsFile)->Unit(benchmark::kMillisecond);

// Includes flushing the new file to the disk and the rename.
void BM_WriteSettingsFile(benchmark::State& state) {
  SettingsDir dir;
  const qw::Settings settings{Projects(), "280", {}};
  qw::WriteSettingsFile(dir.File(), settings, nullptr);  // later saves rewrite a file
  bool saved = true;
  for (auto _ : state) saved = saved && qw::WriteSettingsFile(dir.File(), settings, nullptr);
  if (!saved) state.SkipWithError("save failed");
}
BENCHMARK(BM_WriteSettingsFile)->Unit(benchmark::kMillisecond);

}  // namespace
