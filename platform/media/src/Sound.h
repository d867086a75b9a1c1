#pragma once
// A decoded sound file. Without a mixer it carries only its length.
#include <SDL_mixer.h>

#include <filesystem>

namespace media {

class Sound {
public:
    Sound(Mix_Chunk* chunk, double duration) : m_chunk(chunk), m_duration(duration) {}
    ~Sound() {
        // Safe after the output has closed too: the mixer then only frees the memory.
        if (m_chunk) Mix_FreeChunk(m_chunk);
    }
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    Mix_Chunk* chunk() const { return m_chunk; }
    double duration() const { return m_duration; }

private:
    Mix_Chunk* m_chunk;
    double m_duration;
};

}  // namespace media
