// Times the config file's parse and the record's rewrite (read, change,
// write the text) on a large file of a player's kind: bindings for every
// key, hundreds of variables, setinfo and plus lines. Prints microseconds
// per parse and per rewrite and their ratio: a rewrite is one parse and one
// format, so the ratio stays near 2 however large the file.
// Usage: bench_config_rewrite [VARIABLES] [ROUNDS]
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "config/config_file.h"
#include "config/config_record.h"

namespace {

double Cpu() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

kv::KeyNames Names() {
  kv::KeyNames names;
  for (int i = 0; i < kv::kKeySlots; ++i) {
    if (i >= 'a' && i <= 'z')
      names[i] = std::string(1, char(i));
    else if (i >= 128 && i < 200)
      names[i] = "KEY" + std::to_string(i);
  }
  names[9] = "TAB";
  names[32] = "SPACE";
  names[200] = "MOUSE1";
  names[201] = "MOUSE2";
  return names;
}

std::string FileText(const kv::KeyNames& names, int variables) {
  std::string text = "unbindall\n";
  for (int i = 0; i < kv::kKeySlots; ++i)
    if (!names[i].empty()) text += "bind \"" + names[i] + "\" \"+command" + std::to_string(i) + "\"\n";
  for (int i = 0; i < variables; ++i) text += "cl_variable" + std::to_string(i) + " \"" + std::to_string(i * 7) + "\"\n";
  text += "sensitivity \"3\"\nname \"Player\"\nsetinfo \"_pw\" \"secret\"\nrate \"2500\"\n+mlook\n+jlook\n";
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  int variables = argc > 1 ? std::atoi(argv[1]) : 400;
  int rounds = argc > 2 ? std::atoi(argv[2]) : 2000;
  if (variables < 0 || rounds <= 0) {
    std::fprintf(stderr, "usage: bench_config_rewrite [VARIABLES] [ROUNDS]\n");
    return 2;
  }
  const kv::KeyNames names = Names();
  const std::string text = FileText(names, variables);
  kv::ConfigRecord rec;
  kv::ResetConfigRecord(rec, names);
  kv::ApplyConfigFile(rec, kv::ParseConfigText(text, names));
  rec.sensitivity = 4.5f;
  rec.name = "Somebody else";

  size_t sink = 0;
  double t0 = Cpu();
  for (int r = 0; r < rounds; ++r) sink += kv::ParseConfigText(text, names).lines.size();
  double parse = (Cpu() - t0) / rounds;
  t0 = Cpu();
  for (int r = 0; r < rounds; ++r) sink += kv::RewriteConfigText(rec, names, text).size();
  double rewrite = (Cpu() - t0) / rounds;
  std::printf("file: %zu bytes, %d variables, %d rounds (checksum %zu)\n", text.size(), variables, rounds, sink);
  std::printf("parse    %9.1f us\nrewrite  %9.1f us\nrewrite/parse  %.2f\n", parse * 1e6, rewrite * 1e6,
              rewrite / parse);
  return 0;
}
