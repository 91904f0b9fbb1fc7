// The music stream's ring over game 2's mixer: the samples of the voice in
// slot 0, reached under the mixer's lock one operation at a time.
#pragma once

#include "quelvara2_engine/sound/music.h"
#include "quelvara2_engine/sound/voices.h"

namespace quelvara2_engine::sound {

class MusicRing final : public music::Ring {
public:
    explicit MusicRing(Voices voices) : m_voices(std::move(voices)) { }

    // The play position of slot 0 in bytes; none when the slot is empty.
    std::optional<std::int32_t> cursor() const override;
    void set_cursor(std::int32_t offset) override;
    // Copies into slot 0's samples, first making them its own when another
    // holder shares them, so that no reader of the old samples sees the write.
    void write(std::int32_t offset, std::span<const std::int16_t> samples) override;

private:
    Voices m_voices;
};

} // namespace quelvara2_engine::sound
