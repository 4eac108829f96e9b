// Redraws the internet games list of 10,000 servers (or SERVERS: 50,000 is a
// master's full list) as the dialog does
// (filters applied, multi-column sort, rows put in the list control) and
// paints one screen of it; prints the time per redraw (of the same servers,
// and after a filter change), per header click, per paint, and per reply
// that moves one record's row without filling the list again.
// Usage: bench_browser_server_list [SERVERS] [ROUNDS] [REPLIES]
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "base/launcher.h"
#include "base/param_text.h"
#include "browser/filters.h"
#include "browser/server_info.h"
#include "browser/server_list_ctrl.h"
#include "content/file_system.h"
#include "content/text_table.h"
#include "platform/canvas.h"
#include "platform/settings_store.h"
#include "ui/dialog.h"

namespace {

// Seconds on the steady clock, which setting the system time does not move. Its start point is
// arbitrary, so only the difference of two readings means something.
double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The machine is shared: time on this thread's clock says what the work
// costs, wall time what a player would have waited.
double Cpu() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Builds a chain of finished servers that the caller must delete. Each new server goes in front,
// so the last one made is the head. The fixed seed gives the same list on each run, and one more
// or one fewer draw would change all the data after it.
kv::CServerInfo* MakeServers(int count) {
  static const char* kMaps[] = {"harbor", "quarry", "relay", "stonewall", "fort", "forge", "outpost", "dock"};
  std::mt19937 rng(7);
  kv::CServerInfo* head = nullptr;
  for (int i = 0; i < count; ++i) {
    // The index is spread over three bytes, so addresses do not repeat within the allowed counts:
    // 70000 gives 10.1.17.112.
    auto* s = new kv::CServerInfo("10." + std::to_string(i / 65536) + "." + std::to_string(i / 256 % 256) + "." +
                                      std::to_string(i % 256),
                                  27015);
    s->name = "Server " + std::to_string(rng() % 100000) + " of the test fleet";
    s->map = kMaps[rng() % 8];
    s->game = "Outpost Legion";
    s->dir = "opl";
    s->maxplayers = 8 + int(rng() % 25);
    // The + 1 lets a server be full: with 8 slots the draw is 0 to 8.
    s->currentplayers = int(rng() % unsigned(s->maxplayers + 1));
    s->svping = (rng() % 10 == 0) ? 0.0 : double(rng() % 900) / 1000.0;
    s->svtype = rng() % 3 ? 'd' : 'l';
    s->svos = rng() % 2 ? 'l' : 'w';
    s->password = rng() % 7 == 0;
    s->favorite = rng() % 20 == 0;
    s->protocol = rng() % 30 == 0 ? 46 : 45;
    s->status = kv::Done;
    s->next = head;
    head = s;
  }
  return head;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::printf("usage: bench_browser_server_list [SERVERS 1..100000] [ROUNDS 1..10000] [REPLIES 1..1000000]\n"
                "Times the internet list's redraw (filters, sort, rows) and one reply's row move.\n");
    return 0;
  }
  const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 30;
  const int replies = argc > 3 ? std::atoi(argv[3]) : 20000;
  if (count < 1 || count > 100000 || rounds < 1 || rounds > 10000 || replies < 1 || replies > 1000000) {
    std::fprintf(stderr,
                 "usage: bench_browser_server_list [SERVERS 1..100000] [ROUNDS 1..10000] [REPLIES 1..1000000]\n");
    return 2;
  }
  // Settings go to a folder of our own, never the user's.
  const std::filesystem::path config = std::filesystem::temp_directory_path() / "kv_bench_server_list";
  std::filesystem::create_directories(config);
  setenv("KORVANE_CONFIG_DIR", config.c_str(), 1);
  kv::ResetSettingsStore(config);
  kv::WriteSettingText("Settings", "Net Sort Order", "8;-7;6;");
  kv::SetParamText("bench");
  kv::Launcher().base_dir = KV_GAME_DIR;
  kv::InitSearchPath();
  kv::LoadTextTable();

  kv::CServerInfo* head = MakeServers(count);
  kv::FilterSettings filters;
  filters.game = true;
  filters.game_dir = kv::kBrandedGameDir;
  filters.ping = true;
  filters.ping_limit = 700;
  filters.not_empty = true;

  int shown = 0;
  double redraw = 0, paint = 0, redraw_cpu = 0, paint_cpu = 0, reply = 0, reply_cpu = 0;
  double changed = 0, changed_cpu = 0, header = 0, header_cpu = 0;
  bool moved_all = true;
  {
    kv::CDialog host(0, nullptr);
    auto* list = host.Add<kv::CODKVListCtrl>(1, kv::Rect{140, 112, 486, 292});
    list->SetupColumns(false, "Net Sort Order");
    kv::Canvas screen(640, 480);
    auto redraw_once = [&](double* wall, double* cpu) {
      const double t0 = Now(), c0 = Cpu();
      // As the dialog does it: the rows come from the filters' walk.
      kv::FilterWalk walk;
      kv::ApplyFilters(head, filters, true, &walk);
      shown = list->Fill(std::move(walk.shown));
      *wall += Now() - t0;
      *cpu += Cpu() - c0;
    };
    // Another set of servers shown each time (the full ones hidden, then
    // shown again).
    for (int r = 0; r < rounds; ++r) {
      filters.not_full = r % 2 == 0;
      redraw_once(&changed, &changed_cpu);
    }
    filters.not_full = false;
    redraw_once(&changed, &changed_cpu);
    // The same servers again (a refresh ended, a dialog closed): the order
    // kept from the last redraw is checked, not made again.
    for (int r = 0; r < rounds; ++r) {
      redraw_once(&redraw, &redraw_cpu);
      const double t0 = Now(), c0 = Cpu();
      list->Paint(screen);
      paint += Now() - t0;
      paint_cpu += Cpu() - c0;
    }
    // Replies arriving: a record's round trip and players change, its
    // filtered mark is decided again and its row moved.
    std::vector<kv::CServerInfo*> records;
    for (kv::CServerInfo* s = head; s; s = s->next) records.push_back(s);
    std::mt19937 rng(11);
    const double t0 = Now(), c0 = Cpu();
    for (int r = 0; r < replies; ++r) {
      kv::CServerInfo* s = records[rng() % records.size()];
      s->svping = (rng() % 10 == 0) ? 0.0 : double(rng() % 900) / 1000.0;
      s->currentplayers = int(rng() % unsigned(s->maxplayers + 1));
      kv::FilterServer(*s, filters, true);
      if (!list->UpdateServer(s)) moved_all = false;
    }
    reply = (Now() - t0) / replies;
    reply_cpu = (Cpu() - c0) / replies;
    // Header clicks: the server name, then the map, and so on.
    for (int r = 0; r < rounds; ++r) {
      const double t1 = Now(), c1 = Cpu();
      list->HeaderClicked(r % 2 ? 7 : 5);
      header += Now() - t1;
      header_cpu += Cpu() - c1;
    }
  }
  std::printf("servers %d, listed %d, rounds %d\n", count, shown, rounds);
  std::printf("redraw (filters, sort by map, -ping, name; rows into the list): %.2f ms (cpu %.2f ms)\n",
              redraw * 1000 / rounds, redraw_cpu * 1000 / rounds);
  std::printf("redraw after a filter change (other servers shown): %.2f ms (cpu %.2f ms)\n",
              changed * 1000 / (rounds + 1), changed_cpu * 1000 / (rounds + 1));
  std::printf("sort by another column (header click, rows keep their flags): %.2f ms (cpu %.2f ms)\n",
              header * 1000 / rounds, header_cpu * 1000 / rounds);
  std::printf("paint one screen: %.2f ms (cpu %.2f ms)\n", paint * 1000 / rounds, paint_cpu * 1000 / rounds);
  std::printf("one reply (record filtered again, its row moved): %.1f us (cpu %.1f us)%s\n", reply * 1e6,
              reply_cpu * 1e6, moved_all ? "" : " [some rows could not be moved]");
  std::printf("redraw within one 60 Hz frame (16.7 ms of cpu): %s; after a filter change: %s\n",
              redraw_cpu * 1000 / rounds <= 16.7 ? "yes" : "no",
              changed_cpu * 1000 / (rounds + 1) <= 16.7 ? "yes" : "no");
  while (head) {
    kv::CServerInfo* next = head->next;
    delete head;
    head = next;
  }
  kv::FreeTextTables();
  std::filesystem::remove_all(config);
  return 0;
}
