// The launcher's sound output on SDL2_mixer: the one device that music
// streams and interface sounds share. There is no CD drive or mixer
// control on this platform; the music code's CD side finds none.
#pragma once
#include <functional>
#include <string>

namespace kv {

// Opens the device (22050 Hz, 16 bits, stereo) unless it is open. False when
// there is no usable device; that is said once on standard error.
bool OpenAudioDevice();
void CloseAudioDevice();
bool AudioDeviceOpen();

// Tests watch what is started and stopped: "music play <path>", "music
// stop", "music pause", "music resume", "music volume <n>", "sound <name>",
// "sound stop".
using AudioObserver = std::function<void(const std::string& event)>;
void SetAudioObserver(AudioObserver observer);
void NotifyAudio(const std::string& event);

}  // namespace kv
