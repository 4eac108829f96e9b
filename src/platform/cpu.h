// Processor probes for the engine's CPU values.
#pragma once

namespace kv {

// True when the processor reports MMX (identification function 1, bit 23).
bool CpuHasMmx();
// True when the processor has a readable time-stamp counter (bit 4).
bool CpuHasTsc();
// Measures the counter's rate in MHz: waits 250 ms, reads it, waits 1000 ms
// more, reads it again; (difference + 500000) / 1000000. 166 without a counter.
int MeasureCpuMhz();

}  // namespace kv
