// kv_packgen GAME_DIR: writes the bundled maps (BSP headers with an entity
// lump, enough for the launcher's map list and the substitute engine),
// player models with their preview pictures, and "tessaly/pak0.pak".
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::string;

// Overwrites four bytes already present in b, low byte first whatever the machine's own order, so
// at + 4 must not pass the end. With v = 124 the bytes become 7C 00 00 00.
void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 255);
}
void Append32(Bytes& b, uint32_t v) {
  b.append(4, '\0');
  Put32(b, b.size() - 4, v);
}

// Version 30 header: 15 lumps, the first the entity text.
Bytes Map(const std::string& name, const std::string& title, bool multiplayer) {
  std::string entities = "{\n\"classname\" \"worldspawn\"\n\"message\" \"" + title + "\"\n\"mapversion\" \"220\"\n}\n";
  const char* spawn = multiplayer ? "info_player_deathmatch" : "info_player_start";
  for (int i = 0; i < 4; ++i)
    entities += "{\n\"classname\" \"" + std::string(spawn) + "\"\n\"origin\" \"" + std::to_string(i * 128) + " 0 32\"\n}\n";
  // The closing zero byte counts in the lump length written below.
  entities.push_back('\0');
  Bytes b;
  Append32(b, 30);
  // The entity text starts right after the version word and 15 pairs of offset and length: 4 + 15
  // * 8 = 124.
  Append32(b, 4 + 15 * 8);
  Append32(b, uint32_t(entities.size()));
  for (int i = 1; i < 15; ++i) {
    // Unused lumps have length 0 and point at the end of the file, so their offsets stay within
    // it.
    Append32(b, uint32_t(4 + 15 * 8 + entities.size()));
    Append32(b, 0);
  }
  (void)name;
  return b + entities;
}

// 8-bit paletted preview picture: a helmeted figure on a dark ground.
Bytes Preview(uint8_t r, uint8_t g, uint8_t bl) {
  const int w = 64, h = 64;
  // A row is 64 bytes, a multiple of four, so the bitmap needs no row padding; another width
  // might.
  Bytes px(size_t(w) * h, '\0');
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int dx = x - 32;
      bool head = (dx * dx + (y - 16) * (y - 16)) < 81;
      bool body = y >= 26 && y < 50 && dx > -12 && dx < 12;
      bool legs = y >= 50 && y < 62 && ((dx > -10 && dx < -2) || (dx > 2 && dx < 10));
      // Rows are stored bottom-up.
      px[size_t(h - 1 - y) * w + x] = char(head ? 2 : body ? 1 : legs ? 3 : 0);
    }
  Bytes pal(256 * 4, '\0');
  auto set = [&](int i, uint8_t cr, uint8_t cg, uint8_t cb) {
    // Bitmap palette entries run blue, green, red, with a fourth byte left zero.
    pal[i * 4] = char(cb);
    pal[i * 4 + 1] = char(cg);
    pal[i * 4 + 2] = char(cr);
  };
  set(0, 16, 18, 22);
  set(1, r, g, bl);
  set(2, 200, 200, 200);
  set(3, uint8_t(r / 2), uint8_t(g / 2), uint8_t(bl / 2));
  Bytes b(54, '\0');
  b[0] = 'B';
  b[1] = 'M';
  // Header 54, palette 1024 and pixels 4096 bytes give a file size of 5174; the pixels start at
  // 1078.
  Put32(b, 2, uint32_t(54 + pal.size() + px.size()));
  Put32(b, 10, uint32_t(54 + pal.size()));
  Put32(b, 14, 40);
  Put32(b, 18, w);
  Put32(b, 22, h);
  // Planes and bits per pixel are 16-bit fields; both values fit the low byte, and the high one
  // stays zero.
  b[26] = 1;
  b[28] = 8;
  Put32(b, 34, uint32_t(px.size()));
  Put32(b, 46, 256);
  return b + pal + px;
}

Bytes Model(const std::string& name) {
  Bytes b = "IDST";
  Append32(b, 10);
  Bytes n(64, '\0');
  // Cut at 63 characters, so the 64-byte field keeps a closing zero. The replaced and the new
  // length match, so the field does not change size.
  n.replace(0, std::min<size_t>(name.size(), 63), name.substr(0, 63));
  return b + n;
}

Bytes Pack(const std::vector<std::pair<std::string, Bytes>>& files) {
  // Twelve bytes are held for the header from the start, so data.size() is a file offset: the
  // first file gets 12.
  Bytes data(12, '\0'), dir;
  for (const auto& [name, bytes] : files) {
    Bytes entry(64, '\0');
    entry.replace(0, std::min<size_t>(name.size(), 55), name.substr(0, 55));
    // Taken before the file's bytes are appended, or the offset would point past them.
    Put32(entry, 56, uint32_t(data.size()));
    Put32(entry, 60, uint32_t(bytes.size()));
    dir += entry;
    data += bytes;
  }
  data.replace(0, 4, "PACK");
  // The directory follows the last file, so its offset is known only after the loop.
  Put32(data, 4, uint32_t(data.size()));
  Put32(data, 8, uint32_t(dir.size()));
  return data + dir;
}

bool Write(const fs::path& p, const Bytes& b) {
  fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary);
  f.write(b.data(), std::streamsize(b.size()));
  return bool(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kv_packgen GAME_DIR\n");
    return 2;
  }
  fs::path root(argv[1]), base = root / "tessaly";
  bool ok = true;
  // Using &= rather than && lets later files be written after one fails; the exit status then
  // becomes 1.
  ok &= Write(base / "maps/outpost.bsp", Map("outpost", "Outpost", true));
  ok &= Write(base / "maps/relay.bsp", Map("relay", "Relay Station", true));
  ok &= Write(base / "maps/t0a0.bsp", Map("t0a0", "Training", false));
  ok &= Write(base / "models/player/scout/scout.mdl", Model("scout"));
  ok &= Write(base / "models/player/scout/scout.bmp", Preview(60, 120, 200));
  ok &= Write(base / "models/player/warden/warden.mdl", Model("warden"));
  ok &= Write(base / "models/player/warden/warden.bmp", Preview(200, 80, 40));
  ok &= Write(base / "pak0.pak", Pack({{"maps/foundry.bsp", Map("foundry", "Foundry", true)},
                                       {"maps/crossing.bsp", Map("crossing", "Crossing", true)},
                                       {"models/player/ranger/ranger.mdl", Model("ranger")},
                                       {"models/player/ranger/ranger.bmp", Preview(90, 170, 70)}}));
  ok &= Write(root / "opl/maps/opl_station.bsp", Map("opl_station", "Legion Station", true));
  if (!ok) std::fprintf(stderr, "kv_packgen: could not write every file under %s\n", root.c_str());
  return ok ? 0 : 1;
}
