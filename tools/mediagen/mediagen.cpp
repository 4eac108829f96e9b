// Generates the game data's media at build time: short music tracks
// (synthesised, encoded to MP3 with the "lame" encoder when it is
// installed) and a few spray logos, so the repository holds no such files.
//   kv_mediagen GAME_DIR
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// The position of a name is also the number passed to Track, so reordering the list changes which
// tune a name gets. The loop in main runs to a literal 27, the count of names here, and must
// change with it.
const char* const kTracks[] = {"Korvane01", "Zozavora01", "Korvane12", "Korvane07", "Korvane10", "Suspense01",
                               "Suspense03", "Korvane09", "Korvane02", "Korvane13", "Korvane04", "Korvane15",
                               "Korvane14", "Korvane16", "Suspense02", "Korvane03", "Korvane08", "Zozavora02",
                               "Korvane05", "Zozavora04", "Korvane11", "Korvane06", "Zozavora03", "Korvane17",
                               "Zozavora05", "Suspense05", "Suspense07"};

// Low byte first, as WAV and BMP files need on any host: 0x1234 is stored as 34 12. Put32 builds
// on this by writing the low half first.
void Put16(std::string& s, uint32_t v) {
  s += char(v & 255);
  s += char((v >> 8) & 255);
}
void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

bool WriteFile(const fs::path& p, const std::string& bytes) {
  std::ofstream f(p, std::ios::binary);
  f.write(bytes.data(), std::streamsize(bytes.size()));
  return bool(f);
}

// Eight seconds of a four-note arpeggio per track, mono 16-bit at 22050 Hz.
std::string Track(int n) {
  const int rate = 22050, seconds = 8;
  // One semitone up from 110 Hz per track, starting again after twelve: track 3 has its root at
  // about 130.8 Hz, track 12 at 110 Hz again. Odd tracks end the arpeggio on the octave, even ones
  // just below it.
  const double root = 110.0 * std::pow(2.0, (n % 12) / 12.0);
  const double steps[4] = {1.0, 1.25, 1.5, n % 2 ? 2.0 : 1.875};
  std::string pcm;
  double phase = 0;
  for (int i = 0; i < rate * seconds; ++i) {
    // A note lasts rate / 4 = 5512 samples, about a quarter of a second, and the four steps
    // repeat.
    const int note = (i / (rate / 4)) % 4;
    const double t = double(i % (rate / 4)) / (rate / 4);
    // The phase is summed up rather than computed from i, so the wave runs on without a jump, and
    // so without a click, when the pitch changes.
    phase += 2 * M_PI * root * steps[note] / rate;
    // Rises to full level in the first thirtieth of the note and falls to about 0.3 at its end.
    // The peak stays below 9000 * 1.3 = 11700, well within 16 bits.
    const double env = std::min(1.0, t * 30) * (1 - 0.7 * t);
    const int v = int(9000 * env * (std::sin(phase) + 0.3 * std::sin(2 * phase)));
    Put16(pcm, uint32_t(uint16_t(int16_t(v))));
  }
  std::string wav = "RIFF";
  // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk and 8 for
  // the data header make 36, plus the samples.
  Put32(wav, uint32_t(36 + pcm.size()));
  wav += "WAVEfmt ";
  Put32(wav, 16);
  Put16(wav, 1);
  Put16(wav, 1);
  Put32(wav, rate);
  Put32(wav, rate * 2);
  Put16(wav, 2);
  Put16(wav, 16);
  wav += "data";
  Put32(wav, uint32_t(pcm.size()));
  return wav + pcm;
}

bool Encode(const fs::path& wav, const fs::path& mp3) {
  std::vector<std::string> args = {"lame", "--quiet", "-b", "48", wav.string(), mp3.string()};
  std::vector<char*> argv;
  // argv points into the strings of args, so args must not change from here until the spawn. The
  // list has to end with a null pointer.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  // Started directly and not through a shell, so blanks in the paths need no quoting. False covers
  // an encoder that is not found, one that is killed and one that exits with an error.
  if (posix_spawnp(&pid, "lame", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A square 8-bit logo: a ring, a cross or a diamond in palette ramps.
std::string Logo(int side, int shape) {
  std::string pal;
  for (int i = 0; i < 256; ++i) {
    pal += char(i);
    pal += char(i);
    pal += char(i);
    pal += char(0);
  }
  std::string pixels;
  // Scales the pixel coordinates to -1..1 around the middle, so the shapes look alike at any size.
  // side must be above 1, and a multiple of 4, because BMP rows are padded to 4 bytes and none are
  // added here.
  const double c = (side - 1) / 2.0;
  for (int row = 0; row < side; ++row) {
    const int y = side - 1 - row;  // rows are stored bottom-up
    for (int x = 0; x < side; ++x) {
      const double dx = (x - c) / c, dy = (y - c) / c, r = std::sqrt(dx * dx + dy * dy);
      bool on = shape == 0 ? (r > 0.55 && r < 0.95) : shape == 1 ? (std::fabs(dx) < 0.25 || std::fabs(dy) < 0.25)
                                                                 : std::fabs(dx) + std::fabs(dy) < 0.9;
      // Palette entry i is grey level i, so the index is the brightness. It fades outward: r = 0.5
      // gives 255 - 40 = 215.
      pixels += char(on ? 255 - int(r * 80) : 0);
    }
  }
  std::string bmp = "BM";
  // File header, info header and 256 palette entries of 4 bytes: the pixels start at 1078.
  const uint32_t offset = 14 + 40 + 1024;
  Put32(bmp, uint32_t(offset + pixels.size()));
  Put32(bmp, 0);
  Put32(bmp, offset);
  Put32(bmp, 40);
  Put32(bmp, uint32_t(side));
  Put32(bmp, uint32_t(side));
  Put16(bmp, 1);
  Put16(bmp, 8);
  for (int i = 0; i < 6; ++i) Put32(bmp, 0);
  return bmp + pal + pixels;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || std::string(argv[1]) == "--help") {
    std::fprintf(stderr, "usage: kv_mediagen GAME_DIR\n");
    return argc == 2 ? 0 : 2;
  }
  const fs::path root = argv[1];
  bool ok = true;
  fs::create_directories(root / "logos");
  // WriteFile stands before "&& ok" so that it still runs after an earlier failure.
  ok = WriteFile(root / "logos" / "ring.bmp", Logo(64, 0)) && ok;
  ok = WriteFile(root / "logos" / "cross.bmp", Logo(32, 1)) && ok;
  ok = WriteFile(root / "logos" / "diamond.bmp", Logo(64, 2)) && ok;

  const fs::path media = root / "tessaly" / "media";
  fs::create_directories(media);
  const fs::path work = root / ".mediagen";
  fs::create_directories(work);
  bool encoder = true;
  // Stops at the first track that cannot be encoded, since the others would most likely fail the
  // same way. Tracks already there are kept, while the logos are written anew on each run.
  for (int i = 0; i < 27 && encoder; ++i) {
    const fs::path mp3 = media / (std::string(kTracks[i]) + ".mp3");
    if (fs::exists(mp3)) continue;
    const fs::path wav = work / (std::string(kTracks[i]) + ".wav");
    ok = WriteFile(wav, Track(i)) && ok;
    encoder = Encode(wav, mp3);
    fs::remove(wav);
  }
  fs::remove_all(work);
  if (!encoder) std::fprintf(stderr, "kv_mediagen: no MP3 encoder (lame): the game data has no music tracks\n");
  if (!ok) std::fprintf(stderr, "kv_mediagen: could not write every file under %s\n", root.c_str());
  // A missing encoder only prints a notice; the exit code depends on the file writes alone.
  return ok ? 0 : 1;
}
