#pragma once

namespace kite {

/// The ALSA library writes its own error lines to stderr ("ALSA lib pcm.c:2666:(snd_pcm_open_noupdate)
/// Unknown PCM default", eight of them on a machine without a sound card) while SDL looks for an audio
/// device. routeAlsaMessages sends them to the debug trace instead, which only a verbose run prints.
/// Call it before the audio subsystem starts; it does nothing where libasound cannot be loaded.
///
///     routeAlsaMessages();
///     SdlAudioEngine::install();
void routeAlsaMessages();

} // namespace kite
