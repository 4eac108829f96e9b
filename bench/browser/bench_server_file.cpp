// favsvrs.dat of 50,000 records (by default): saving and loading it beside a
// plain write and read of the same bytes, in the same way (the atomic
// replace with its flush, and the whole-file read). Prints the medians of
// --runs runs (5) and the ratios; the goal is at most 5x for each.
// Usage: bench_browser_server_file [--runs N] [RECORDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "browser/server_file.h"
#include "browser/server_info.h"
#include "platform/atomic_file.h"

namespace {

double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Records as a master's list leaves them after a refresh: every field
// filled, a ping series, and rules and players on some.
kv::CServerInfo* MakeRecords(int count) {
  static const char* kMaps[] = {"harbor", "quarry", "relay", "stonewall", "fort", "forge", "outpost", "dock"};
  std::mt19937 rng(11);
  kv::CServerInfo* head = nullptr;
  for (int i = 0; i < count; ++i) {
    auto* s = new kv::CServerInfo(
        "10." + std::to_string(i / 65536) + "." + std::to_string(i / 256 % 256) + "." + std::to_string(i % 256),
        27015 + static_cast<int>(rng() % 8));
    s->name = "Server " + std::to_string(rng() % 100000) + " of the test fleet";
    s->map = kMaps[rng() % 8];
    s->game = "Outpost Legion";
    s->dir = "opl";
    s->maxplayers = 8 + static_cast<int>(rng() % 25);
    s->currentplayers = static_cast<int>(rng() % static_cast<unsigned>(s->maxplayers + 1));
    s->protocol = 45;
    s->svtype = 'd';
    s->svos = rng() % 2 ? 'l' : 'w';
    s->favorite = rng() % 20 == 0;
    s->svping = static_cast<double>(rng() % 900) / 1000.0;
    s->packetloss = static_cast<float>(rng() % 4) * 25.0f;
    s->status = kv::Done;
    for (int p = 0; p < 3; ++p) s->ping_history[p] = static_cast<double>(rng() % 900) / 1000.0;
    if (i % 10 == 0) {
      s->AddRule("mp_timelimit", "20");
      s->AddRule("mp_fraglimit", "50");
    }
    s->next = head;
    head = s;
  }
  return head;
}

}  // namespace

int main(int argc, char** argv) {
  int count = 50000;
  int runs = 5;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-h" || a == "--help") {
      std::printf("usage: bench_browser_server_file [--runs N] [RECORDS]\n");
      return 0;
    }
    if (a == "--runs" && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else {
      count = std::atoi(a.c_str());
    }
  }
  if (count < 1 || count > 1000000 || runs < 1 || runs > 50) {
    std::fprintf(stderr, "bench_browser_server_file: RECORDS is 1..1000000, --runs 1..50\n");
    return 2;
  }
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("kv_bench_favsvrs_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "favsvrs.dat").string(), plain = (dir / "plain.dat").string();

  kv::CServerInfo* head = MakeRecords(count);
  std::vector<double> save, load, write, read, parse;
  size_t bytes = 0;
  int loaded = 0;
  for (int r = 0; r < runs; ++r) {
    double t = Now();
    if (!kv::SaveServerFile(path, head)) {
      std::fprintf(stderr, "bench_browser_server_file: cannot write %s\n", path.c_str());
      return 1;
    }
    save.push_back(Now() - t);
    std::string text;
    t = Now();
    kv::ReadWholeFile(path, text);
    read.push_back(Now() - t);
    bytes = text.size();
    t = Now();
    kv::WriteFileAtomically(plain, text);
    write.push_back(Now() - t);
    t = Now();
    {
      kv::ServerFileContents c = kv::ParseServerFile(text);
      parse.push_back(Now() - t);
    }
    kv::CServerInfo* back = nullptr;
    t = Now();
    loaded = kv::LoadServerFile(path, &back);
    load.push_back(Now() - t);
    while (back) {
      kv::CServerInfo* next = back->next;
      delete back;
      back = next;
    }
  }
  while (head) {
    kv::CServerInfo* next = head->next;
    delete head;
    head = next;
  }
  std::filesystem::remove_all(dir);

  // Each run's own ratios too: the plain read and write swing with the
  // machine's load and memory state as much as the file's own work does.
  std::vector<double> save_x, load_x;
  for (size_t i = 0; i < save.size(); ++i) {
    save_x.push_back(save[i] / write[i]);
    load_x.push_back(load[i] / read[i]);
  }
  const auto [save_lo, save_hi] = std::minmax_element(save_x.begin(), save_x.end());
  const auto [load_lo, load_hi] = std::minmax_element(load_x.begin(), load_x.end());
  const double s = Median(save), l = Median(load), w = Median(write), rd = Median(read);
  std::printf("%d records, %.1f MB, median of %d runs\n", count, static_cast<double>(bytes) / 1e6, runs);
  std::printf("  save %8.1f ms   plain write %8.1f ms   save x %5.2f\n", s * 1e3, w * 1e3, s / w);
  std::printf("  load %8.1f ms   plain read  %8.1f ms   load x %5.2f   (%d records read back)\n", l * 1e3, rd * 1e3,
              l / rd, loaded);
  std::printf("  of the load: parse alone %.1f ms\n", Median(parse) * 1e3);
  std::printf("  each run: save x %.2f..%.2f (median %.2f)   load x %.2f..%.2f (median %.2f)\n", *save_lo, *save_hi,
              Median(save_x), *load_lo, *load_hi, Median(load_x));
  std::printf("goal: save x and load x at most 5.00\n");
  return loaded == count ? 0 : 1;
}
