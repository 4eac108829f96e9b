/*
 * Defines the C functions of four libraries under their own names, so ordinary calls land here and
 * are sent on to the function found at run time. On its first call a definition asks Symbol for
 * the real address; Symbol takes the library's record from Lib, opens the library if nobody has
 * yet, and looks the name up. The address stays in a static inside that definition, so later calls
 * go straight through. A null address stays there too, and then every call runs the definition's
 * failure statement instead. The records are the state shared between threads, and their handles
 * are kept open because the stored addresses point into the libraries.
 */
#include "platform/optional_libs.h"

// The checked curl_easy_setopt macros would stand in the way of defining it.
#define CURL_DISABLE_TYPECHECK 1
#include <SDL.h>
#include <SDL_mixer.h>
#include <curl/curl.h>
#include <dbus/dbus.h>
#include <dlfcn.h>
#include <zip.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace kv {
namespace {

// One library's load state. The once flag can be neither copied nor moved, so records live as
// statics in Lib and are handed round by reference.
struct Library {
  const char* name;
  // Guards the single attempt to open the library, whichever of its functions is called first and
  // from whichever thread.
  std::once_flag once;
  // Null before the attempt and also after a failed one; written only inside the once block in
  // Symbol.
  void* handle = nullptr;
};

// Gives the record for a library without opening anything, so asking for a name costs no load.
// Being function-local, the records are built on the first call, which also works when that call
// comes from another file's static initialiser.
Library& Lib(OptionalLibrary which) {
  static Library curl{KV_CURL_SONAME, {}, nullptr};
  static Library zip{KV_ZIP_SONAME, {}, nullptr};
  static Library mixer{KV_MIXER_SONAME, {}, nullptr};
  static Library dbus{KV_DBUS_SONAME, {}, nullptr};
  // There is no default label, so a compiler that checks switches over enumerations can report a
  // new enumerator without a case. Until it has one, such a value would get the mixer's record, as
  // kMixer does by leaving the switch.
  switch (which) {
    case OptionalLibrary::kCurl: return curl;
    case OptionalLibrary::kZip: return zip;
    case OptionalLibrary::kDbus: return dbus;
    case OptionalLibrary::kMixer: break;
  }
  return mixer;
}

// Returns the address of a library's function, or null when the library did not open or has no
// such name. Callers keep the result in a static, so this runs once for each forwarding
// definition, not once for each call.
void* Symbol(OptionalLibrary which, const char* symbol) {
  Library& lib = Lib(which);
  // The block returns normally even when opening fails, which marks the flag as done: a failed
  // library is not tried again in this process, and its message appears once however many
  // functions are called afterwards.
  std::call_once(lib.once, [&lib] {
    // RTLD_NOW resolves the library's functions at once, so an unresolvable one shows up here as a
    // failed load rather than in the middle of a later call. RTLD_LOCAL keeps its names out of the
    // lookups of libraries loaded afterwards.
    lib.handle = ::dlopen(lib.name, RTLD_NOW | RTLD_LOCAL);
    if (!lib.handle) {
      // Read directly after the failed dlopen, since another dl call could replace or clear the
      // text. It may be null, hence the substitute below.
      const char* why = ::dlerror();
      std::fprintf(stderr, "Korvane: cannot load %s: %s\n", lib.name, why ? why : "unknown reason");
    }
  });
  // The handle can be read without a lock here: call_once makes its write visible to every thread
  // that returns from it, and nothing writes it later.
  if (!lib.handle) return nullptr;
  // The search goes through this library's handle because the forwarding definitions bear the same
  // names; a process-wide search could find the forwarder itself, which would then call itself
  // without end.
  void* f = ::dlsym(lib.handle, symbol);
  if (!f) std::fprintf(stderr, "Korvane: %s has no %s\n", lib.name, symbol);
  return f;
}

// The real function, looked up once.
#define KV_REAL(lib, name)                                                                              \
  static const auto real = reinterpret_cast<decltype(&::name)>(Symbol(OptionalLibrary::lib, #name))

// Builds the failure text in one buffer per thread, so callers get a pointer they must not free
// and which holds only until the next call on the same thread, even for a different library. For
// the name "libcurl.so.4" the text is "libcurl.so.4 cannot be loaded"; a longer result is cut to
// 159 characters.
const char* MissingText(OptionalLibrary which) {
  static thread_local char text[160];
  std::snprintf(text, sizeof text, "%s cannot be loaded", OptionalLibraryName(which));
  return text;
}

// SDL_mixer reports through SDL's error text.
void MixerMissing() { SDL_SetError("%s", MissingText(OptionalLibrary::kMixer)); }

}  // namespace

const char* OptionalLibraryName(OptionalLibrary which) { return Lib(which).name; }

// Asks the dynamic loader instead of looking at the record's handle, so a library brought in by
// other code counts too, and the question itself loads nothing.
bool OptionalLibraryLoaded(OptionalLibrary which) {
  // RTLD_NOLOAD gives a handle only if the library is already resident, and null otherwise.
  void* h = ::dlopen(Lib(which).name, RTLD_NOW | RTLD_NOLOAD);
  // A successful query adds a reference to the library, which is given back here; the reference
  // held by Symbol remains, so the library stays loaded.
  if (h) ::dlclose(h);
  return h != nullptr;
}

}  // namespace kv

using kv::MissingText;
using kv::MixerMissing;
using kv::OptionalLibrary;
using kv::Symbol;

// A forwarding definition: `fail` is the statement run when the library is missing.
#define KV_FORWARD(lib, ret, name, params, args, fail) \
  extern "C" ret name params {                         \
    KV_REAL(lib, name);                                \
    if (!real) { fail; }                               \
    return real args;                                  \
  }

// ---- libcurl ----
KV_FORWARD(kCurl, CURLcode, curl_global_init, (long flags), (flags), return CURLE_FAILED_INIT)
KV_FORWARD(kCurl, CURL*, curl_easy_init, (void), (), return nullptr)
KV_FORWARD(kCurl, void, curl_easy_cleanup, (CURL* h), (h), return)
KV_FORWARD(kCurl, void, curl_easy_reset, (CURL* h), (h), return)
KV_FORWARD(kCurl, char*, curl_easy_escape, (CURL* h, const char* s, int n), (h, s, n), return nullptr)
KV_FORWARD(kCurl, char*, curl_easy_unescape, (CURL* h, const char* s, int n, int* out), (h, s, n, out), return nullptr)
KV_FORWARD(kCurl, void, curl_free, (void* p), (p), return)
KV_FORWARD(kCurl, CURLM*, curl_multi_init, (void), (), return nullptr)
KV_FORWARD(kCurl, CURLMcode, curl_multi_cleanup, (CURLM* m), (m), return CURLM_INTERNAL_ERROR)
KV_FORWARD(kCurl, CURLMcode, curl_multi_add_handle, (CURLM* m, CURL* h), (m, h), return CURLM_INTERNAL_ERROR)
KV_FORWARD(kCurl, CURLMcode, curl_multi_remove_handle, (CURLM* m, CURL* h), (m, h), return CURLM_INTERNAL_ERROR)
KV_FORWARD(kCurl, CURLMcode, curl_multi_perform, (CURLM* m, int* running), (m, running), return CURLM_INTERNAL_ERROR)
KV_FORWARD(kCurl, CURLMcode, curl_multi_poll,
           (CURLM* m, struct curl_waitfd extra[], unsigned int count, int timeout_ms, int* ret),
           (m, extra, count, timeout_ms, ret), return CURLM_INTERNAL_ERROR)
KV_FORWARD(kCurl, CURLMsg*, curl_multi_info_read, (CURLM* m, int* left), (m, left), return nullptr)

// The last named parameters are enumerations, as in libcurl's own
// definitions (the header fixes them); they are int-sized on every ABI.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wvarargs"
#endif

// The one argument after the option is read by the type the option's number
// carries (curl numbers options by type), and passed on as that type.
extern "C" CURLcode curl_easy_setopt(CURL* h, CURLoption option, ...) {
  // Written out by hand because KV_FORWARD passes on a fixed argument list, and a variable
  // argument can only be forwarded once its type is known.
  KV_REAL(kCurl, curl_easy_setopt);
  // Leaves before va_start, so this path owes no va_end.
  if (!real) return CURLE_FAILED_INIT;
  va_list ap;
  va_start(ap, option);
  CURLcode rc;
  // Numbers below 10000 are long options: CURLOPT_TIMEOUT is 13 and is read as a long.
  // CURLOPT_URL, 10002, fails this test and the next and is read as a pointer. The caller must
  // really pass a long, as with libcurl itself, because va_arg does not convert a plain int.
  if (option < CURLOPTTYPE_OBJECTPOINT) {
    rc = real(h, option, va_arg(ap, long));
  } else if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB) {
    // The range from 30000 up to 40000 holds the large sizes, such as CURLOPT_INFILESIZE_LARGE at
    // 30115. They need their own branch because curl_off_t has 64 bits even where long has 32.
    rc = real(h, option, va_arg(ap, curl_off_t));
  } else {
    // Objects, strings, lists, callbacks and blobs are pointers.
    rc = real(h, option, va_arg(ap, void*));
  }
  // Each branch stores its result in rc rather than returning, so that va_end runs on all three.
  va_end(ap);
  return rc;
}

// Every information item is returned through a pointer.
extern "C" CURLcode curl_easy_getinfo(CURL* h, CURLINFO info, ...) {
  // The same lookup as for curl_easy_setopt, but no choice by type is needed: the real function
  // knows from info what to write through the pointer.
  KV_REAL(kCurl, curl_easy_getinfo);
  // The caller's variable is left untouched on this path, so its content means nothing unless the
  // returned code is checked first.
  if (!real) return CURLE_FAILED_INIT;
  va_list ap;
  va_start(ap, info);
  void* out = va_arg(ap, void*);
  // The list can be closed before the call because its one argument has already been taken out.
  va_end(ap);
  return real(h, info, out);
}

// ---- libzip ----
KV_FORWARD(kZip, zip_t*, zip_open, (const char* path, int flags, int* error),
           (path, flags, error), if (error) *error = ZIP_ER_INTERNAL; return nullptr)
KV_FORWARD(kZip, zip_t*, zip_open_from_source, (zip_source_t * src, int flags, zip_error_t* error),
           (src, flags, error), if (error) error->zip_err = ZIP_ER_INTERNAL; return nullptr)
KV_FORWARD(kZip, int, zip_close, (zip_t * za), (za), return -1)
KV_FORWARD(kZip, void, zip_discard, (zip_t * za), (za), return)
KV_FORWARD(kZip, zip_int64_t, zip_get_num_entries, (zip_t * za, zip_flags_t flags), (za, flags), return -1)
KV_FORWARD(kZip, const char*, zip_strerror, (zip_t * za), (za), return MissingText(OptionalLibrary::kZip))
KV_FORWARD(kZip, void, zip_stat_init, (zip_stat_t * st), (st), std::memset(st, 0, sizeof *st); return)
KV_FORWARD(kZip, int, zip_stat_index, (zip_t * za, zip_uint64_t i, zip_flags_t flags, zip_stat_t* st),
           (za, i, flags, st), return -1)
KV_FORWARD(kZip, int, zip_compression_method_supported, (zip_int32_t method, int compress), (method, compress),
           return 0)
KV_FORWARD(kZip, int, zip_file_get_external_attributes,
           (zip_t * za, zip_uint64_t i, zip_flags_t flags, zip_uint8_t* opsys, zip_uint32_t* attr),
           (za, i, flags, opsys, attr), return -1)
KV_FORWARD(kZip, int, zip_file_set_external_attributes,
           (zip_t * za, zip_uint64_t i, zip_flags_t flags, zip_uint8_t opsys, zip_uint32_t attr),
           (za, i, flags, opsys, attr), return -1)
KV_FORWARD(kZip, zip_file_t*, zip_fopen_index, (zip_t * za, zip_uint64_t i, zip_flags_t flags), (za, i, flags),
           return nullptr)
KV_FORWARD(kZip, zip_int64_t, zip_fread, (zip_file_t * f, void* buf, zip_uint64_t n), (f, buf, n), return -1)
KV_FORWARD(kZip, int, zip_fclose, (zip_file_t * f), (f), return -1)
KV_FORWARD(kZip, const char*, zip_file_strerror, (zip_file_t * f), (f), return MissingText(OptionalLibrary::kZip))
KV_FORWARD(kZip, void, zip_error_init, (zip_error_t * e), (e), std::memset(e, 0, sizeof *e); return)
KV_FORWARD(kZip, void, zip_error_init_with_code, (zip_error_t * e, int code), (e, code),
           std::memset(e, 0, sizeof *e); e->zip_err = code; return)
KV_FORWARD(kZip, void, zip_error_fini, (zip_error_t * e), (e), return)
KV_FORWARD(kZip, const char*, zip_error_strerror, (zip_error_t * e), (e), return MissingText(OptionalLibrary::kZip))
KV_FORWARD(kZip, zip_source_t*, zip_source_buffer_create, (const void* data, zip_uint64_t n, int fr, zip_error_t* e),
           (data, n, fr, e), if (e) e->zip_err = ZIP_ER_INTERNAL; return nullptr)
KV_FORWARD(kZip, zip_source_t*, zip_source_buffer, (zip_t * za, const void* data, zip_uint64_t n, int fr),
           (za, data, n, fr), return nullptr)
KV_FORWARD(kZip, void, zip_source_free, (zip_source_t * src), (src), return)
KV_FORWARD(kZip, zip_source_t*, zip_source_function, (zip_t * za, zip_source_callback fn, void* user),
           (za, fn, user), return nullptr)
KV_FORWARD(kZip, zip_int64_t, zip_dir_add, (zip_t * za, const char* name, zip_flags_t flags), (za, name, flags),
           return -1)
KV_FORWARD(kZip, zip_int64_t, zip_file_add, (zip_t * za, const char* name, zip_source_t* src, zip_flags_t flags),
           (za, name, src, flags), return -1)
KV_FORWARD(kZip, int, zip_set_file_compression, (zip_t * za, zip_uint64_t i, zip_int32_t method, zip_uint32_t level),
           (za, i, method, level), return -1)

// ---- SDL_mixer ----
KV_FORWARD(kMixer, int, Mix_Init, (int flags), (flags), MixerMissing(); return 0)
KV_FORWARD(kMixer, void, Mix_Quit, (void), (), return)
KV_FORWARD(kMixer, int, Mix_OpenAudio, (int frequency, Uint16 format, int channels, int chunk),
           (frequency, format, channels, chunk), MixerMissing(); return -1)
KV_FORWARD(kMixer, void, Mix_CloseAudio, (void), (), return)
KV_FORWARD(kMixer, int, Mix_AllocateChannels, (int count), (count), MixerMissing(); return 0)
KV_FORWARD(kMixer, Mix_Chunk*, Mix_LoadWAV_RW, (SDL_RWops * src, int freesrc), (src, freesrc),
           if (freesrc && src) SDL_RWclose(src); MixerMissing(); return nullptr)
KV_FORWARD(kMixer, void, Mix_FreeChunk, (Mix_Chunk * chunk), (chunk), return)
KV_FORWARD(kMixer, int, Mix_PlayChannel, (int channel, Mix_Chunk* chunk, int loops), (channel, chunk, loops),
           MixerMissing(); return -1)
KV_FORWARD(kMixer, int, Mix_HaltChannel, (int channel), (channel), return 0)
KV_FORWARD(kMixer, Mix_Music*, Mix_LoadMUSType_RW, (SDL_RWops * src, Mix_MusicType type, int freesrc),
           (src, type, freesrc), if (freesrc && src) SDL_RWclose(src); MixerMissing(); return nullptr)
KV_FORWARD(kMixer, void, Mix_FreeMusic, (Mix_Music * music), (music), return)
KV_FORWARD(kMixer, int, Mix_PlayMusic, (Mix_Music * music, int loops), (music, loops), MixerMissing(); return -1)
KV_FORWARD(kMixer, void, Mix_PauseMusic, (void), (), return)
KV_FORWARD(kMixer, void, Mix_ResumeMusic, (void), (), return)
KV_FORWARD(kMixer, int, Mix_HaltMusic, (void), (), return 0)
KV_FORWARD(kMixer, int, Mix_PlayingMusic, (void), (), return 0)
KV_FORWARD(kMixer, int, Mix_VolumeMusic, (int volume), (volume), return 0)

// ---- libdbus (desktop notifications) ----
KV_FORWARD(kDbus, void, dbus_error_init, (DBusError * e), (e), if (e) { e->name = nullptr; e->message = nullptr; } return)
KV_FORWARD(kDbus, void, dbus_error_free, (DBusError * e), (e), return)
KV_FORWARD(kDbus, DBusConnection*, dbus_connection_open_private, (const char* address, DBusError* e), (address, e),
           return nullptr)
KV_FORWARD(kDbus, dbus_bool_t, dbus_bus_register, (DBusConnection * c, DBusError* e), (c, e), return FALSE)
KV_FORWARD(kDbus, void, dbus_connection_set_exit_on_disconnect, (DBusConnection * c, dbus_bool_t on), (c, on), return)
KV_FORWARD(kDbus, void, dbus_connection_close, (DBusConnection * c), (c), return)
KV_FORWARD(kDbus, void, dbus_connection_unref, (DBusConnection * c), (c), return)
KV_FORWARD(kDbus, DBusMessage*, dbus_message_new_method_call,
           (const char* dest, const char* path, const char* iface, const char* method), (dest, path, iface, method),
           return nullptr)
KV_FORWARD(kDbus, void, dbus_message_unref, (DBusMessage * m), (m), return)
KV_FORWARD(kDbus, DBusMessage*, dbus_connection_send_with_reply_and_block,
           (DBusConnection * c, DBusMessage* m, int timeout_ms, DBusError* e), (c, m, timeout_ms, e), return nullptr)
KV_FORWARD(kDbus, void, dbus_message_iter_init_append, (DBusMessage * m, DBusMessageIter* it), (m, it), return)
KV_FORWARD(kDbus, dbus_bool_t, dbus_message_iter_append_basic, (DBusMessageIter * it, int type, const void* value),
           (it, type, value), return FALSE)
KV_FORWARD(kDbus, dbus_bool_t, dbus_message_iter_open_container,
           (DBusMessageIter * it, int type, const char* signature, DBusMessageIter* sub), (it, type, signature, sub),
           return FALSE)
KV_FORWARD(kDbus, dbus_bool_t, dbus_message_iter_close_container, (DBusMessageIter * it, DBusMessageIter* sub),
           (it, sub), return FALSE)
KV_FORWARD(kDbus, dbus_bool_t, dbus_message_iter_init, (DBusMessage * m, DBusMessageIter* it), (m, it), return FALSE)
KV_FORWARD(kDbus, int, dbus_message_iter_get_arg_type, (DBusMessageIter * it), (it), return DBUS_TYPE_INVALID)
KV_FORWARD(kDbus, void, dbus_message_iter_get_basic, (DBusMessageIter * it, void* value), (it, value), return)
KV_FORWARD(kDbus, dbus_bool_t, dbus_message_iter_next, (DBusMessageIter * it), (it), return FALSE)
KV_FORWARD(kDbus, void, dbus_message_iter_recurse, (DBusMessageIter * it, DBusMessageIter* sub), (it, sub), return)
KV_FORWARD(kDbus, void, dbus_bus_add_match, (DBusConnection * c, const char* rule, DBusError* e), (c, rule, e), return)
KV_FORWARD(kDbus, dbus_bool_t, dbus_connection_read_write, (DBusConnection * c, int timeout_ms), (c, timeout_ms),
           return FALSE)
KV_FORWARD(kDbus, DBusMessage*, dbus_connection_pop_message, (DBusConnection * c), (c), return nullptr)
KV_FORWARD(kDbus, dbus_bool_t, dbus_message_is_signal, (DBusMessage * m, const char* iface, const char* name),
           (m, iface, name), return FALSE)
