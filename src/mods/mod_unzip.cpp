/*
 * Unpacks a zip archive into a folder in slices, after holding its whole directory against a set
 * of limits. Opening replaces all earlier state and runs Check, which writes nothing; Step then
 * works through the accepted entries in archive order until its budget is spent. Failures end in
 * Stop, which closes the entry at hand and keeps the byte and file counts. Files already written
 * stay in the target folder.
 */
#include "mods/mod_unzip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "content/text_table.h"
#include "mods/mod_paths.h"

namespace kv {

namespace {

// The index finds the entry again, since the cleaned path may differ from the stored name. The
// size is the declared one, which the unpacked data must match exactly.
struct Entry {
  zip_uint64_t index;
  std::string path;  // cleaned, relative
  bool dir;
  zip_uint64_t size;
};

UnzipResult Fail(UnzipError e, std::string entry, std::string detail = {}) {
  UnzipResult r;
  r.error = e;
  r.entry = std::move(entry);
  r.detail = std::move(detail);
  return r;
}

// Unix archivers keep the file mode in the upper 16 bits of the attributes: 0xA1FF0000 gives
// 0xA1FF, a symbolic link, so the result is true.
bool IsLinkOrDevice(zip_t* za, zip_uint64_t i) {
  zip_uint8_t opsys = 0;
  zip_uint32_t attr = 0;
  if (zip_file_get_external_attributes(za, i, 0, &opsys, &attr) != 0) return false;
  if (opsys != ZIP_OPSYS_UNIX) return false;
  mode_t mode = static_cast<mode_t>(attr >> 16);
  if ((mode & S_IFMT) == 0) return false;  // no type recorded: a plain file or folder
  return !S_ISREG(mode) && !S_ISDIR(mode);
}

// Folders are made one component at a time inside `target`; an existing
// component must be a real folder (never a link).
bool MakeDirs(const std::string& target, const std::string& rel, std::string* why) {
  // For "maps/sub" this makes target/maps, then target/maps/sub. The target itself must already
  // exist.
  std::string path = target;
  size_t pos = 0;
  while (pos < rel.size()) {
    size_t end = rel.find('/', pos);
    if (end == std::string::npos) end = rel.size();
    path += "/" + rel.substr(pos, end - pos);
    pos = end + 1;
    if (::mkdir(path.c_str(), 0755) == 0) continue;
    struct stat st {};
    // lstat looks at the name itself, so a link to a folder is refused although stat would call it
    // a folder.
    if (errno != EEXIST || ::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      *why = errno == EEXIST ? std::string("a file stands where a folder belongs") : std::strerror(errno);
      return false;
    }
  }
  return true;
}

std::string Megabytes(uint64_t n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f MB", static_cast<double>(n) / 1048576.0);
  return buf;
}

}  // namespace

// zf and fd belong to entries[next] and stay open between steps while that file is partly written.
// total is the declared sum; result.bytes is what has been written.
struct ModUnzip::Impl {
  zip_t* za = nullptr;
  std::string target;
  std::vector<Entry> entries;
  size_t next = 0;
  zip_file_t* zf = nullptr;
  int fd = -1;
  uint64_t entry_written = 0;
  uint64_t total = 0;
  bool finished = false;
  UnzipResult result;
  std::vector<char> buf = std::vector<char>(64 * 1024);

  ~Impl() {
    // The open entry reads from the archive, so it is closed first.
    CloseEntry();
    if (za) zip_discard(za);
  }

  void CloseEntry() {
    if (zf) zip_fclose(zf);
    zf = nullptr;
    if (fd >= 0) ::close(fd);
    fd = -1;
  }

  // Returns false so that callers can stop and return in one statement. The new result starts with
  // zero counts, hence the running ones are copied over before it replaces the old.
  bool Stop(UnzipResult r) {
    CloseEntry();
    r.bytes = result.bytes;
    r.files = result.files;
    result = std::move(r);
    finished = true;
    return false;
  }

  bool Check(const UnzipLimits& limits, uint64_t archive_bytes) {
    zip_int64_t count = zip_get_num_entries(za, 0);
    if (count < 0) return Stop(Fail(UnzipError::kOpen, {}, zip_strerror(za)));
    if (count > limits.max_entries) return Stop(Fail(UnzipError::kTooLarge, {}));
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
      zip_stat_t st;
      zip_stat_init(&st);
      // The raw flag asks for the name as stored, without conversion to another character set.
      if (zip_stat_index(za, i, ZIP_FL_ENC_RAW, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
        return Stop(Fail(UnzipError::kOpen, {}, zip_strerror(za)));
      std::string name = st.name;
      if (name.find('\0') != std::string::npos) return Stop(Fail(UnzipError::kEscapes, name));
      const bool dir = !name.empty() && (name.back() == '/' || name.back() == '\\');
      std::string clean;
      if (!CleanRelativePath(name, &clean) || name[0] == '/' || name[0] == '\\')
        return Stop(Fail(UnzipError::kEscapes, name));
      // "a/./b" and "a//b" collapse in CleanRelativePath; a "." component is refused there too.
      if (IsLinkOrDevice(za, i)) return Stop(Fail(UnzipError::kLink, name));
      // Encryption and compression methods are tested here so that an entry that cannot be read is
      // refused before anything is written.
      if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
        return Stop(Fail(UnzipError::kUnreadable, name));
      if ((st.valid & ZIP_STAT_COMP_METHOD) && !zip_compression_method_supported(st.comp_method, 0))
        return Stop(Fail(UnzipError::kUnreadable, name));
      // A missing size counts as 0, so any data in such an entry later stops Step as more than
      // declared.
      const zip_uint64_t size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
      if (size > limits.max_entry_bytes) return Stop(Fail(UnzipError::kTooLarge, name));
      const zip_uint64_t packed = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
      // Dividing the size avoids an overflow that multiplying the packed size could cause. With a
      // max_ratio of 100, 1000 packed bytes may declare up to 100099, as the division rounds down.
      if (size > limits.ratio_floor_bytes && size / limits.max_ratio > packed)
        return Stop(Fail(UnzipError::kRatio, name));
      total += size;
      if (total > limits.max_total_bytes) return Stop(Fail(UnzipError::kTooLarge, name));
      entries.push_back({i, clean, dir, size});
    }
    // The same test against the size of the whole archive, for entries that each pass, or stay
    // under the floor, but add up to too much.
    if (total > limits.ratio_floor_bytes && total / limits.max_ratio > archive_bytes)
      return Stop(Fail(UnzipError::kRatio, {}));
    struct statvfs fsinfo {};
    if (::statvfs(target.c_str(), &fsinfo) == 0) {
      const uint64_t free_bytes = static_cast<uint64_t>(fsinfo.f_bavail) * fsinfo.f_frsize;
      // The second comparison catches a sum that wrapped around. When statvfs fails the test is
      // skipped, and a full disk shows up as a write error instead.
      if (total + limits.free_reserve_bytes > free_bytes || total + limits.free_reserve_bytes < total)
        return Stop(Fail(UnzipError::kNoSpace, {}, FormatText(2301, {Megabytes(total), Megabytes(free_bytes)})));
    }
    return true;
  }

  // Starts the next file entry; folders are made on the way.
  bool OpenEntry(const Entry& e) {
    // "maps/a.txt" needs the folder "maps", a file at the top needs none, and a folder entry is
    // made whole and leaves nothing open.
    std::string why;
    std::string parent = e.dir ? e.path : (e.path.rfind('/') == std::string::npos ? "" : e.path.substr(0, e.path.rfind('/')));
    if (!parent.empty() && !MakeDirs(target, parent, &why)) return Stop(Fail(UnzipError::kWrite, e.path, why));
    if (e.dir) return true;
    zf = zip_fopen_index(za, e.index, 0);
    if (!zf) return Stop(Fail(UnzipError::kUnreadable, e.path, zip_strerror(za)));
    const std::string out_path = target + "/" + e.path;
    // A second entry of the same name, or anything already there, is not overwritten.
    fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
      // Saved at once, because building the strings below may change errno.
      const int err = errno;
      why = err == EEXIST ? std::string("the archive holds this name twice") : std::strerror(err);
      return Stop(Fail(err == EEXIST ? UnzipError::kOpen : UnzipError::kWrite, e.path, why));
    }
    entry_written = 0;
    return true;
  }

  // Ends the open entry: its checksum and its size must match.
  bool EndEntry(const Entry& e) {
    // zf and fd are cleared as soon as they are closed, or CloseEntry, called by Stop, would close
    // them a second time.
    std::string why;
    bool bad = false;
    if (zip_fclose(zf) != 0) {
      bad = true;
      why = "checksum error";
    }
    zf = nullptr;
    // close can report a write error that was held back until now, so its result counts as well.
    const int rc = ::close(fd);
    fd = -1;
    if (rc != 0 && !bad) return Stop(Fail(UnzipError::kWrite, e.path, std::strerror(errno)));
    // Only too few bytes can show here; Step has already stopped on too many.
    if (!bad && entry_written != e.size) {
      bad = true;
      why = "fewer bytes than the archive declares";
    }
    if (bad) return Stop(Fail(UnzipError::kCrc, e.path, why));
    ++result.files;
    return true;
  }

  // True means there is more to do; false means finished or failed, and result() tells which. The
  // budget is tested before each read, so a step can overshoot: with 100000 and a large file, two
  // full reads of 65536 bytes pass before it returns. A budget of 0 never gets past the first
  // file.
  bool Step(uint64_t budget) {
    if (finished) return false;
    uint64_t spent = 0;
    while (next < entries.size()) {
      const Entry& e = entries[next];
      if (e.dir) {
        // Folders cost no budget, so a run of them is made in one call.
        if (!OpenEntry(e)) return false;
        ++next;
        continue;
      }
      if (!zf && !OpenEntry(e)) return false;
      for (;;) {
        // The file stays open, and the next call goes on reading where this one left off.
        if (spent >= budget) return true;
        zip_int64_t n = zip_fread(zf, buf.data(), buf.size());
        // The message is copied into the result before Stop closes zf, which owns it.
        if (n < 0) return Stop(Fail(UnzipError::kCrc, e.path, zip_file_strerror(zf)));
        if (n == 0) break;
        entry_written += static_cast<uint64_t>(n);
        // Stops the moment an entry holds more than it declared.
        if (entry_written > e.size) return Stop(Fail(UnzipError::kCrc, e.path, "more data than the archive declares"));
        // write may take fewer bytes than it was given, so the rest is offered again.
        for (zip_int64_t off = 0; off < n;) {
          ssize_t w = ::write(fd, buf.data() + off, static_cast<size_t>(n - off));
          if (w < 0) {
            if (errno == EINTR) continue;
            return Stop(Fail(UnzipError::kWrite, e.path, std::strerror(errno)));
          }
          off += w;
        }
        result.bytes += static_cast<uint64_t>(n);
        spent += static_cast<uint64_t>(n);
      }
      if (!EndEntry(e)) return false;
      ++next;
      spent += 4096;  // an entry costs something even when empty
    }
    finished = true;
    return false;
  }
};

ModUnzip::ModUnzip() : impl_(std::make_unique<Impl>()) {}
ModUnzip::~ModUnzip() = default;

bool ModUnzip::Open(const std::string& zip_path, const std::string& target, const UnzipLimits& limits) {
  impl_ = std::make_unique<Impl>();
  impl_->target = target;
  int err = 0;
  // ZIP_CHECKCONS makes libzip compare its records of the archive with each other and refuse one
  // that disagrees.
  impl_->za = zip_open(zip_path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
  if (!impl_->za) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, err);
    impl_->Stop(Fail(UnzipError::kOpen, {}, zip_error_strerror(&ze)));
    zip_error_fini(&ze);
    return false;
  }
  struct stat st {};
  // An unreadable size becomes 0, which can only make the ratio test in Check stricter.
  const uint64_t archive = ::stat(zip_path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
  return impl_->Check(limits, archive);
}

bool ModUnzip::OpenBuffer(const void* data, size_t size, const std::string& target, const UnzipLimits& limits) {
  impl_ = std::make_unique<Impl>();
  impl_->target = target;
  zip_error_t ze;
  zip_error_init(&ze);
  // The 0 leaves the buffer with the caller, and libzip does not copy it: the data must stay valid
  // until unpacking ends and this state is gone.
  zip_source_t* src = zip_source_buffer_create(data, size, 0, &ze);
  if (!src) {
    impl_->Stop(Fail(UnzipError::kOpen, {}, zip_error_strerror(&ze)));
    zip_error_fini(&ze);
    return false;
  }
  impl_->za = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &ze);
  if (!impl_->za) {
    impl_->Stop(Fail(UnzipError::kOpen, {}, zip_error_strerror(&ze)));
    // libzip takes over the source only when the open succeeds, so here it still has to be freed.
    zip_source_free(src);
    zip_error_fini(&ze);
    return false;
  }
  zip_error_fini(&ze);
  return impl_->Check(limits, size);
}

bool ModUnzip::Step(uint64_t budget) { return impl_->Step(budget); }

void ModUnzip::Cancel() {
  // A run that has already ended keeps its own result.
  if (!impl_->finished) impl_->Stop(Fail(UnzipError::kCancelled, {}));
}

bool ModUnzip::done() const { return impl_->finished; }
const UnzipResult& ModUnzip::result() const { return impl_->result; }
uint64_t ModUnzip::total_bytes() const { return impl_->total; }
uint64_t ModUnzip::written_bytes() const { return impl_->result.bytes; }

namespace {
UnzipResult RunToEnd(ModUnzip& u, bool opened) {
  // When opening failed the result already holds the error, and no step is taken.
  if (opened)
    while (u.Step(UINT64_MAX)) {
    }
  return u.result();
}
}  // namespace

UnzipResult UnzipMod(const std::string& zip_path, const std::string& target, const UnzipLimits& limits) {
  ModUnzip u;
  return RunToEnd(u, u.Open(zip_path, target, limits));
}

UnzipResult UnzipModBuffer(const void* data, size_t size, const std::string& target, const UnzipLimits& limits) {
  ModUnzip u;
  return RunToEnd(u, u.OpenBuffer(data, size, target, limits));
}

std::string UnzipErrorText(const UnzipResult& r) {
  switch (r.error) {
    case UnzipError::kNone: return {};
    case UnzipError::kOpen: return FormatText(1313, {r.detail.empty() ? r.entry : r.detail});
    case UnzipError::kEscapes: return FormatText(1310, {r.entry});
    case UnzipError::kLink: return FormatText(1311, {r.entry});
    // An empty entry name means the archive as a whole broke the limit, here its number of
    // entries.
    case UnzipError::kTooLarge: return FormatText(1312, {r.entry.empty() ? std::string("*") : r.entry});
    case UnzipError::kUnreadable: return FormatText(1315, {r.entry});
    case UnzipError::kCrc: return FormatText(1314, {r.entry});
    case UnzipError::kWrite: return FormatText(1316, {r.entry, r.detail});
    case UnzipError::kRatio: return r.entry.empty() ? TextByNumber(2302) : FormatText(2303, {r.entry});
    // Check has already put the finished sentence, with both sizes, into detail.
    case UnzipError::kNoSpace: return r.detail;
    case UnzipError::kCancelled: return TextByNumber(2304);
  }
  return {};
}

}  // namespace kv
