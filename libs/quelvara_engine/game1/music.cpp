// The music ring, its mixer stream, the fade timer and the music player.
#include "quelvara_engine/game1/music.h"

#include "quelvara_engine/game1/sys.h"

#include "quelvara_codecs/apc.h"

#include <algorithm>
#include <cstring>

namespace quelvara_engine::music {

namespace {

// The check compares eight bytes, so the array's closing zero takes no part in it.
constexpr char kMagic[] = "ZELK_APC";
constexpr std::uint32_t kHeaderBytes = 32;
// The release trails the read position by this many bytes.
constexpr std::uint32_t kReleaseLag = 26000;
// Ticks the timer catches up at most after a long pause (2 s).
constexpr std::uint32_t kMaxCatchUp = 400;

// Reads little-endian whatever the host's byte order. There is no bounds check, so the caller must
// make sure that four bytes exist from `at` on.
std::uint32_t u32_at(std::span<const std::uint8_t> b, std::size_t at)
{
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16
        | std::uint32_t(b[at + 3]) << 24;
}

} // namespace

std::optional<audio::Pcm> apc_pcm(std::span<const std::uint8_t> bytes)
{
    auto decoded = quelvara_codecs::apc::decode_apc(bytes);
    if (!decoded)
        return std::nullopt;
    audio::Pcm pcm;
    // The samples move into shared, constant storage, so copies of the Pcm share one buffer
    // instead of duplicating it.
    pcm.samples = std::make_shared<const std::vector<std::int16_t>>(std::move(decoded->samples));
    pcm.rate = decoded->rate;
    pcm.channels = decoded->channels;
    return pcm;
}

// ---------------------------------------------------------------- ring

MusicRing::MusicRing(TrackBytes track, std::uint32_t ahead, std::uint32_t step)
    : m_ring(kRingBytes, 0)
    , m_track(track ? std::move(track) : std::make_shared<const std::vector<std::uint8_t>>())
    , m_ahead(ahead)
    , m_step(std::max<std::uint32_t>(step, 1))
{
}

std::uint32_t MusicRing::marker(std::size_t segment) const
{
    // The markers live in the ring's own bytes, four per segment. 1 means filled and 0 means free
    // to refill; the mask turns segment 8 back into 0.
    return u32_at(m_ring, kMarkers + 4 * (segment & 7));
}

void MusicRing::set_marker(std::size_t segment, std::uint32_t value)
{
    std::size_t at = kMarkers + 4 * (segment & 7);
    for (int i = 0; i < 4; ++i)
        m_ring[at + std::size_t(i)] = std::uint8_t(value >> (8 * i));
}

std::int16_t MusicRing::sample_at(std::uint32_t offset) const
{
    if (std::size_t(offset) + 2 > m_ring.size())
        return 0;
    return static_cast<std::int16_t>(std::uint16_t(m_ring[offset] | m_ring[offset + 1] << 8));
}

// Returns fewer bytes than asked near the track's end and 0 once it is used up. Bytes of m_block
// past the returned count keep their older content, so m_remaining, not the block, must limit what
// gets decoded.
std::uint32_t MusicRing::copy_block(std::uint32_t at_most)
{
    auto const& track = *m_track;
    std::uint32_t n = 0;
    if (m_consumed < track.size())
        n = static_cast<std::uint32_t>(std::min<std::size_t>(track.size() - m_consumed, at_most));
    // An empty track has no data pointer to copy from, even for no bytes.
    if (n > 0)
        std::memcpy(m_block.data(), track.data() + m_consumed, n);
    m_consumed += n;
    return n;
}

// Expects the header at the start of m_block. Both decoders restart at step index 0, whose step
// size is 7, with the predictors the header gives; m_remaining counts frames, not bytes.
void MusicRing::take_header()
{
    std::span<const std::uint8_t> b(m_block);
    m_input = kHeaderBytes;
    m_total = m_remaining = u32_at(b, 12);
    m_rate = u32_at(b, 16);
    m_channels[0] = { .step_index = 0, .predictor = static_cast<std::int32_t>(u32_at(b, 20)), .step = 7 };
    m_channels[1] = { .step_index = 0, .predictor = static_cast<std::int32_t>(u32_at(b, 24)), .step = 7 };
    m_stereo = (u32_at(b, 28) & 1) != 0;
}

void MusicRing::write_sample(std::int32_t predictor)
{
    if (std::size_t(m_output) + 2 <= m_ring.size()) {
        auto v = static_cast<std::uint32_t>(predictor);
        m_ring[m_output] = std::uint8_t(v);
        m_ring[m_output + 1] = std::uint8_t(v >> 8);
    }
    // The position moves on even when the sample did not fit, so later samples don't shift.
    m_output += 2;
}

// One input byte makes one frame of four PCM bytes: the high nibble is the first channel, the low
// nibble the second. In mono both nibbles run through channel 0, one after the other. Once
// m_remaining is 0 nothing is written and m_output stays put.
void MusicRing::decode(std::uint32_t frames)
{
    std::uint32_t take = std::min(frames, m_remaining);
    m_remaining -= take;
    int const second = m_stereo ? 1 : 0;
    for (std::uint32_t i = 0; i < take; ++i) {
        unsigned b = m_input < kBlock ? m_block[m_input] : 0;
        ++m_input;
        // The predictor is a wrapping 32-bit sum; the ring keeps its low
        // 16 bits.
        quelvara_codecs::apc::decode_nibble(m_channels[0], b >> 4);
        write_sample(m_channels[0].predictor);
        quelvara_codecs::apc::decode_nibble(m_channels[second], b & 15);
        write_sample(m_channels[second].predictor);
    }
}

bool MusicRing::start()
{
    m_consumed = 0;
    m_output = 0;
    m_fill = 0;
    m_release = 0;
    m_last_release = 0;
    std::uint32_t n = copy_block(kBlock);
    if (n == 0)
        return false;
    // This also zeroes the markers, so it must come before the first set_marker.
    std::fill(m_ring.begin(), m_ring.end(), std::uint8_t { 0 });
    if (std::memcmp(m_block.data(), kMagic, 8) != 0)
        return false;
    take_header();
    if (!m_stereo)
        return false;
    // The header takes the first 32 bytes of this block, so segment 0 gets 32 frames fewer than a
    // full block would give.
    decode(kBlock - kHeaderBytes);
    set_marker(0, 1);
    for (std::size_t segment = 1; segment < 8; ++segment) {
        copy_block(kBlock);
        m_input = 0;
        decode(kBlock);
        set_marker(segment, 1);
    }
    m_playing = true;
    // Output goes back to the ring's start to match m_fill at 0: the first refill overwrites
    // segment 0, once release() has freed it.
    m_output = 0;
    m_read = 0;
    return true;
}

// Frees at most one segment per call, and only when the lagging position has moved more than
// kSegment since the last release.
void MusicRing::release()
{
    if (!m_playing)
        return;
    // Rounds down to a whole step, then wraps into the PCM area. With m_read 1000, m_ahead 500 and
    // m_step 512, 1500 becomes 1024. The mask needs kPcmBytes to be a power of two.
    auto p = static_cast<std::uint32_t>(((m_read + m_ahead) / m_step * m_step) & (kPcmBytes - 1));
    std::uint32_t d = p - kReleaseLag;
    // A position below the last one counts as a new lap, so one ring length is added before the
    // difference is taken.
    std::uint32_t distance = (d < m_last_release ? p + (kPcmBytes - kReleaseLag) : d) - m_last_release;
    if (distance > kSegment) {
        set_marker(m_release, 0);
        m_release = std::uint8_t((m_release + 1) % 8);
        m_last_release = d;
    }
}

// Refills at most one segment per call, and only after its marker has been cleared, so data not
// yet released is not overwritten.
void MusicRing::timer()
{
    release();
    if (!m_playing || marker(m_fill) != 0)
        return;
    m_input = 0;
    std::uint32_t n = copy_block(kBlock);
    decode(kBlock);
    // A track that ends exactly on a block boundary gives a full block here and restarts at the
    // next refill, where n is 0. The tail has to be decoded before take_header() resets
    // m_remaining and the predictors.
    if (n < kBlock) {
        // The track ended inside this block: it starts again from its header
        // within the same refill.
        m_consumed = 0;
        copy_block(kHeaderBytes);
        if (std::memcmp(m_block.data(), kMagic, 8) == 0)
            take_header();
        copy_block(kBlock);
        // The header was copied separately, so the sound data now starts at byte 0 of the block,
        // not at 32 where take_header() left m_input.
        m_input = 0;
        decode(kBlock);
    }
    set_marker(m_fill, 1);
    if (++m_fill == 8) {
        m_fill = 0;
        m_output = 0;
    }
}

std::pair<std::int16_t, std::int16_t> MusicRing::next_frame()
{
    // Only the offset is wrapped; m_read itself keeps counting, and release() works from it.
    auto at = static_cast<std::uint32_t>(m_read & (kPcmBytes - 1));
    m_read += 4;
    return { sample_at(at), sample_at(at + 2) };
}

// Runs the ring's timer by frames delivered instead of by clock, once per 5 ms of sound. A tick
// cut off by the end of `out` carries on in the next call through m_to_tick.
std::size_t MusicRingSource::read(std::span<std::int16_t> out)
{
    std::size_t const frames = out.size() / 2;
    std::size_t done = 0;
    while (done < frames) {
        if (m_to_tick == 0) {
            std::uint64_t c = 5 * std::uint64_t(m_ring.rate());
            std::uint64_t k = m_ticks;
            // Taking the difference of two rounded totals spreads the fraction without drift. At
            // 22050 Hz the ticks last 110, 110, 110 and 111 frames, which is 441 in 20 ms.
            m_to_tick = (c * (k + 1)) / 1000 - (c * k) / 1000;
            ++m_ticks;
            // A header rate below 200 Hz gives ticks without frames; one
            // frame a tick keeps the stream moving.
            if (m_to_tick == 0)
                m_to_tick = 1;
        }
        std::size_t m = static_cast<std::size_t>(std::min<std::uint64_t>(m_to_tick, frames - done));
        for (std::size_t i = 0; i < m; ++i) {
            auto [l, r] = m_ring.next_frame();
            out[2 * (done + i)] = l;
            out[2 * (done + i) + 1] = r;
        }
        done += m;
        m_to_tick -= m;
        if (m_to_tick == 0) {
            // While any holder's flag is set, segments are still released but not refilled, and
            // reading goes on over what the ring holds.
            bool held = std::any_of(m_holders.begin(), m_holders.end(), [](auto const* f) { return f->load(); });
            if (held)
                m_ring.release();
            else
                m_ring.timer();
        }
    }
    return frames;
}

// ---------------------------------------------------------------- fades

void MusicFade::tick()
{
    // Runs once per 5 ms. Each fade steps when more than 4 ticks have passed since its last step,
    // so at most every 25 ms.
    ++ticks;
    auto const t = static_cast<std::int32_t>(ticks);
    if (music_state == kDucking) {
        // -1 means the target is not worked out yet. With full_level 100 and duck_percent 30 it
        // becomes 70, and restore_level keeps 100 for the later rise.
        if (duck_target == -1) {
            duck_target = std::max(full_level - duck_percent * full_level / 100, 0);
            restore_level = full_level;
            if (duck_target >= music_level) {
                duck_target = -1;
                music_state = kIdle;
                return;
            }
        }
        if (t - music_step_tick > 4) {
            music_step_tick = t;
            music_level = std::uint8_t(music_level - 1);
        }
        if (duck_target >= music_level) {
            music_state = kIdle;
            duck_target = -1;
        }
    }
    if (new_sound_state == 2) {
        if (t - new_sound_step_tick > 4) {
            new_sound_step_tick = t;
            // Falls by 2 a step: from 127 it takes 64 steps, or 1.6 s, to reach 0.
            new_sound_level = std::max(new_sound_level - 2, 0);
            new_sound_changed = true;
        }
        if (new_sound_level <= 0) {
            new_sound_ended = true;
            new_sound_state = 0;
        }
    }
    if (music_state == kRising) {
        if (t - music_step_tick > 4) {
            music_step_tick = t;
            if (music_level < 255)
                music_level = std::uint8_t(music_level + 1);
        }
        if (music_level >= restore_level)
            music_state = kIdle;
    }
}

void SoundTimer::run(std::uint64_t now)
{
    std::uint64_t last = last_tick.value_or(now);
    std::uint64_t elapsed = now >= last ? now - last : 0;
    std::uint64_t ticks = elapsed / 5;
    // Only whole ticks are used up: 12 ms gives 2 ticks and leaves 2 ms for the next run. Ticks
    // over kMaxCatchUp are dropped, not postponed. The first run, or a clock that went back, gives
    // no ticks.
    last_tick = last + 5 * ticks;
    if (elapsed >= 5) {
        for (std::uint64_t i = 0; i < std::min<std::uint64_t>(ticks, kMaxCatchUp); ++i)
            fade.tick();
    }
    // Levels go up to 255 but the mixer gets at most 127, so changes above that are not heard.
    if (music_voice)
        mixer.set_volume(*music_voice, std::min<std::uint8_t>(fade.music_level, 127), 0);
    // The exchange stands first so that the flag is cleared even when there is no voice.
    if (std::exchange(fade.new_sound_changed, false) && new_sound_voice)
        mixer.set_volume(*new_sound_voice, static_cast<std::uint8_t>(std::clamp(fade.new_sound_level, 0, 127)), 0);
    if (std::exchange(fade.new_sound_ended, false)) {
        if (new_sound_voice)
            mixer.stop(*new_sound_voice);
        new_sound_stopped = true;
    }
}

// ---------------------------------------------------------------- player

Music::Music(sys::Sys& sys)
    : m_timer(std::make_shared<SoundTimer>(SoundTimer { {}, {}, {}, sys.mixer, MusicFade {}, false }))
{
    // The callback shares ownership of the timer, so it stays valid even if this Music is
    // destroyed first.
    std::shared_ptr<SoundTimer> timer = m_timer;
    sys.add_timer([timer](std::uint64_t now) { timer->run(now); });
}

bool Music::playing_now() const
{
    return m_timer->music_voice && m_timer->mixer.is_playing(*m_timer->music_voice);
}

void Music::halt()
{
    if (m_timer->music_voice)
        m_timer->mixer.stop(*m_timer->music_voice);
    m_timer->music_voice.reset();
    playing = false;
}

// With `keep`, a fade already under way in either direction is left to finish, though a given
// percent is still stored.
void Music::duck(bool keep, std::optional<std::uint8_t> percent)
{
    auto& f = m_timer->fade;
    if (percent)
        f.duck_percent = *percent;
    if (keep && (f.music_state == MusicFade::kRising || f.music_state == MusicFade::kDucking))
        return;
    f.music_state = MusicFade::kDucking;
}

void Music::unduck(std::optional<std::uint8_t> percent)
{
    auto& f = m_timer->fade;
    f.music_state = MusicFade::kRising;
    if (percent)
        f.duck_percent = *percent;
}

void Music::set_music_voice(std::uint64_t voice)
{
    // The voice stays silent until the next SoundTimer::run applies the fade's level.
    m_timer->mixer.set_volume(voice, 0, 0);
    m_timer->music_voice = voice;
    playing = true;
}

void Music::start_fade_in()
{
    auto& f = m_timer->fade;
    f.music_level = 0;
    f.music_state = MusicFade::kRising;
    f.restore_level = f.full_level;
}

void Music::set_full_level(std::uint8_t level)
{
    m_timer->fade.full_level = level;
    m_timer->fade.restore_level = level;
}

std::uint64_t Music::start_new_sound(audio::Pcm pcm, std::uint8_t volume)
{
    auto& t = *m_timer;
    // An earlier sound's fade must be cleared first, or its end would stop the new voice.
    t.fade.new_sound_state = 0;
    t.fade.new_sound_changed = false;
    t.fade.new_sound_ended = false;
    t.new_sound_stopped = false;
    if (t.new_sound_voice)
        t.mixer.stop(*t.new_sound_voice);
    std::uint64_t id = t.mixer.play(std::move(pcm), false, std::min<std::uint8_t>(volume, 127), 0);
    t.new_sound_voice = id;
    return id;
}

void Music::stop_new_sound()
{
    if (m_timer->new_sound_voice)
        m_timer->mixer.stop(*m_timer->new_sound_voice);
    m_timer->new_sound_voice.reset();
}

bool Music::new_sound_active() const
{
    // The id stays set after a sound ends, so the mixer has to be asked as well.
    return m_timer->new_sound_voice && m_timer->mixer.is_playing(*m_timer->new_sound_voice);
}

void Music::fade_out_new_sound(std::uint8_t level)
{
    auto& f = m_timer->fade;
    f.new_sound_level = f.new_sound_start_level = level;
    // Stamping the current tick delays the first step by five ticks; an old stamp would let it
    // happen at once.
    f.new_sound_step_tick = static_cast<std::int32_t>(f.ticks);
    f.new_sound_state = 2;
}

void Music::set_new_sound_volume(std::uint8_t volume)
{
    auto& t = *m_timer;
    if (!t.new_sound_voice)
        return;
    // Passes the voice's second volume value back unchanged, and does nothing if the mixer reports
    // no volume for it.
    if (auto playing_now = t.mixer.voice_volume(*t.new_sound_voice))
        t.mixer.set_volume(*t.new_sound_voice, std::min<std::uint8_t>(volume, 127), playing_now->second);
}

// Reading clears the flag, so each faded-out stop is reported once.
bool Music::take_new_sound_stopped() { return std::exchange(m_timer->new_sound_stopped, false); }

} // namespace quelvara_engine::music
