#pragma once
// SDL2_mixer's functions, loaded when the audio output first opens rather than linked: the
// library's decoders bring some thirty more shared libraries, which every start would otherwise
// map and relocate before main although nothing needs them before the first sound.
#include <SDL_mixer.h>

#include <string>

namespace media {

// The functions of SDL2_mixer the engine uses (and the tests ask), named without their "Mix_".
#define MZ_MIXER_FUNCTIONS(X)                                                                        \
    X(OpenAudioDevice) X(CloseAudio) X(QuerySpec) X(Init) X(Quit) X(AllocateChannels) X(LoadWAV)      \
    X(FreeChunk) X(PlayChannel) X(Pause) X(Resume) X(HaltChannel) X(Playing) X(LoadMUS) X(FreeMusic) \
    X(MusicDuration) X(FadeInMusicPos) X(PauseMusic) X(ResumeMusic) X(PausedMusic) X(HaltMusic)      \
    X(PlayingMusic) X(GetMusicPosition)

struct Mixer {
#define MZ_MIXER_POINTER(name) decltype(&Mix_##name) name = nullptr;
    MZ_MIXER_FUNCTIONS(MZ_MIXER_POINTER)
#undef MZ_MIXER_POINTER

    // The library the engine loads: $MAZZOLIN_MIXER_LIBRARY when set (tests name one that is
    // missing), else the system's SDL2_mixer.
    static std::string libraryName();
    // Loads the library and resolves every function above. Nothing when it does not load or
    // lacks one, with why in `error`; a failed load is tried again next time. A loaded library
    // stays for the whole process (sounds decoded by it may outlive any output). Any thread.
    static const Mixer* load(const std::string& library, std::string& error);
};

}  // namespace media
