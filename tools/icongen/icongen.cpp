// kv_icongen OUTDIR: the application icon as PNG files in the icon theme
// layout, OUTDIR/<N>x<N>/apps/org.korvane.Korvane.png for the usual sizes.
// Drawn from shapes (a beacon ring and a "K" on a dark rounded tile), so the
// repository holds no binary art.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr const char* kIconName = "org.korvane.Korvane";
constexpr int kSizes[] = {16, 24, 32, 48, 64, 128, 256};

// CRC-32 bit by bit, low bit first. The result lacks the final inversion, which Chunk applies.
uint32_t Crc(const uint8_t* p, size_t n, uint32_t crc = 0xFFFFFFFFu) {
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so it masks the
    // polynomial without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc;
}

// Highest byte first, as PNG fields and the zlib checksum need: 256 becomes 00 00 01 00.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

// The length counts the data alone, while the CRC covers the type and the data. `type` must have
// four characters.
void Chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
  Put32(png, uint32_t(data.size()));
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  png.insert(png.end(), body.begin(), body.end());
  Put32(png, Crc(body.data(), body.size()) ^ 0xFFFFFFFFu);
}

// RGBA rows in a zlib stream of stored (uncompressed) blocks: small icons,
// no compression library needed.
std::vector<uint8_t> EncodePng(int size, const std::vector<uint8_t>& rgba) {
  std::vector<uint8_t> raw;
  for (int y = 0; y < size; ++y) {
    // Each row starts with its filter type; 0 means the bytes are stored unfiltered.
    raw.push_back(0);
    raw.insert(raw.end(), rgba.begin() + y * size * 4, rgba.begin() + (y + 1) * size * 4);
  }
  // The zlib header: deflate with a 32 KB window. The second byte makes the pair a multiple of 31,
  // as the format demands (0x7801 = 31 * 991).
  std::vector<uint8_t> z{0x78, 0x01};
  uint32_t a = 1, b = 0;
  // Adler-32 of the uncompressed bytes, row filter bytes included; it closes the stream below.
  for (uint8_t c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  // A stored block has a 16-bit length, so it holds at most 65535 bytes. The 256-pixel icon has
  // 256 * 1025 = 262400 bytes and takes five blocks, the last with 260; only that one carries the
  // final flag.
  for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
    const size_t n = std::min<size_t>(65535, raw.size() - at);
    z.push_back(at + n >= raw.size() ? 1 : 0);
    // Deflate wants the length low byte first, then its complement, unlike the big-endian fields
    // around it.
    z.push_back(uint8_t(n));
    z.push_back(uint8_t(n >> 8));
    z.push_back(uint8_t(~n));
    z.push_back(uint8_t(~n >> 8));
    z.insert(z.end(), raw.begin() + long(at), raw.begin() + long(at + n));
    if (n == 0) break;
  }
  Put32(z, (b << 16) | a);
  std::vector<uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> head;
  Put32(head, uint32_t(size));
  Put32(head, uint32_t(size));
  head.insert(head.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA
  Chunk(png, "IHDR", head);
  Chunk(png, "IDAT", z);
  Chunk(png, "IEND", {});
  return png;
}

struct Rgba {
  double r, g, b, a;
};

// Colours are not premultiplied, so the mix is weighted by alpha and divided by the result's
// alpha; the early return avoids 0/0.
Rgba Over(Rgba top, Rgba under) {
  const double a = top.a + under.a * (1 - top.a);
  if (a <= 0) return {0, 0, 0, 0};
  auto mix = [&](double t, double u) { return (t * top.a + u * under.a * (1 - top.a)) / a; };
  return {mix(top.r, under.r), mix(top.g, under.g), mix(top.b, under.b), a};
}

// Clamping t measures points beyond an end to that end, which gives the strokes round caps. The
// two ends must differ, or the division is 0/0.
double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  const double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// The picture at a point of the unit square (0..1 both ways).
Rgba Sample(double x, double y) {
  Rgba c{0, 0, 0, 0};
  // Tile: a rounded square with a blue-grey gradient from the top.
  const double m = 0.04, r = 0.18;
  // How far the point lies outside an inner square of half side 0.28; up to 0.18 beyond it is
  // still tile, which rounds the corners. At (0.5, 0.03) qy is 0.19, so the point is outside.
  const double qx = std::max(std::abs(x - 0.5) - (0.5 - m - r), 0.0);
  const double qy = std::max(std::abs(y - 0.5) - (0.5 - m - r), 0.0);
  if (std::hypot(qx, qy) <= r) {
    const double t = y;
    c = {0.16 - 0.08 * t, 0.22 - 0.10 * t, 0.30 - 0.12 * t, 1};
  } else {
    return c;
  }
  // Beacon ring in the game's orange.
  const double d = std::hypot(x - 0.5, y - 0.5);
  if (std::abs(d - 0.34) < 0.035) c = Over({0.95, 0.55, 0.12, 1}, c);
  // The letter: a stem and two arms.
  const double w = 0.065;
  const bool stem = SegmentDistance(x, y, 0.39, 0.28, 0.39, 0.72) < w;
  const bool upper = SegmentDistance(x, y, 0.42, 0.52, 0.63, 0.28) < w;
  const bool lower = SegmentDistance(x, y, 0.47, 0.47, 0.64, 0.72) < w;
  // Drawn after the ring, so the letter covers it where the arms reach it.
  if (stem || upper || lower) c = Over({0.93, 0.94, 0.96, 1}, c);
  return c;
}

std::vector<uint8_t> Draw(int size) {
  constexpr int kSub = 4;  // samples per pixel each way
  std::vector<uint8_t> px(size_t(size) * size * 4);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // Sums are weighted by alpha so that clear samples do not darken the edge. With 8 of 16
      // samples on the tile, the pixel keeps the tile's colour and gets alpha 128.
      double r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < kSub; ++sy)
        for (int sx = 0; sx < kSub; ++sx) {
          Rgba s = Sample((x + (sx + 0.5) / kSub) / size, (y + (sy + 0.5) / kSub) / size);
          r += s.r * s.a;
          g += s.g * s.a;
          b += s.b * s.a;
          a += s.a;
        }
      uint8_t* p = &px[(size_t(y) * size + x) * 4];
      const double n = kSub * kSub;
      p[0] = uint8_t(std::lround(a > 0 ? 255 * r / a : 0));
      p[1] = uint8_t(std::lround(a > 0 ? 255 * g / a : 0));
      p[2] = uint8_t(std::lround(a > 0 ? 255 * b / a : 0));
      p[3] = uint8_t(std::lround(255 * a / n));
    }
  return px;
}

// Creates each parent in turn. The search starts at 1 to skip a leading slash, and an existing
// directory is no error.
bool MakeDirs(const std::string& path) {
  for (size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1))
    if (::mkdir(path.substr(0, pos).c_str(), 0755) != 0 && errno != EEXIST) return false;
  return ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kv_icongen OUTDIR\n");
    return 2;
  }
  for (int size : kSizes) {
    const std::string dir = std::string(argv[1]) + "/" + std::to_string(size) + "x" + std::to_string(size) + "/apps";
    const std::string path = dir + "/" + kIconName + ".png";
    const std::vector<uint8_t> png = EncodePng(size, Draw(size));
    std::FILE* f = MakeDirs(dir) ? std::fopen(path.c_str(), "wb") : nullptr;
    // fclose runs only after a full write, and its result counts because buffered bytes may fail
    // to reach the disk only then.
    if (!f || std::fwrite(png.data(), 1, png.size(), f) != png.size() || std::fclose(f) != 0) {
      std::fprintf(stderr, "kv_icongen: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
