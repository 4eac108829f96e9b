// Install info: product version text and ident from "meridian.inf" (section
// "Ident"), or "vellum.inf" (section "VELLUM") in Vellum content mode.
#pragma once
#include <string>
#include <string_view>

namespace kv {

struct InstallInfo {
  std::string version = "1.0.1.4";
  std::string ident = "KORVANE";
};

// The private-profile section read: every non-empty line of `section` (name
// compared without regard to case) as "line\0", in a buffer of 16,384 bytes.
// Empty when the section is missing or does not fit (the reader then keeps
// its defaults).
inline constexpr size_t kInstallInfoBuffer = 16384;
std::string ReadProfileSection(std::string_view ini_text, std::string_view section);

// Applies a section buffer: the text after the first "PatchVersion=" and
// "ShortTitle=" (any case, found at any position) replaces the defaults.
// A non-empty `platform_version` (Vellum mode) is appended after a "/", at
// most 31 characters of it.
InstallInfo ParseInstallInfo(std::string_view section_buffer, std::string_view platform_version = {});

// Reads the file in `base_dir`; a missing file keeps the defaults.
InstallInfo ReadInstallInfo(const std::string& base_dir, bool vellum, std::string_view platform_version = {});

}  // namespace kv
