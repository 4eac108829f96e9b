// The player profile's config record, lent to the subsystems that read or
// change it without owning it (the browser's rate and name).
#pragma once

namespace kv {

// Once the profile record exists; the browser then reads and writes the
// record instead of config.cfg.
void InstallProfileForOthers();
// Before the profile record goes: the others fall back to config.cfg.
void RemoveProfileForOthers();

}  // namespace kv
