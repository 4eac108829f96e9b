/*
 * Fetches a mod over FTP or HTTP into a staging folder, unpacks a zip if one arrives, and moves
 * the result into place by renames. Begin checks the folder name and address and starts one curl
 * request; each Tick then does one slice of unzipping, one wait, or one step of the running
 * request. A finished request goes to OnListed, OnProbed or OnFile, which start the next request
 * or end the download. Failures go through Fail, which stops the request and deletes staging.
 * Begin must come before the first Tick.
 */
#include "mods/mod_download.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "content/text_table.h"
#include "mods/mod_paths.h"
#include "mods/mod_unzip.h"
#include "platform/clock.h"
#include "platform/text_util.h"

namespace kv {

namespace fs = std::filesystem;

namespace {

// This bounds one listing, not their sum, because list_text is emptied before each listing
// request.
constexpr size_t kListingMax = 4u << 20;
constexpr double kProgressEvery = 0.1;
// Bytes unpacked per tick: some 10 ms of writing on a plain disk.
constexpr uint64_t kUnzipSlice = 2u << 20;
constexpr const char* kAgent = "Korvane";
// Anonymous FTP asks for an e-mail address as the password by custom.
constexpr const char* kAnonymousPassword = "korvane@";

// Global curl setup must be finished before the first handle is made, and call_once keeps two
// threads from running it at the same time.
void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The colon admits a port, as in host:2121, and the brackets a literal IPv6 address. Characters
// such as '@', '%' and blanks are refused, which is why FtpUrl can insert the host without
// escaping it.
bool IsHostChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
         c == ':' || c == '[' || c == ']';
}

// The buffer belongs to curl and must go back through curl_free, which accepts null. A failed
// escape yields an empty string.
std::string Escape(const std::string& s) {
  char* e = curl_easy_escape(nullptr, s.c_str(), static_cast<int>(s.size()));
  std::string out = e ? e : "";
  curl_free(e);
  return out;
}

// Each component is escaped by itself, because escaping the whole path would turn its slashes into
// %2F. For example, "my maps/a#1" becomes "my%20maps/a%231".
std::string EscapePath(const std::string& rel) {
  std::string out;
  size_t pos = 0;
  while (pos < rel.size()) {
    size_t end = rel.find('/', pos);
    if (end == std::string::npos) end = rel.size();
    if (!out.empty()) out += '/';
    out += Escape(rel.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}

// An empty side adds no slash, so with an empty ftp_dir the file "maps/a" stays "maps/a" and does
// not become "/maps/a".
std::string JoinRel(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return a + "/" + b;
}

std::string LastComponent(const std::string& rel) {
  size_t slash = rel.rfind('/');
  return slash == std::string::npos ? rel : rel.substr(slash + 1);
}

// The length test comes first, since the unsigned subtraction would wrap for a text shorter than
// the tail.
bool EndsWithNoCase(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && EqualNoCase(s.substr(s.size() - tail.size()), tail);
}

std::string Count(uint64_t n) { return std::to_string(n); }

}  // namespace

// Call this before a download starts in this process: a folder that names our own pid counts as
// left over and is deleted. Signal 0 sends nothing and merely tests whether the process exists;
// EPERM means it exists but belongs to another user.
int RemoveStaleModStaging(const std::string& base_dir) {
  int removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(base_dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code ec2;
    // The link test is needed because is_directory follows links; a link with a matching name is
    // left alone.
    if (name.rfind(".kvdl-", 0) != 0 || it->is_symlink(ec2) || !it->is_directory(ec2)) continue;
    char text[32] = {};
    const int in = ::open((it->path().string() + "/owner").c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    // Stays 0 when the owner file is missing, empty or not a number, and the folder is then
    // removed as abandoned.
    long pid = 0;
    if (in >= 0) {
      if (::read(in, text, sizeof text - 1) > 0) pid = std::strtol(text, nullptr, 10);
      ::close(in);
    }
    // A download still running in another process keeps its folder.
    if (pid > 0 && pid != ::getpid() && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM)) continue;
    fs::remove_all(it->path(), ec2);
    if (!ec2) ++removed;
  }
  return removed;
}

// An address without "//" is read as a bare FTP host and path, so "host/mods/x" gives kFtp. With
// "//" the scheme decides, and an unknown one gives kNone, which Begin reports as a bad address.
ModTransfer ChooseModTransfer(std::string_view url) {
  if (url.find("//") == std::string_view::npos) return ModTransfer::kFtp;
  if (StartsWithNoCase(url, "ftp://")) return ModTransfer::kFtp;
  if (StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://")) return ModTransfer::kHttp;
  return ModTransfer::kNone;
}

bool SplitFtpAddress(std::string_view url, std::string* host, std::string* dir) {
  if (StartsWithNoCase(url, "ftp://")) url.remove_prefix(6);
  else if (url.find("//") != std::string_view::npos) return false;
  // Backslashes end the host too. Without a separator, cut is npos, the whole text is the host and
  // the directory is empty.
  size_t cut = url.find_first_of("/\\");
  std::string_view h = url.substr(0, cut);
  if (h.empty() || h.size() > 255 || !std::all_of(h.begin(), h.end(), IsHostChar)) return false;
  std::string rest = cut == std::string_view::npos ? std::string() : std::string(url.substr(cut + 1));
  std::string clean;
  // True for an empty rest as well. Such an address means the server's root, so clean stays empty
  // and CleanRelativePath is not asked.
  bool only_separators = rest.find_first_not_of("/\\") == std::string::npos;
  if (!only_separators && !CleanRelativePath(rest, &clean)) return false;
  *host = std::string(h);
  *dir = clean;
  return true;
}

// Reads two listing styles, the Unix "ls -l" form and the DOS form. Lines that fit neither, such
// as a "total 12" heading, are skipped without an error, so text in another format gives an empty
// list.
std::vector<FtpListEntry> ParseFtpListing(std::string_view text) {
  std::vector<FtpListEntry> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string_view::npos) eol = text.size();
    std::string_view line = text.substr(pos, eol - pos);
    pos = eol + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Word starts, so the name (which may hold blanks) is the rest of the line.
    std::vector<size_t> starts;
    // Stops at nine words, the ninth being where a Unix name begins. In "-rw-r--r-- 1 ftp ftp 1234
    // Jan 1 12:00 my file" starts[4] is the size and starts[8] is "my file", blank included.
    for (size_t i = 0; i < line.size() && starts.size() < 9; ++i)
      if (line[i] != ' ' && line[i] != '\t' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) starts.push_back(i);
    auto word = [&](size_t k) {
      size_t b = starts[k], e = line.find_first_of(" \t", b);
      return line.substr(b, e == std::string_view::npos ? std::string_view::npos : e - b);
    };
    FtpListEntry e;
    const char t = line.empty() ? 0 : line[0];
    // An empty line gives t the value 0, which strchr finds at the string's terminator; the count
    // of nine words then rejects it. That count also guarantees that word(4) and starts[8] exist.
    if (std::strchr("-dlcbps", t) && starts.size() == 9 && starts[0] == 0 && word(0).size() >= 10) {
      e.dir = t == 'd';
      // Links, devices and the like are marked and kept in the list, so that OnListed can refuse
      // them by name.
      e.other = t != 'd' && t != '-';
      std::string size(word(4));
      e.size = std::strtoll(size.c_str(), nullptr, 10);
      e.name = std::string(line.substr(starts[8]));
    } else if (starts.size() >= 4 && starts[0] == 0 && line.size() >= 8 && std::isdigit(static_cast<unsigned char>(t)) &&
               (line[2] == '-' || line[2] == '/')) {
      // DOS form: date, time, then "<DIR>" or the size, then the name. In "01-02-24 10:00AM 1234 a
      // b" word(2) is the size and the name is "a b".
      std::string_view kind = word(2);
      e.dir = kind == "<DIR>";
      std::string size(kind);
      e.size = e.dir ? 0 : std::strtoll(size.c_str(), nullptr, 10);
      e.name = std::string(line.substr(starts[3]));
    } else {
      continue;
    }
    // OnListed casts the size to an unsigned type, where a negative number would become a huge
    // one.
    if (e.size < 0) e.size = 0;
    // OnListed reads name[0] without a test and relies on names not being empty.
    if (!e.name.empty()) out.push_back(std::move(e));
  }
  return out;
}

std::string HttpFileName(std::string_view url) {
  size_t scheme = url.find("//");
  if (scheme == std::string_view::npos) return {};
  std::string_view rest = url.substr(scheme + 2);
  size_t path = rest.find('/');
  if (path == std::string_view::npos) return {};
  rest = rest.substr(path);
  // The query goes before the last slash is looked for, since a query may hold slashes of its own.
  rest = rest.substr(0, rest.find_first_of("?#"));
  std::string_view last = rest.substr(rest.rfind('/') + 1);
  int n = 0;
  // Decoding comes before the check, so an escaped slash is judged as a slash. The length n is
  // used because decoded text may hold a zero byte.
  char* decoded = curl_easy_unescape(nullptr, std::string(last).c_str(), static_cast<int>(last.size()), &n);
  std::string name = decoded ? std::string(decoded, static_cast<size_t>(n)) : std::string();
  curl_free(decoded);
  return IsPlainComponent(name) ? name : std::string();
}

// ---------------------------------------------------------------------------

struct ModDownload::Impl {
  // The request in progress. OnWrite uses it to choose between list_text and the open file, and
  // Tick to pick the handler of the result.
  enum class Job { kNone, kFtpList, kFtpFile, kHttpProbe, kHttpFile };
  struct FileEntry {
    std::string rel;  // below the remote directory; also the path inside the mod
    uint64_t size = 0;
  };
  struct PendingDir {
    std::string rel;
    int depth = 0;
  };

  ModDownload* self;
  ModRecord* mod;
  std::string base_dir;
  ModDownloadHooks hooks;
  ModDownloadLimits limits;
  std::string game, url, gamedir;

  // One easy handle serves the requests one after another. StartJob creates both handles at first
  // use, so they may still be null when the destructor runs.
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  char errbuf[CURL_ERROR_SIZE] = {};
  Job job = Job::kNone;
  bool job_active = false;

  std::string ftp_host, ftp_dir;
  // A stack of folders still to be listed; the one being listed is held in listing.
  std::vector<PendingDir> dirs;
  PendingDir listing;
  std::string list_text;
  std::vector<FileEntry> files;
  // Moves on after a file is complete, so it names the file in transfer while a file job runs.
  size_t next_file = 0;
  std::string http_name;
  // False when the HTTP probe gave no length. file_expected is then an upper bound and not the
  // exact size.
  bool size_known = true;

  // All three lie in the staging folder or are it: tree collects what becomes the mod folder, and
  // download takes the single HTTP file. An empty staging means there is nothing to delete.
  std::string staging, tree, download;
  int fd = -1;
  // These count the current file, while received_ and expected_ in the owner count the whole
  // download.
  uint64_t file_bytes = 0, file_expected = 0;
  bool write_failed = false, too_much = false;
  std::string current_remote, current_local;
  double last_progress = -1;

  // While after_linger is set, Tick does nothing but wait for this moment and then calls it.
  double linger_until = 0;
  std::function<void()> after_linger;
  std::unique_ptr<ModUnzip> unzip;

  // Works on its own copy of the record, which the destructor frees, so the caller's record need
  // not outlive the download.
  Impl(ModDownload* s, const ModRecord* m, std::string base, ModDownloadHooks h, ModDownloadLimits l)
      : self(s), mod(CopyModRecord(m)), base_dir(std::move(base)), hooks(std::move(h)), limits(l) {
    game = ModValue(mod, "game");
    url = ModValue(mod, "url_dl");
    gamedir = ModValue(mod, "gamedir");
  }

  // The easy handle leaves the multi handle before either is cleaned up, which is the order
  // libcurl asks for. Destroying a download midway also deletes its staging folder.
  ~Impl() {
    StopJob();
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
    RemoveStaging();
    FreeModRecord(mod);
  }

  void Status(const std::string& text) {
    self->status_ = text;
    if (hooks.status) hooks.status(text);
  }

  void Message(const std::string& text) {
    if (hooks.message) hooks.message(text);
  }

  // The file and the unzipper are closed before the folder is deleted. Clearing staging makes a
  // second call harmless, as when the destructor follows Fail. After an update this also deletes
  // the replaced folder, which Commit moved to staging/old.
  void RemoveStaging() {
    CloseFile();
    unzip.reset();
    self->unpacking_ = false;
    if (staging.empty()) return;
    std::error_code ec;
    fs::remove_all(staging, ec);
    staging.clear();
  }

  void CloseFile() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }

  void StopJob() {
    if (job_active) curl_multi_remove_handle(multi, easy);
    job_active = false;
    job = Job::kNone;
  }

  enum class Show { kNone, kMessage, kStatus };
  // Failure and text are set at once, but with a linger the outcome stays kRunning until Tick runs
  // end, so the status can be read. A cancelled or declined download ends as kCancelled, the other
  // failures as kFailed.
  void Fail(Failure f, const std::string& text, Show show, double linger = 0) {
    StopJob();
    RemoveStaging();
    self->failure_ = f;
    self->failure_text_ = text;
    if (show == Show::kMessage) Message(text);
    if (show == Show::kStatus) Status(text);
    auto end = [this, f] {
      self->outcome_ = f == Failure::kCancelled || f == Failure::kDeclined ? Outcome::kCancelled : Outcome::kFailed;
    };
    if (linger > 0 && self->lingering_) {
      linger_until = MonotonicSeconds() + linger;
      after_linger = end;
    } else {
      end();
    }
  }

  // Curl does not fill errbuf for every error, hence the general text.
  void FailInternet() {
    std::string what = errbuf[0] ? std::string(errbuf) : std::string("the connection failed");
    Fail(Failure::kInternet, FormatText(1309, {url, what}), Show::kMessage);
  }

  // Without lingering, the next step runs inside this call and not in a later Tick.
  void Linger(double seconds, std::function<void()> then) {
    if (!self->lingering_) {
      then();
      return;
    }
    linger_until = MonotonicSeconds() + seconds;
    after_linger = std::move(then);
  }

  // --- requests ------------------------------------------------------------

  static size_t OnWrite(char* data, size_t size, size_t n, void* user) {
    auto* impl = static_cast<Impl*>(user);
    const size_t bytes = size * n;
    if (impl->job == Job::kFtpList) {
      // Returning CURL_WRITEFUNC_ERROR ends the transfer with a write error whatever the cause;
      // too_much tells OnListed what happened.
      if (impl->list_text.size() + bytes > kListingMax) {
        impl->too_much = true;
        return CURL_WRITEFUNC_ERROR;
      }
      impl->list_text.append(data, bytes);
      return bytes;
    }
    if (impl->fd < 0) return CURL_WRITEFUNC_ERROR;
    // Tested before writing, so the file on disk cannot outgrow its expected size. With 100 bytes
    // expected and 60 stored, a block of 50 is refused whole.
    if (impl->file_bytes + bytes > impl->file_expected) {
      impl->too_much = true;
      return CURL_WRITEFUNC_ERROR;
    }
    // write may take part of the block, so the loop carries on from the offset; an interrupted
    // call is tried again.
    for (size_t off = 0; off < bytes;) {
      ssize_t w = ::write(impl->fd, data + off, bytes - off);
      if (w < 0) {
        if (errno == EINTR) continue;
        impl->write_failed = true;
        return CURL_WRITEFUNC_ERROR;
      }
      off += static_cast<size_t>(w);
    }
    impl->file_bytes += bytes;
    impl->self->received_ += bytes;
    return bytes;
  }

  bool StartJob(Job j, const std::string& address) {
    if (!easy) easy = curl_easy_init();
    if (!multi) multi = curl_multi_init();
    if (!easy || !multi) {
      std::snprintf(errbuf, sizeof errbuf, "the transfer layer could not start");
      FailInternet();
      return false;
    }
    // Reset drops the options of the previous request, such as NOBODY from the probe, but keeps
    // open connections for reuse. It also drops the error buffer and callbacks, so they are set
    // again each time.
    curl_easy_reset(easy);
    // Must be emptied for each request, or FailInternet could show the text of an earlier one.
    errbuf[0] = 0;
    too_much = write_failed = false;
    curl_easy_setopt(easy, CURLOPT_URL, address.c_str());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, kAgent);
    // Keeps libcurl from using signals for its timeouts, which could disturb other threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https,ftp");
    // A redirect may move between http and https but cannot lead to FTP or a local file.
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 20L);
    // Less than one byte a second for 60 seconds ends the transfer. There is no limit on the total
    // time, so a slow but steady download can finish.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::OnWrite);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    if (j == Job::kFtpList || j == Job::kFtpFile) {
      curl_easy_setopt(easy, CURLOPT_USERNAME, "anonymous");
      curl_easy_setopt(easy, CURLOPT_PASSWORD, kAnonymousPassword);
      curl_easy_setopt(easy, CURLOPT_FTPPORT, "-");  // active mode
      curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, 30L);
    } else {
      // Turns HTTP answers of 400 and above into CURLE_HTTP_RETURNED_ERROR, which OnProbed and
      // OnFile test for; otherwise an error page would be stored as the mod.
      curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
      // Sends HEAD, so no body reaches OnWrite, which has no open file at that point.
      if (j == Job::kHttpProbe) curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
      // Acts on the length the server announces; a body without one is bounded by file_expected in
      // OnWrite.
      curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_bytes));
    }
    job = j;
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
      job = Job::kNone;
      FailInternet();
      return false;
    }
    job_active = true;
    return true;
  }

  // The trailing slash makes libcurl list a folder and not fetch a file. With an empty path the
  // address already ends in one.
  std::string FtpUrl(const std::string& rel, bool dir) const {
    std::string path = EscapePath(JoinRel(ftp_dir, rel));
    std::string u = "ftp://" + ftp_host + "/" + path;
    if (dir && !path.empty()) u += "/";
    return u;
  }

  // --- opening -------------------------------------------------------------

  void Begin() {
    InitCurlOnce();
    std::string disk;
    // The name and address are checked before anything is written to disk.
    switch (CheckModDir(base_dir, gamedir, &disk)) {
      case ModDirCheck::kNotPlain: return Fail(Failure::kBadDir, FormatText(1301, {game, gamedir}), Show::kMessage);
      case ModDirCheck::kReserved: return Fail(Failure::kReservedDir, FormatText(1302, {game, gamedir}), Show::kMessage);
      case ModDirCheck::kOk: break;
    }
    self->disk_name_ = disk;
    self->transfer_ = ChooseModTransfer(url);
    if (self->transfer_ == ModTransfer::kNone)
      return Fail(Failure::kBadAddress, FormatText(523, {url}), Show::kMessage);
    // Installer programs are made for another system: not even downloaded.
    if (self->transfer_ == ModTransfer::kHttp && EndsWithNoCase(HttpFileName(url), ".exe"))
      return Fail(Failure::kInstaller, FormatText(1305, {game, HttpFileName(url)}), Show::kMessage);
    // Staging lies in base_dir so that the final renames stay on one filesystem, as rename cannot
    // cross to another. The ".kvdl-" prefix is what RemoveStaleModStaging looks for; mkdtemp
    // replaces the X's in place.
    std::string tmpl = base_dir + "/.kvdl-" + disk + "-XXXXXX";
    if (!::mkdtemp(tmpl.data())) {
      return Fail(Failure::kLocalCreate, FormatText(528, {base_dir + "/" + disk}), Show::kMessage);
    }
    staging = tmpl;
    // Who owns it: a later start removes staging folders whose owner is gone.
    {
      const std::string owner = std::to_string(::getpid()) + "\n";
      const int out = ::open((staging + "/owner").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (out >= 0) {
        (void)!::write(out, owner.data(), owner.size());
        ::close(out);
      }
    }
    // A folder of its own, because mkdtemp makes staging with mode 0700 while this one is to
    // become the mod folder.
    tree = staging + "/tree";
    download = staging + "/download";
    if (::mkdir(tree.c_str(), 0755) != 0 || ::mkdir(download.c_str(), 0755) != 0)
      return Fail(Failure::kLocalCreate, FormatText(528, {base_dir + "/" + disk}), Show::kMessage);
    Status(FormatText(519, {url}));
    if (self->transfer_ == ModTransfer::kFtp) {
      if (!SplitFtpAddress(url, &ftp_host, &ftp_dir))
        return Fail(Failure::kNoMod, FormatText(523, {url}), Show::kStatus, 5.0);
      listing = {"", 0};
      list_text.clear();
      StartJob(Job::kFtpList, FtpUrl("", true));
    } else {
      http_name = HttpFileName(url);
      if (http_name.empty()) return Fail(Failure::kUnsafeName, FormatText(1303, {game, url}), Show::kMessage);
      StartJob(Job::kHttpProbe, url);
    }
  }

  void OnListed(CURLcode rc) {
    // An empty rel marks the first listing, as each subfolder's rel holds at least its own name.
    const bool top = listing.rel.empty();
    if (rc != CURLE_OK) {
      if (too_much) return Fail(Failure::kTooLarge, FormatText(1308, {game}), Show::kMessage);
      // Refusal of the top folder means there is no mod at this address. The same answer for a
      // subfolder is reported as a connection failure.
      if (top && (rc == CURLE_REMOTE_ACCESS_DENIED || rc == CURLE_REMOTE_FILE_NOT_FOUND))
        return Fail(Failure::kNoMod, FormatText(523, {ftp_host}), Show::kStatus, 5.0);
      return FailInternet();
    }
    auto entries = ParseFtpListing(list_text);
    if (top) {
      bool found = std::any_of(entries.begin(), entries.end(),
                               [](const FtpListEntry& e) { return !e.dir && !e.other && EqualNoCase(e.name, "liblist.gam"); });
      if (!found) return Fail(Failure::kNoMod, FormatText(523, {ftp_host}), Show::kStatus, 5.0);
      Status(FormatText(520, {}));
    }
    std::vector<PendingDir> subdirs;
    for (const auto& e : entries) {
      // Leaves out "." and "..", which would list the same folders again, and with them all hidden
      // files.
      if (e.name[0] == '.') continue;
      const std::string rel = JoinRel(listing.rel, e.name);
      std::string clean;
      // One unfit name ends the whole download. The cleaned path must equal the original, because
      // rel is used both for the request and for the local file.
      if (!IsPlainComponent(e.name) || e.other || !CleanRelativePath(rel, &clean) || clean != rel)
        return Fail(Failure::kUnsafeName, FormatText(1303, {game, rel}), Show::kMessage);
      if (e.dir) {
        // With max_depth 3, folders at depths 0, 1 and 2 are listed, and a folder found at depth 2
        // would be at 3 and fails.
        if (listing.depth + 1 >= limits.max_depth) return Fail(Failure::kTooLarge, FormatText(1308, {game}), Show::kMessage);
        subdirs.push_back({rel, listing.depth + 1});
        continue;
      }
      files.push_back({rel, static_cast<uint64_t>(e.size)});
      self->expected_ += static_cast<uint64_t>(e.size);
      // Tested after each file, so the sum is within max_bytes before the next size is added.
      if (static_cast<int>(files.size()) > limits.max_files || self->expected_ > limits.max_bytes)
        return Fail(Failure::kTooLarge, FormatText(1308, {game}), Show::kMessage);
    }
    // Each folder's subfolders are listed next, in the order listed.
    for (auto it = subdirs.rbegin(); it != subdirs.rend(); ++it) dirs.push_back(*it);
    // If the top holds a and b, and a holds x, the order is a, a/x, b: pushing in reverse leaves
    // the first subfolder on top of the stack.
    if (!dirs.empty()) {
      listing = dirs.back();
      dirs.pop_back();
      list_text.clear();
      StartJob(Job::kFtpList, FtpUrl(listing.rel, true));
      return;
    }
    // Holds when there are no files or all of them are empty. The text has just been shown as a
    // status, so Fail is told to show nothing.
    if (self->expected_ < 1) {
      Status(FormatText(522, {}));
      return Fail(Failure::kNothing, FormatText(522, {}), Show::kNone, 1.0);
    }
    Status(FormatText(521, {game, url}));
    next_file = 0;
    NextFile();
  }

  void OnProbed(CURLcode rc) {
    // Stays -1 when the server names no length.
    curl_off_t length = -1;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    long code = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    if (rc == CURLE_HTTP_RETURNED_ERROR && (code == 404 || code == 410))
      return Fail(Failure::kNoMod, FormatText(523, {game}), Show::kStatus, 5.0);
    if (rc == CURLE_HTTP_RETURNED_ERROR || (rc == CURLE_OK && length <= 0)) {
      // A server that does not answer HEAD (or gives no length) is simply
      // read: the size is what arrives, within the byte bound.
      size_known = false;
      // The limit stands in for the size, which makes OnWrite stop the file there. expected_ stays
      // 0 until Progress learns a length.
      files.push_back({http_name, limits.max_bytes});
      Status(FormatText(521, {game, url}));
      next_file = 0;
      return NextFile();
    }
    if (rc != CURLE_OK) return FailInternet();
    if (static_cast<uint64_t>(length) > limits.max_bytes)
      return Fail(Failure::kTooLarge, FormatText(1308, {game}), Show::kMessage);
    Status(FormatText(520, {}));
    self->expected_ = static_cast<uint64_t>(length);
    files.push_back({http_name, self->expected_});
    Status(FormatText(521, {game, url}));
    next_file = 0;
    NextFile();
  }

  // --- transfer ------------------------------------------------------------

  bool OpenLocal(const std::string& root, const std::string& rel) {
    std::string parent = rel.rfind('/') == std::string::npos ? "" : rel.substr(0, rel.rfind('/'));
    std::string path = root;
    size_t pos = 0;
    while (pos < parent.size()) {
      size_t end = parent.find('/', pos);
      if (end == std::string::npos) end = parent.size();
      path += "/" + parent.substr(pos, end - pos);
      pos = end + 1;
      if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    fd = ::open((root + "/" + rel).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    return fd >= 0;
  }

  void NextFile() {
    // Also the normal end: OnFile raises next_file and calls here after the last file.
    if (next_file >= files.size()) return TransferDone();
    const FileEntry& f = files[next_file];
    const bool ftp = self->transfer_ == ModTransfer::kFtp;
    current_remote = ftp ? JoinRel(ftp_dir, f.rel) : url;
    current_local = self->disk_name_ + "/" + f.rel;
    file_bytes = 0;
    file_expected = f.size;
    if (!OpenLocal(ftp ? tree : download, f.rel))
      return Fail(Failure::kLocalCreate, FormatText(528, {current_local}), Show::kMessage);
    if (f.size == 0 && ftp) {
      // Nothing to fetch for an empty file; it is made all the same.
      CloseFile();
      ++next_file;
      return NextFile();
    }
    StartJob(ftp ? Job::kFtpFile : Job::kHttpFile, ftp ? FtpUrl(f.rel, false) : url);
  }

  // The flags are read before rc, because a stop by OnWrite reaches curl as a plain write error
  // and would look like a connection failure.
  void OnFile(CURLcode rc) {
    CloseFile();
    if (write_failed) return Fail(Failure::kLocalCreate, FormatText(528, {current_local}), Show::kMessage);
    if (rc == CURLE_REMOTE_FILE_NOT_FOUND || rc == CURLE_FTP_COULDNT_RETR_FILE || rc == CURLE_REMOTE_ACCESS_DENIED ||
        rc == CURLE_HTTP_RETURNED_ERROR)
      return Fail(Failure::kRemoteOpen, FormatText(527, {current_remote}), Show::kMessage);
    if (too_much && !size_known) return Fail(Failure::kTooLarge, FormatText(1308, {game}), Show::kMessage);
    // Even a transfer curl calls complete fails if its size differs: 900 bytes of a listed 1000
    // are reported as short.
    if (too_much || rc == CURLE_PARTIAL_FILE || (rc == CURLE_OK && size_known && file_bytes != file_expected))
      return Fail(Failure::kShort,
                  FormatText(1306, {game, Count(file_bytes), Count(file_expected), current_remote}),
                  Show::kMessage);
    if (rc != CURLE_OK) return FailInternet();
    ++next_file;
    NextFile();
  }

  void TransferDone() {
    self->finished_transfer_ = true;
    const double total = static_cast<double>(self->received_);
    // Switches units a little below one MiB: 950000 bytes are shown as about 0.91 through text
    // 515, and 900000 as about 878.9 through text 516.
    if (total > 0.9 * 1048576)
      Status(FormatText(515, {game, total / 1048576.0}));
    else
      Status(FormatText(516, {game, total / 1024.0}));
    Linger(1.5, [this] { Finish(); });
  }

  // Whether the downloaded HTTP file starts with `magic`.
  bool Arrived(std::string_view magic) const {
    char head[8] = {};
    const int in = ::open((download + "/" + http_name).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0) return false;
    const ssize_t n = ::read(in, head, magic.size());
    ::close(in);
    return n == static_cast<ssize_t>(magic.size()) && std::string_view(head, magic.size()) == magic;
  }

  // Without a hook the answer is yes.
  bool Confirm(const std::string& name) { return !hooks.confirm_install || hooks.confirm_install(name); }

  // --- finishing -----------------------------------------------------------

  void Finish() {
    // A zip among FTP files is unpacked if it bears the mod's folder name, in any folder and any
    // case: "mymod" matches "files/MyMod.zip". A refusal here still installs the files as fetched,
    // while a refused HTTP archive ends the download.
    if (self->transfer_ == ModTransfer::kFtp) {
      const std::string zip_name = gamedir + ".zip";
      for (const auto& f : files) {
        if (!EqualNoCase(LastComponent(f.rel), zip_name)) continue;
        if (Confirm(game)) return StartUnzip(tree + "/" + f.rel);
        break;
      }
    } else if (Arrived("PK\x03\x04") || EndsWithNoCase(http_name, ".zip")) {
      // Judged by what arrived: an address may redirect to the archive.
      if (!Confirm(game)) return Fail(Failure::kDeclined, {}, Show::kNone);
      return StartUnzip(download + "/" + http_name);
    } else if (Arrived("MZ")) {
      // Installer programs are made for another system and are never run here.
      return Fail(Failure::kInstaller, FormatText(1305, {game, http_name}), Show::kMessage);
    } else if (::rename((download + "/" + http_name).c_str(), (tree + "/" + http_name).c_str()) != 0) {
      return Fail(Failure::kLocalCreate, FormatText(528, {current_local}), Show::kMessage);
    }
    Place();
  }

  // The archive is unpacked a slice per tick, so the window keeps painting
  // and its Cancel stays live.
  void StartUnzip(const std::string& zip_path) {
    // From here on Tick goes to StepUnzip for as long as this pointer is set.
    unzip = std::make_unique<ModUnzip>();
    if (!unzip->Open(zip_path, tree, limits.unzip)) return UnzipFailed();
    self->unpacking_ = true;
    Status(FormatText(2305, {game, 0.0}));
  }

  void UnzipFailed() {
    // The text is built first, as it reads the result from the object that the next line destroys.
    const std::string text = FormatText(1304, {game, UnzipErrorText(unzip->result())});
    unzip.reset();
    Fail(Failure::kUnzip, text, Show::kMessage);
  }

  void StepUnzip() {
    // True means more is left to unpack. The total is raised to at least 1 so that the percentage
    // has no zero divisor.
    if (unzip->Step(kUnzipSlice)) {
      const double total = static_cast<double>(std::max<uint64_t>(unzip->total_bytes(), 1));
      Status(FormatText(2305, {game, 100.0 * static_cast<double>(unzip->written_bytes()) / total}));
      return;
    }
    self->unpacking_ = false;
    if (!unzip->result().ok()) return UnzipFailed();
    // Must happen before Place can return, or the next Tick would step a finished archive.
    unzip.reset();
    Place();
  }

  void Place() {
    const std::string target = base_dir + "/" + self->disk_name_;
    LiftSingleTopFolder();
    // An update without a description of its own is accepted when the installed mod has one;
    // Commit carries that file into the new tree.
    if (!HoldsModDescription(tree) && !HoldsModDescription(target))
      return Fail(Failure::kNoMod, FormatText(523, {game}), Show::kMessage);
    std::string why;
    if (!Commit(target, &why)) return Fail(Failure::kCommit, FormatText(1307, {game, why}), Show::kMessage);
    RemoveStaging();
    self->outcome_ = Outcome::kInstalled;
  }

  // An archive made of one folder holding the mod ("mymod/liblist.gam")
  // installs from that folder.
  void LiftSingleTopFolder() {
    if (HoldsModDescription(tree)) return;
    std::error_code ec;
    std::string only;
    int count = 0;
    // Any second entry, a plain file or a link ends the search and leaves tree as it is.
    for (fs::directory_iterator it(tree, ec), end; !ec && it != end; it.increment(ec)) {
      if (++count > 1) return;
      if (!it->is_directory(ec) || it->is_symlink(ec)) return;
      only = it->path().filename().string();
    }
    if (count != 1 || !HoldsModDescription(tree + "/" + only)) return;
    const std::string lifted = staging + "/lifted";
    // Pointing tree at the lifted folder is enough, since Place and Commit work from that path.
    if (::rename((tree + "/" + only).c_str(), lifted.c_str()) == 0) tree = lifted;
  }

  // A new mod's folder arrives with one rename. An update is put together
  // whole beside the installed mod first: the new tree gets the files only
  // the old folder holds (config.cfg and the like, which the engine wrote
  // there), then two renames swap the folders. Until the swap the old
  // folder is untouched; a failed second rename puts it back.
  bool Commit(const std::string& target, std::string* why) {
    struct stat st {};
    // lstat does not follow links, so a link at the target is refused by the next test and not
    // replaced.
    if (::lstat(target.c_str(), &st) != 0) {
      if (::rename(tree.c_str(), target.c_str()) == 0) return true;
      *why = std::strerror(errno);
      return false;
    }
    if (!S_ISDIR(st.st_mode)) {
      *why = "a file stands where the folder belongs";
      return false;
    }
    // Runs before the installed folder is moved, so a failure here, such as a full disk, leaves
    // the mod as it was.
    if (!CarryOver(target, tree, why)) return false;
    const std::string old = staging + "/old";
    // The old folder has to make way first, because rename cannot replace a folder that is not
    // empty.
    if (::rename(target.c_str(), old.c_str()) != 0) {
      *why = target + ": " + std::strerror(errno);
      return false;
    }
    if (::rename(tree.c_str(), target.c_str()) != 0) {
      *why = target + ": " + std::strerror(errno);
      if (::rename(old.c_str(), target.c_str()) != 0) *why += "; the old folder is kept as " + old;
      return false;
    }
    return true;
  }

  // Links (or copies) into `to` every file of `from` that `to` lacks.
  static bool CarryOver(const std::string& from, const std::string& to, std::string* why) {
    std::error_code ec;
    for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      const std::string src = from + "/" + name, dst = to + "/" + name;
      // Where both sides have a file, the one in the new tree stays. Folders on both sides are
      // merged by recursion; entries that are neither file nor folder are not carried.
      struct stat s {}, d {};
      if (::lstat(src.c_str(), &s) != 0) continue;
      const bool exists = ::lstat(dst.c_str(), &d) == 0;
      if (S_ISDIR(s.st_mode)) {
        if (exists && !S_ISDIR(d.st_mode)) {
          // The files the player has in that folder would be lost.
          *why = dst + ": a file stands where a folder belongs";
          return false;
        }
        if (!exists && ::mkdir(dst.c_str(), 0755) != 0) {
          *why = dst + ": " + std::strerror(errno);
          return false;
        }
        if (!CarryOver(src, dst, why)) return false;
      } else if (S_ISREG(s.st_mode) && !exists) {
        // A hard link costs no space and leaves the source in place; copying covers filesystems
        // that refuse links.
        if (::link(src.c_str(), dst.c_str()) != 0 &&
            !fs::copy_file(src, dst, fs::copy_options::none, ec)) {
          *why = dst + ": " + (ec ? ec.message() : std::string(std::strerror(errno)));
          return false;
        }
      }
    }
    // A read error also ends the loop, so without this test a folder read halfway would pass as
    // complete.
    if (ec) {
      *why = ec.message();
      return false;
    }
    return true;
  }

  // --- ticking -------------------------------------------------------------

  void Progress() {
    const double now = MonotonicSeconds();
    // The negative start value lets the first call through; later ones show at most ten updates a
    // second.
    if (last_progress >= 0 && now - last_progress < kProgressEvery) return;
    last_progress = now;
    // The probe gave no length, but the real answer may carry one. Until then percent() is 0.
    if (!size_known && self->expected_ == 0) {
      curl_off_t length = -1;
      curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
      if (length > 0) self->expected_ = static_cast<uint64_t>(length);
    }
    std::string shown = self->transfer_ == ModTransfer::kFtp ? "/" + files[next_file].rel : std::string();
    Status(FormatText(517, {game, url, shown, self->percent()}));
  }

  void Tick(int poll_ms) {
    // Order matters: unpacking comes first, then a pending wait, then the request.
    if (unzip) return StepUnzip();
    if (after_linger) {
      if (MonotonicSeconds() < linger_until) {
        // Sleeps at most 50 ms at a time, so a long poll_ms does not hold up the caller.
        if (poll_ms > 0) ::usleep(static_cast<useconds_t>(std::min(poll_ms, 50)) * 1000);
        return;
      }
      auto then = std::move(after_linger);
      // Cleared before the call: a moved-from std::function has no defined content, and one still
      // set would run again on the next tick.
      after_linger = nullptr;
      then();
      return;
    }
    if (!job_active) return;
    // Waits up to poll_ms for network activity; a negative value counts as 0.
    curl_multi_poll(multi, nullptr, 0, std::max(poll_ms, 0), nullptr);
    int running = 0;
    curl_multi_perform(multi, &running);
    if (job == Job::kFtpFile || job == Job::kHttpFile) Progress();
    int left = 0;
    while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
      if (m->msg != CURLMSG_DONE || m->easy_handle != easy) continue;
      // Copied first, because the message is no longer valid once the handle is removed.
      const CURLcode rc = m->data.result;
      const Job done = job;
      // The handle is taken out and the job cleared before the handler runs, since the handler may
      // start the next request on the same handle.
      curl_multi_remove_handle(multi, easy);
      job_active = false;
      job = Job::kNone;
      switch (done) {
        case Job::kFtpList: OnListed(rc); break;
        case Job::kHttpProbe: OnProbed(rc); break;
        case Job::kFtpFile:
        case Job::kHttpFile: OnFile(rc); break;
        case Job::kNone: break;
      }
      // The handler may have begun a new job, whose messages belong to the next Tick.
      break;
    }
  }
};

ModDownload::ModDownload(const ModRecord* mod, std::string base_dir, ModDownloadHooks hooks, ModDownloadLimits limits)
    : impl_(std::make_unique<Impl>(this, mod, std::move(base_dir), std::move(hooks), limits)) {}

ModDownload::~ModDownload() = default;

void ModDownload::Begin() {
  if (outcome_ == Outcome::kRunning) impl_->Begin();
}

// Call it until it returns false. During a linger it still returns true, even when failure_ is
// already set.
bool ModDownload::Tick(int poll_ms) {
  if (outcome_ != Outcome::kRunning) return false;
  impl_->Tick(poll_ms);
  return outcome_ == Outcome::kRunning;
}

// Dropping the pending step keeps a cancelled download from being installed after its wait. Once
// the outcome is settled, a call changes nothing.
void ModDownload::Cancel() {
  if (outcome_ != Outcome::kRunning) return;
  impl_->after_linger = nullptr;
  impl_->Fail(Failure::kCancelled, {}, Impl::Show::kNone);
}

double ModDownload::percent() const {
  if (expected_ == 0) return 0;
  double p = static_cast<double>(received_) * 100.0 / static_cast<double>(expected_);
  // More can arrive than was expected, so the value is held at 100.
  return std::clamp(p, 0.0, 100.0);
}

}  // namespace kv
