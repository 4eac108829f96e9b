// Start-up values read from the settings store and the parameter text:
// launcher and video settings, CPU values, the settings version.
#pragma once

namespace kv {

// Launcher size and depth, GL driver, Direct3D device, renderer type, engine
// mode, windowed and mouse flags; fills Launcher().video. "wipe" anywhere in
// the parameter text resets them. Everything read is written back.
void ReadLauncherSettings();

// MMX flag, CPU speed ("CPUMHZ", "-cpumhz", measured when 0) and ping count
// ("numpings", 1..32) into Launcher(). A measurement runs in the background:
// read the speed through CpuMhz().
void ReadCpuSettings();
// Ends a measurement still running (at exit; CpuMhz() then keeps what it had).
void StopCpuMeasurement();

// The stored settings version: anything but 0 or 1 shows text 446 and resets
// the launcher's settings. Then 1 is stored. Returns true when it wiped.
bool CheckSettingsVersion();

}  // namespace kv

namespace kv {
// Socket budget from the process's descriptor limit: limit - 8, or 1 when
// that leaves 4 or fewer (`too_few` then set).
int SocketBudgetFor(long long fd_limit, bool* too_few = nullptr);
}  // namespace kv
