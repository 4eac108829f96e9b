// Libraries that only some features need — transfers (libcurl, mod
// downloads), zip archives (libzip, mod installation), sound (SDL_mixer) and
// the session bus (libdbus, desktop notifications) —
// are opened on first use instead of when the launcher starts: together with
// what they pull in they are over forty shared objects, and loading and
// relocating them cost more than the rest of the way to the first picture.
//
// Code calls these libraries' own functions as usual (their headers as they
// are); the definitions in optional_libs.cpp open the library on the first
// call and pass every call on. When a library cannot be opened, the reason is
// written once on standard error and each function fails as its library
// documents for a failure (no handle, an error code, the sound layer's error
// text), so the feature reports its own failure.
#pragma once

namespace kv {

enum class OptionalLibrary { kCurl, kZip, kMixer, kDbus };

// The library's run-time name, e.g. "libcurl.so.4".
const char* OptionalLibraryName(OptionalLibrary which);
// Whether the library is loaded in this process (by anyone).
bool OptionalLibraryLoaded(OptionalLibrary which);

}  // namespace kv
