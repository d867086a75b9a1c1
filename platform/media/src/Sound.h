#pragma once
// What a player plays: a sound decoded whole (effects), or a file the mixer decodes piece by
// piece as it plays (music).
#include "media/Mixer.h"

#include <cstdint>
#include <filesystem>

namespace media {

// A decoded sound file. Without a mixer it carries only its length.
class Sound {
public:
    Sound(const Mixer* mixer, Mix_Chunk* chunk, double duration) : m_mixer(mixer), m_chunk(chunk), m_duration(duration) {}
    ~Sound() {
        // Safe after the output has closed too: the mixer then only frees the memory.
        if (m_chunk) m_mixer->FreeChunk(m_chunk);
    }
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    Mix_Chunk* chunk() const { return m_chunk; }
    double duration() const { return m_duration; }

private:
    const Mixer* m_mixer;  // the library that decoded it
    Mix_Chunk* m_chunk;
    double m_duration;
};

// A sound file streamed through the mixer's music interface. Nothing is read until it is
// opened; the decoder it then holds belongs to the output of that moment, so the engine closes
// it before that output closes, and it opens again for the next one.
class Stream {
public:
    explicit Stream(std::filesystem::path file) : m_file(std::move(file)) {}
    ~Stream() { close(); }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    const std::filesystem::path& file() const { return m_file; }
    Mix_Music* music() const { return m_music; }
    std::uint64_t generation() const { return m_generation; }
    // Length of one pass in seconds, known once opened (0 when the decoder cannot tell).
    double duration() const { return m_duration; }
    // True once the file has been found undecodable: it is not tried again.
    bool failed() const { return m_failed; }
    void markFailed() { m_failed = true; }

    void attach(const Mixer* mixer, Mix_Music* music, std::uint64_t generation, double duration) {
        close();
        m_mixer = mixer;
        m_music = music;
        m_generation = generation;
        if (duration > 0) m_duration = duration;
    }
    // Frees the decoder (halting the music first when it is this one); the length stays known.
    void close() {
        if (m_music) m_mixer->FreeMusic(m_music);
        m_music = nullptr;
    }

private:
    std::filesystem::path m_file;
    const Mixer* m_mixer = nullptr;  // the library that opened the decoder
    Mix_Music* m_music = nullptr;
    std::uint64_t m_generation = 0;
    double m_duration = 0;
    bool m_failed = false;
};

}  // namespace media
