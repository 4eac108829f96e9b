/*
 * Opens a zip archive from a path or from memory and hands it to one shared routine that works in
 * two passes. The first reads only the entries' metadata and builds a list of cleaned paths and
 * declared sizes; the second creates folders and files from that list and holds the data to those
 * sizes. Failures travel back as values in UnzipResult, and UnzipErrorText turns them into a
 * sentence for the player.
 */
#include "mods/mod_unzip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "content/text_table.h"
#include "mods/mod_paths.h"

namespace kv {

namespace {

struct Entry {
  zip_uint64_t index;
  std::string path;  // cleaned, relative
  bool dir;
  zip_uint64_t size;
};

// The texts are taken by value, so libzip's message is copied before the caller releases the
// archive or error object that owns it.
UnzipResult Fail(UnzipError e, std::string entry, std::string detail = {}) {
  UnzipResult r;
  r.error = e;
  r.entry = std::move(entry);
  r.detail = std::move(detail);
  return r;
}

// For an entry made on Unix, the upper 16 bits of the external attributes hold the file mode. Mode
// 0120777 has the link type and is reported; 0100644 is a regular file and is not.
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
  // "maps/sub" makes target/maps and then target/maps/sub. `target` itself must exist already, as
  // mkdir creates only the last component.
  std::string path = target;
  size_t pos = 0;
  while (pos < rel.size()) {
    size_t end = rel.find('/', pos);
    if (end == std::string::npos) end = rel.size();
    path += "/" + rel.substr(pos, end - pos);
    pos = end + 1;
    if (::mkdir(path.c_str(), 0755) == 0) continue;
    struct stat st {};
    // mkdir is tried first and only its failure is examined, so nothing can slip in between a test
    // and the creation. lstat describes a link itself, where stat would follow it to the folder
    // behind.
    if (errno != EEXIST || ::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      *why = errno == EEXIST ? std::string("a file stands where a folder belongs") : std::strerror(errno);
      return false;
    }
  }
  return true;
}

UnzipResult Unpack(zip_t* za, const std::string& target, const UnzipLimits& limits) {
  zip_int64_t count = zip_get_num_entries(za, 0);
  if (count < 0) return Fail(UnzipError::kOpen, {}, zip_strerror(za));
  if (count > limits.max_entries) return Fail(UnzipError::kTooLarge, {});
  std::vector<Entry> entries;
  uint64_t total = 0;
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    // The raw flag returns the name's bytes as stored, without libzip converting their encoding.
    if (zip_stat_index(za, i, ZIP_FL_ENC_RAW, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
      return Fail(UnzipError::kOpen, {}, zip_strerror(za));
    std::string name = st.name;
    if (name.find('\0') != std::string::npos) return Fail(UnzipError::kEscapes, name);
    // The trailing slash that marks a folder is read from the raw name, so the answer does not
    // depend on what cleaning does to it.
    const bool dir = !name.empty() && (name.back() == '/' || name.back() == '\\');
    std::string clean;
    if (!CleanRelativePath(name, &clean) || name[0] == '/' || name[0] == '\\')
      return Fail(UnzipError::kEscapes, name);
    // "a/./b" and "a//b" collapse in CleanRelativePath; a "." component is refused there too.
    if (IsLinkOrDevice(za, i)) return Fail(UnzipError::kLink, name);
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
      return Fail(UnzipError::kUnreadable, name);
    if ((st.valid & ZIP_STAT_COMP_METHOD) && !zip_compression_method_supported(st.comp_method, 0))
      return Fail(UnzipError::kUnreadable, name);
    // An entry that declares no size counts as 0, so the second pass refuses it as soon as one
    // byte comes out.
    const zip_uint64_t size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    // Testing the single size first keeps the sum from wrapping: under the default limits, total
    // is at most 4 GiB before the addition and 5 GiB after it.
    if (size > limits.max_entry_bytes) return Fail(UnzipError::kTooLarge, name);
    total += size;
    if (total > limits.max_total_bytes) return Fail(UnzipError::kTooLarge, name);
    entries.push_back({i, clean, dir, size});
  }

  UnzipResult result;
  std::vector<char> buf(64 * 1024);
  for (const Entry& e : entries) {
    std::string why;
    // An archive need not list its folders, so a file's parent comes from its own path:
    // "a/b/c.txt" needs "a/b", while "c.txt" needs nothing.
    std::string parent = e.dir ? e.path : (e.path.rfind('/') == std::string::npos ? "" : e.path.substr(0, e.path.rfind('/')));
    if (!parent.empty() && !MakeDirs(target, parent, &why)) return Fail(UnzipError::kWrite, e.path, why);
    if (e.dir) continue;
    zip_file_t* zf = zip_fopen_index(za, e.index, 0);
    if (!zf) return Fail(UnzipError::kUnreadable, e.path, zip_strerror(za));
    const std::string out_path = target + "/" + e.path;
    // A second entry of the same name, or anything already there, is not overwritten.
    int fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
      why = errno == EEXIST ? std::string("the archive holds this name twice") : std::strerror(errno);
      zip_fclose(zf);
      return Fail(errno == EEXIST ? UnzipError::kOpen : UnzipError::kWrite, e.path, why);
    }
    uint64_t written = 0;
    bool bad = false, write_failed = false;
    for (;;) {
      zip_int64_t n = zip_fread(zf, buf.data(), buf.size());
      if (n < 0) {
        bad = true;
        why = zip_file_strerror(zf);
        break;
      }
      if (n == 0) break;
      written += static_cast<uint64_t>(n);
      // Tested before the write, so a file never grows past its declared size and the limits
      // checked in the first pass hold for the real data too.
      if (written > e.size) {
        bad = true;
        why = "more data than the archive declares";
        break;
      }
      // write may take fewer bytes than asked, so the loop goes on from `off`; an interrupted call
      // is repeated with `off` unchanged.
      for (zip_int64_t off = 0; off < n;) {
        ssize_t w = ::write(fd, buf.data() + off, static_cast<size_t>(n - off));
        if (w < 0) {
          if (errno == EINTR) continue;
          write_failed = true;
          why = std::strerror(errno);
          break;
        }
        off += w;
      }
      if (write_failed) break;
    }
    // The entry is closed whatever happened, but its error counts only when nothing failed
    // earlier, so the first cause is the one reported.
    if (zip_fclose(zf) != 0 && !bad && !write_failed) {
      bad = true;
      why = "checksum error";
    }
    // close can be the first call to report a delayed write error, so its result decides too.
    if (::close(fd) != 0 && !write_failed && !bad) {
      write_failed = true;
      why = std::strerror(errno);
    }
    // `written` counts bytes unpacked, not bytes on disk, so a failed write has to be reported
    // before the sizes are compared.
    if (write_failed) return Fail(UnzipError::kWrite, e.path, why);
    if (!bad && written != e.size) {
      bad = true;
      why = "fewer bytes than the archive declares";
    }
    if (bad) return Fail(UnzipError::kCrc, e.path, why);
    // The counters reach the caller only after a complete run. A failure returns a fresh result
    // with both at 0, while files unpacked before it stay in `target`.
    result.bytes += written;
    ++result.files;
  }
  return result;
}

}  // namespace

UnzipResult UnzipMod(const std::string& zip_path, const std::string& target, const UnzipLimits& limits) {
  int err = 0;
  zip_t* za = zip_open(zip_path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
  if (!za) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, err);
    UnzipResult r = Fail(UnzipError::kOpen, {}, zip_error_strerror(&ze));
    zip_error_fini(&ze);
    return r;
  }
  UnzipResult r = Unpack(za, target, limits);
  zip_discard(za);
  return r;
}

UnzipResult UnzipModBuffer(const void* data, size_t size, const std::string& target, const UnzipLimits& limits) {
  zip_error_t ze;
  zip_error_init(&ze);
  // The 0 tells libzip not to free `data`: the caller keeps ownership and must keep the buffer
  // alive until this call returns.
  zip_source_t* src = zip_source_buffer_create(data, size, 0, &ze);
  if (!src) {
    UnzipResult r = Fail(UnzipError::kOpen, {}, zip_error_strerror(&ze));
    zip_error_fini(&ze);
    return r;
  }
  zip_t* za = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &ze);
  if (!za) {
    UnzipResult r = Fail(UnzipError::kOpen, {}, zip_error_strerror(&ze));
    // A successful open hands `src` to the archive, which releases it on discard; after a failed
    // one it still has to be freed here.
    zip_source_free(src);
    zip_error_fini(&ze);
    return r;
  }
  zip_error_fini(&ze);
  UnzipResult r = Unpack(za, target, limits);
  zip_discard(za);
  return r;
}

std::string UnzipErrorText(const UnzipResult& r) {
  switch (r.error) {
    case UnzipError::kNone: return {};
    case UnzipError::kOpen: return FormatText(1313, {r.detail.empty() ? r.entry : r.detail});
    case UnzipError::kEscapes: return FormatText(1310, {r.entry});
    case UnzipError::kLink: return FormatText(1311, {r.entry});
    // Too many entries is found before any name is read, so "*" takes the place of the entry's
    // name.
    case UnzipError::kTooLarge: return FormatText(1312, {r.entry.empty() ? std::string("*") : r.entry});
    case UnzipError::kUnreadable: return FormatText(1315, {r.entry});
    case UnzipError::kCrc: return FormatText(1314, {r.entry});
    case UnzipError::kWrite: return FormatText(1316, {r.entry, r.detail});
  }
  return {};
}

}  // namespace kv
