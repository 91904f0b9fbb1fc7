// Game 5's music channels: playlists, streamed tracks, fades and the
// ducking level, played through the game-3 mixer.
#include "quelvara3_engine/quelvara5/music.h"
#include "quelvara3_engine/quelvara5/stage.h"

#include "quelvara4_data/audio.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

namespace quelvara3_engine::quelvara5_play {

namespace {

using quelvara4_data::vorbis::VorbisStream;

// The length of a fade tick in seconds. music_update runs tick_channel at this pace whatever the
// frame rate.
constexpr double kTick = 1.0 / 60.0;

std::string playlist_path(std::string_view name) { return fmt::format("datas/sounds/music/{}.mls", lossy(name)); }

// Track names come from the playlist as raw bytes and bring their own extension, so none is added,
// unlike in playlist_path.
std::string track_path(std::vector<std::uint8_t> const& name)
{
    return fmt::format("datas/sounds/music/{}", lossy(std::string_view(reinterpret_cast<char const*>(name.data()), name.size())));
}

} // namespace

// ---------------------------------------------------------------------------
// Track decoders

TrackDecoder::TrackDecoder(std::variant<std::unique_ptr<VorbisStream>, Wav> kind)
    : m_kind(std::move(kind))
{
}

// Chooses the decoder by content, not by file name: data starting with "RIFF" has to be PCM WAVE,
// and anything else is tried as Vorbis. An empty result means that neither fits.
std::optional<TrackDecoder> TrackDecoder::open(SharedBytes bytes)
{
    if (!bytes)
        return std::nullopt;
    auto const& file = *bytes;
    if (file.size() >= 4 && std::memcmp(file.data(), "RIFF", 4) == 0) {
        // Format tag 1 is plain PCM. Zero channels must be refused here, since the frame size
        // below would be 0 and the remainder would divide by it.
        auto info = quelvara4_data::audio::wav_info(file);
        if (!info || info->format_tag != 1 || info->channels == 0
            || (info->bits_per_sample != 8 && info->bits_per_sample != 16))
            return std::nullopt;
        std::uint8_t const sample_bytes = info->bits_per_sample == 8 ? 1 : 2;
        // A frame is one sample for every channel, 4 bytes in 16-bit stereo. The length is cut to
        // whole frames, so 1003 bytes become 1000 and read() never meets half a frame.
        std::uint64_t const frame = std::uint64_t(sample_bytes) * info->channels;
        // wav_info has checked the chunk against the file's size.
        std::uint64_t const length = info->data_length - info->data_length % frame;
        // Written as a subtraction so that a huge length can't overflow a sum; the first test
        // keeps the subtraction from going below zero.
        if (info->data_offset > file.size() || length > file.size() - info->data_offset)
            return std::nullopt;
        // Copies out just the sample data, so positions in read() count from 0 and the header
        // plays no part there.
        auto data = std::make_shared<const std::vector<std::uint8_t>>(file.begin() + std::ptrdiff_t(info->data_offset),
            file.begin() + std::ptrdiff_t(info->data_offset + length));
        return TrackDecoder(Wav { std::move(data), 0, sample_bytes, info->sample_rate, info->channels });
    }
    auto stream = VorbisStream::create(std::move(bytes));
    if (!stream)
        return std::nullopt;
    return TrackDecoder(std::make_unique<VorbisStream>(std::move(*stream)));
}

// Appends to `out` without clearing it and returns the number of frames, not samples. For WAVE
// data, 0 means the end, provided max_frames is not 0.
std::size_t TrackDecoder::read(std::vector<std::int16_t>& out, std::size_t max_frames)
{
    if (auto* vorbis = std::get_if<std::unique_ptr<VorbisStream>>(&m_kind))
        return (*vorbis)->read(out, max_frames);
    auto& wav = std::get<Wav>(m_kind);
    std::size_t const frame = std::size_t(wav.sample_bytes) * wav.channels;
    std::size_t const frames = std::min(max_frames, (wav.data->size() - wav.position) / frame);
    std::uint8_t const* p = wav.data->data() + wav.position;
    std::size_t const samples = frames * wav.channels;
    out.reserve(out.size() + samples);
    for (std::size_t i = 0; i < samples; ++i) {
        // 8-bit WAVE samples are unsigned with silence at 128. Shifting and flipping the top bit
        // makes them signed: 128 becomes 0, 0 becomes -32768 and 255 becomes 32512. 16-bit samples
        // are put together low byte first.
        if (wav.sample_bytes == 1)
            out.push_back(std::int16_t(std::uint16_t((p[i] << 8) ^ 0x8000)));
        else
            out.push_back(std::int16_t(std::uint16_t(p[2 * i] | (p[2 * i + 1] << 8))));
    }
    wav.position += frames * frame;
    return frames;
}

std::uint32_t TrackDecoder::rate() const
{
    if (auto const* vorbis = std::get_if<std::unique_ptr<VorbisStream>>(&m_kind))
        return (*vorbis)->rate();
    return std::get<Wav>(m_kind).rate;
}

std::uint16_t TrackDecoder::channels() const
{
    if (auto const* vorbis = std::get_if<std::unique_ptr<VorbisStream>>(&m_kind))
        return std::uint16_t(std::min<std::size_t>((*vorbis)->channels(), 0xFFFF));
    return std::get<Wav>(m_kind).channels;
}

// ---------------------------------------------------------------------------
// Channels

std::uint32_t Stage::draw()
{
    // A linear congruential generator that returns 15 bits, 0 to 32767. Every call moves the seed
    // on, so an extra call changes all later picks.
    m_seed = m_seed * 214013u + 2531011u;
    return (m_seed >> 16) & 0x7FFFu;
}

// The music volume option comes in through `level`, which music_update and the ducking maintain. A
// level of 0.5, a master volume of 0.8 and a channel gain of 1 give 0.4.
float Stage::music_gain(std::size_t channel) const
{
    auto const& l = m_music.level;
    if (l.muted)
        return 0.0f;
    return l.level * m_options.master_vol * m_music.channels[channel].gain;
}

void Stage::music_play(std::uint32_t channel, std::string_view name)
{
    if (channel >= kMusicChannels) {
        // Shown as a signed number, so 0xFFFFFFFF appears in the warning as -1.
        warn(fmt::format("music channel {}", std::int32_t(channel)));
        return;
    }
    auto& c = m_music.channels[channel];
    // A playing channel is not interrupted. A different name is remembered, replacing any earlier
    // one, and starts when a stop or fade-out ends the channel; asking for the name already
    // playing changes nothing.
    if (c.stream) {
        if (name != c.name)
            c.pending = std::string(name);
        return;
    }
    std::string const path = playlist_path(name);
    if (!stays_inside(path)) {
        warn(fmt::format("{}: leaves the game folder", path));
        return;
    }
    auto bytes = m_files->read(path);
    if (!bytes) {
        warn(fmt::format("{}: not found", path));
        return;
    }
    Playlist list = Playlist::parse_quelvara5(*bytes);
    // Besides leaving the channel untouched, this keeps the remainder below from dividing by zero.
    if (list.tracks.empty())
        return;
    std::size_t const first = list.rnd ? draw() % list.tracks.size() : 0;
    c.name = std::string(name);
    c.playlist = std::move(list);
    c.pending.clear();
    music_track(channel, first);
}

// Starts one track of the channel's playlist. Repeats, gain and fade are set before the file is
// opened; if that fails, the channel is left without a stream and music_play treats it as free.
void Stage::music_track(std::uint32_t channel, std::size_t index)
{
    if (channel >= kMusicChannels)
        return;
    auto& c = m_music.channels[channel];
    if (!c.playlist || index >= c.playlist->tracks.size())
        return;
    auto const& track = c.playlist->tracks[index];
    std::string const path = track_path(track.name);
    // Counts the plays still to come, including this one: -1 repeats for ever, and 0 or 1 in the
    // playlist means a single play.
    c.loops_left = track.count == quelvara3_data::tidefall2004_mls::kForever ? -1 : track.count <= 1 ? 1 : track.count;
    c.track = index;
    // The playlist holds whole numbers: a volume of 80 becomes a gain of 0.8, and a fade-in of
    // 1500 becomes 1.5 seconds.
    float const v = float(track.vol) * 0.01f;
    float const f = float(track.tpsfi) * 0.001f;
    if (f != 0.0f) {
        c.gain = 0.0f;
        c.fade_from = 0.0f;
        c.fade_to = v;
        c.fade_duration = f;
        c.fade = FadeState::Rising;
    } else {
        c.gain = v;
        c.fade = FadeState::None;
    }
    c.stream.reset();
    if (!stays_inside(path)) {
        warn(fmt::format("{}: leaves the game folder", path));
        return;
    }
    auto bytes = m_files->read(path);
    if (!bytes) {
        warn(fmt::format("{}: not found", path));
        return;
    }
    auto shared = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
    auto decoder = TrackDecoder::open(shared);
    if (!decoder) {
        warn(fmt::format("{}: neither Ogg Vorbis nor PCM WAVE", path));
        return;
    }
    if (m_audio) {
        core::Channel fresh;
        fresh.rate = decoder->rate();
        fresh.channels = std::uint16_t(decoder->channels() <= 1 ? 1 : decoder->channels());
        // Needs c.gain, so the fade setup above has to come first. A track that fades in thus
        // enters the mixer at gain 0.
        float const g = music_gain(channel);
        fresh.gains = { g, g };
        m_audio->put(kMusicSlot + channel, std::move(fresh));
    }
    // The stream keeps the file's bytes, so that stream_channel can decode them again for each
    // repeat.
    c.stream.emplace(MusicStream { std::move(shared), std::move(*decoder), 0, false });
}

// Leaves `pending` alone, so that the callers can still start the playlist waiting there.
void Stage::stop_channel(std::size_t channel)
{
    auto& c = m_music.channels[channel];
    if (m_audio)
        m_audio->stop(kMusicSlot + channel);
    c.stream.reset();
    c.playlist.reset();
    c.name.clear();
    c.fade = FadeState::None;
}

void Stage::music_stop(std::uint32_t channel, float fade)
{
    if (channel >= kMusicChannels)
        return;
    auto& c = m_music.channels[channel];
    // With a fade nothing stops yet: tick_channel brings the gain down, then stops the channel and
    // starts a pending playlist.
    if (fade > 0.0f) {
        c.fade_from = c.gain;
        c.fade_to = 0.0f;
        c.fade_duration = fade;
        c.fade = FadeState::FallingThenStop;
        return;
    }
    stop_channel(channel);
    // The original kept a playlist asked for while the channel played but
    // never started it after a stop without fade.
    if (m_fixes.music_fades && !c.pending.empty()) {
        // The name is moved to a local first, because music_play receives a view of it and clears
        // `pending` on its way.
        std::string next = std::exchange(c.pending, {});
        info(fmt::format("music channel {}: {} follows the stop", channel, lossy(next)));
        music_play(channel, next);
    }
}

void Stage::music_fade(std::uint32_t channel, float volume, float time)
{
    if (channel >= kMusicChannels)
        return;
    auto& c = m_music.channels[channel];
    c.fade_from = c.gain;
    c.fade_to = volume;
    c.fade_duration = time;
    // The direction decides which end test tick_channel uses. An equal volume counts as falling
    // and so ends at the first tick.
    c.fade = c.gain >= volume ? FadeState::Falling : FadeState::Rising;
}

// ---------------------------------------------------------------------------
// The frame

void Stage::stream_channel(std::size_t channel)
{
    auto& c = m_music.channels[channel];
    auto& s = *c.stream;
    std::size_t const slot = kMusicSlot + channel;
    // Keeps the mixer a fixed number of frames ahead of what it has played. The caller has checked
    // that both the audio and the stream exist.
    std::uint64_t const target = m_audio->played(slot).value_or(0) + kMusicLookAhead;
    bool restarted = false;
    std::vector<std::int16_t> block;
    while (!s.ended && s.pushed < target) {
        block.clear();
        std::size_t const frames = s.decoder.read(block, kMusicBlock);
        if (frames > 0) {
            restarted = false;
            m_audio->push(slot, block);
            s.pushed += frames;
            continue;
        }
        // The end of the data: repeat the track or end the stream. A file
        // that decodes to nothing ends after one restart.
        if (std::uint32_t(c.loops_left) < 2 || restarted) {
            // Ends the decoding only. Frames already pushed go on playing, and music_update waits
            // for them before it moves to the next track.
            s.ended = true;
            break;
        }
        // With 3 plays the count goes 3, 2, 1, and the data ends for good at 1. The endless -1 is
        // not lowered; read as unsigned it is far above 2, so the test above lets it repeat.
        if (c.loops_left > 1)
            --c.loops_left;
        auto again = TrackDecoder::open(s.bytes);
        if (!again) {
            s.ended = true;
            break;
        }
        s.decoder = std::move(*again);
        // Cleared again once a block has been decoded. `pushed` is not reset, because the repeat
        // goes on in the same mixer channel.
        restarted = true;
    }
    // Set on every update, even if nothing was pushed, so that fades, ducking and volume changes
    // reach sound already waiting.
    float const g = music_gain(channel);
    m_audio->set_gain(slot, { g, g });
}

void Stage::tick_channel(std::size_t channel)
{
    auto& c = m_music.channels[channel];
    if (c.fade == FadeState::None)
        return;
    // Kept aside because c.fade is cleared before the code decides whether the channel has to
    // stop.
    FadeState const state = c.fade;
    // Takes the pending name, stops the channel, then starts that playlist. The stop has to come
    // first, or music_play would find a stream and only queue the name again.
    auto finish = [&](bool start_pending) {
        std::string next = start_pending ? std::exchange(c.pending, {}) : std::string();
        stop_channel(channel);
        if (!next.empty())
            music_play(std::uint32_t(channel), next);
    };
    // A fade without length takes effect on this tick, which also keeps the division below away
    // from zero.
    if (c.fade_duration <= 0.0f) {
        c.gain = c.fade_to;
        c.fade = FadeState::None;
        if (state == FadeState::FallingThenStop)
            finish(true);
        return;
    }
    if (!c.stream)
        return;
    // 60 ticks a second: the original stepped as if there were 15.
    float const ticks_per_second = m_fixes.music_fades ? 60.0f : 15.0f;
    // An equal step for each tick: from 1 to 0 in 2 seconds at 60 ticks is 120 steps of 1/120.
    // With 15 the same fade takes 30 steps, half a second.
    c.gain += (c.fade_to - c.fade_from) / (c.fade_duration * ticks_per_second);
    if (state == FadeState::Rising) {
        if (c.gain >= c.fade_to) {
            c.gain = c.fade_to;
            c.fade = FadeState::None;
        }
        return;
    }
    if (c.gain <= c.fade_to) {
        c.gain = c.fade_to;
        c.fade = FadeState::None;
        // A fade down to exactly 0 also ends the channel, even when it was started by music_fade
        // and not by music_stop.
        if (state == FadeState::FallingThenStop || c.fade_to == 0.0f)
            finish(true);
    }
}

void Stage::music_update(double dt)
{
    auto& l = m_music.level;
    // The option is compared with its last value and not with the level, which ducking moves away
    // from it. Otherwise every frame would undo the ducking.
    if (m_options.music_vol != l.last_music_vol) {
        l.level = m_options.music_vol;
        l.last_music_vol = m_options.music_vol;
    }
    if (l.fading) {
        l.elapsed += float(dt);
        // Linear over the duration: from 0.8 to 0.4 in one second, the level is 0.7 after a
        // quarter of a second.
        float const t = l.elapsed / l.duration;
        if (t < 1.0f) {
            l.level = l.from + t * (l.to - l.from);
        } else {
            l.level = l.to;
            l.fading = false;
        }
    }
    if (m_audio)
        for (std::size_t k = 0; k < kMusicChannels; ++k)
            if (m_music.channels[k].stream)
                stream_channel(k);
    l.tick_clock += dt;
    // Runs as many ticks as the time allows and keeps the rest. A frame of 0.04 seconds gives two
    // ticks and leaves about 0.0067 for the next frame.
    while (l.tick_clock >= kTick) {
        l.tick_clock -= kTick;
        for (std::size_t k = 0; k < kMusicChannels; ++k)
            tick_channel(k);
    }
    for (std::size_t k = 0; k < kMusicChannels; ++k) {
        auto& c = m_music.channels[k];
        if (!c.stream || !c.stream->ended || !c.playlist)
            continue;
        // The decoder finishes ahead of the sound, so the next track has to wait until the mixer
        // has played what it holds.
        if (m_audio && m_audio->is_playing(kMusicSlot + k))
            continue;
        std::size_t const count = c.playlist->tracks.size();
        std::size_t next = c.track + 1;
        // Looping is tested before random order, so a list with both flags draws only its first
        // track and then goes on in order.
        if (c.playlist->looped) {
            if (next >= count)
                next = 0;
        } else if (c.playlist->rnd) {
            // The same track may be drawn twice running, and such a list does not end by itself.
            // `count` is not 0, because music_play refuses empty lists.
            next = draw() % count;
        } else if (next >= count) {
            stop_channel(k);
            continue;
        }
        music_track(std::uint32_t(k), next);
    }
}

void Stage::hold_sound(bool hold)
{
    if (!m_audio)
        return;
    for (std::size_t k = 0; k < 4; ++k)
        m_audio->set_held(kMusicSlot + k, hold);
    // Music is only held and can go on later, but sound and voice are stopped, so releasing the
    // hold does not bring them back.
    if (hold) {
        m_audio->stop(kSoundSlot);
        m_audio->stop(kVoiceSlot);
        m_sound_path.reset();
    }
}

// Calls are counted, so overlapping ones lower the music once. The first starts a one-second fade
// to half the current level, from 0.8 to 0.4.
void Stage::duck()
{
    auto& l = m_music.level;
    if (l.ducks == 0) {
        l.fading = true;
        l.from = l.level;
        l.to = std::clamp(l.level * 0.5f, 0.0f, 1.0f);
        l.elapsed = 0.0f;
        l.duration = 1.0f;
    }
    ++l.ducks;
}

void Stage::unduck()
{
    // A call without a matching duck() is ignored, which keeps the count from going below zero.
    auto& l = m_music.level;
    if (l.ducks == 0)
        return;
    if (--l.ducks == 0) {
        l.fading = true;
        l.from = l.level;
        // Goes back to the volume option as it is now, not to the level before the ducking, so a
        // change made in the meantime is respected.
        l.to = std::clamp(m_options.music_vol, 0.0f, 1.0f);
        l.elapsed = 0.0f;
        l.duration = 1.0f;
    }
}

} // namespace quelvara3_engine::quelvara5_play
