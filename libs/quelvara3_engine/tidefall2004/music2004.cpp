// The 2004 music player: playlist slots, fades, volumes and repeat counts,
// the five Ogg streams that feed the mixer, and the engine's backend.
#include "quelvara3_engine/tidefall2004/music2004.h"

#include "quelvara3_data/tokens.h"
#include "quelvara_base/byte_reader.h"
#include "quelvara_base/checked.h"
#include "quelvara_base/log.h"

#include <algorithm>

namespace quelvara3_engine::music2004 {

namespace tokens = quelvara3_data::tokens;
namespace qvl = quelvara3_data::qvl;
using quelvara3_data::tidefall2004_mls::kForever;
using quelvara3_data::tidefall2004_mls::Playlist;

namespace {

// Turns the script's music commands into playlist changes and volume fades, and decodes the
// resulting Ogg streams ahead of the mixer. A start command goes through load_music, which parses
// the playlist, to play, which opens one track through the Backend. Fades and track changes then
// advance in tick, which must run at a steady rate because fade lengths are counted in ticks.
// OggSlots::pump restarts streams by itself and reports the slots that passed an end-of-track
// point; once set_ended has marked such a slot, a tick counts the play or moves on to the next
// track.
constexpr char kMusic2004Log[] = "quelvara3_engine::music2004";

// The player's constants are 32-bit floats used widened.
constexpr double kC1 = double(0.01f);
// Scales percent to the mixer's range: 100 x 2.55 = 255. The widened float differs slightly from
// the double 2.55, so a plain double literal could change a volume that lies next to a whole
// number.
constexpr double kC2 = double(2.55f);
// Ticks per millisecond: 1000 ms make about 15 steps.
constexpr double kC3 = double(0.015f);

// Field k (from 1) of a command's text; empty when missing.
tokens::Bytes field(std::string_view text, int k)
{
    tokens::Reader reader(tokens::bytes_of(text));
    tokens::Bytes word;
    for (int i = 0; i < k; ++i)
        word = reader.word();
    return word;
}

std::int32_t number(tokens::Bytes field) { return qvl::atoi(field); }

// One fade step, unrounded: the caller compares it before storing it as f32.
double fade_step(float v, float target, float start, std::int32_t ms)
{
    // From 0 to 90 in 2000 ms this adds 90 / 30 = 3 per tick. The step is taken from `start`, not
    // from `v`, so it stays the same through the whole fade.
    return double(v) + (double(target) - double(start)) / (double(ms) * kC3);
}

bool ends_with_mls(std::string_view name)
{
    // Without this test the subtraction below would wrap for a short name and substr would throw.
    if (name.size() < 4)
        return false;
    auto tail = tokens::lower(tokens::bytes_of(name.substr(name.size() - 4)));
    return tokens::view_of(tail) == ".mls";
}

} // namespace

// ---- Commands ----

std::int32_t Music2004::couche(std::string_view text)
{
    auto lower = tokens::lower(tokens::bytes_of(text));
    std::string_view l = tokens::view_of(lower);
    // "COUCHE3" gives 3, as the text was lowered first. "couche7" fails the digit test and gives 7
    // through the line below, so callers must check the range themselves.
    if (l.size() == 7 && l.starts_with("couche") && l[6] >= '1' && l[6] <= '5')
        return l[6] - '0';
    return qvl::atoi(tokens::strip_letters(tokens::bytes_of(text)));
}

void Music2004::start_musik_value(Backend& backend, std::string_view text)
{
    auto name = field(text, 2);
    start_musik(backend, couche(tokens::view_of(field(text, 1))), tokens::view_of(name));
}

void Music2004::start_musik(Backend& backend, std::int32_t n, std::string_view name)
{
    // A number outside 1 to 5 falls back to the first slot here, while stop_musik_value ignores
    // it.
    std::size_t const slot = n >= 1 && n <= 5 ? std::size_t(n - 1) : 0;
    std::string path = "music/" + std::string(name);
    if (!ends_with_mls(name))
        path += ".mls";
    if (!backend.is_playing(slot)) {
        load_music(backend, slot, std::move(path));
        return;
    }
    // A playlist that is already playing goes on undisturbed instead of starting again.
    if (m_slots[slot].path == path)
        return;
    // If the track has a fade-out time, stop leaves the slot open and load_music only parks the
    // new path in `pending`. Otherwise the slot is closed at once and load_music starts the new
    // list directly.
    stop(backend, slot, true);
    load_music(backend, slot, std::move(path));
}

void Music2004::stop_musik_value(Backend& backend, std::string_view text)
{
    std::int32_t const n = couche(tokens::view_of(field(text, 1)));
    if (n >= 1 && n <= 5 && backend.is_playing(std::size_t(n - 1)))
        stop(backend, std::size_t(n - 1), true);
}

void Music2004::fade_musik_value(Backend& backend, std::string_view text)
{
    std::int32_t const n = couche(tokens::view_of(field(text, 1)));
    std::int32_t const volume = number(field(text, 2));
    std::int32_t const ms = number(field(text, 3));
    std::size_t const slot = n >= 1 && n <= 5 ? std::size_t(n - 1) : 0;
    if (!backend.is_playing(slot) || !m_enabled)
        return;
    Slot& s = m_slots[slot];
    // An equal volume counts as falling, and such a fade ends on its first tick.
    s.fade = s.volume < float(volume) ? 1 : 2;
    s.fade_ms = ms;
    s.target = float(volume);
    s.start = s.volume;
}

// ---- Playlists and tracks ----

bool Music2004::load_music(Backend& backend, std::size_t slot, std::string path)
{
    if (!m_enabled)
        return false;
    if (!backend.exists(path)) {
        quelvara_base::log::warn(kMusic2004Log, "bool QvlSound_LoadMusic(const CString& p_Name) : {}", path);
        return false;
    }
    Slot& s = m_slots[slot];
    if (s.open) {
        if (path == s.path)
            return false;
        // A later request overwrites an earlier one, so the last playlist asked for during a
        // fade-out is the one that starts.
        s.pending = std::move(path);
        return true;
    }
    auto bytes = backend.read(path);
    if (!bytes) {
        // The original went on with the former list's first track; a list
        // that cannot be read starts nothing.
        quelvara_base::log::warn(kMusic2004Log, "PlayList introuvable : {}", path);
        s.pending.clear();
        return false;
    }
    auto list = Playlist::parse(*bytes);
    s.rnd = list.rnd;
    s.tracks = std::move(list.tracks);
    s.loaded = true;
    s.pending.clear();
    s.path = std::move(path);
    std::size_t first = 0;
    // An empty list skips the modulo by zero; its index 0 then fails the range check in play, so
    // nothing starts.
    if (s.rnd && !s.tracks.empty())
        first = backend.rand() % std::uint32_t(s.tracks.size());
    return play(backend, slot, first, false, 0);
}

bool Music2004::play(Backend& backend, std::size_t slot, std::size_t index, bool confirm, std::size_t current)
{
    if (!m_enabled)
        return false;
    Slot& s = m_slots[slot];
    // The end of a pass that stays on the same track: the stream has its own restart count and
    // loops without being reopened, so only the end mark is cleared.
    if (confirm && index == current) {
        backend.add_end_of_song(slot);
        s.ended = false;
        return true;
    }
    if (index >= s.tracks.size())
        return false;
    Track const& t = s.tracks[index];
    s.index = index;
    s.fade_ms = t.tpsfi;
    s.fade = t.tpsfi != 0 ? 1 : 0;
    s.target = float(t.vol);
    // A track with a fade-in starts silent and rises to its volume; the others start at full track
    // volume with no fade.
    s.start = s.volume = s.fade == 1 ? 0.0f : float(t.vol);
    s.count = t.count;
    // Cleared before the attempt, so that a track that fails to open leaves a slot that tick
    // skips.
    s.open = false;
    std::string path = "music/" + quelvara3_data::con::text(t.name);
    if (!backend.open(slot, path)) {
        quelvara_base::log::warn(kMusic2004Log, "QvlSound_PlayMusic({}) : Stream_Open() Not OK", path);
        return false;
    }
    s.open = true;
    // Restarts, not plays: a count of 3 gives 2 restarts. This must follow open, which creates the
    // stream with no restarts.
    backend.set_loop_count(slot, t.count == kForever || s.tracks.size() == 1 ? -1 : t.count - 1);
    send_volume(backend, slot, s.volume, m_level);
    backend.add_end_of_song(slot);
    s.ended = false;
    return true;
}

void Music2004::stop(Backend& backend, std::size_t slot, bool fade)
{
    if (!m_enabled)
        return;
    Slot& s = m_slots[slot];
    // With a fade-out time the slot stays open and keeps its tracks; tick calls back with `fade`
    // false once silence is reached.
    if (fade && s.index < s.tracks.size() && s.tracks[s.index].tpsfo != 0) {
        s.fade = 3;
        s.fade_ms = s.tracks[s.index].tpsfo;
        s.start = s.volume;
        s.target = 0.0f;
        return;
    }
    // `path` and `pending` are kept: tick still needs `pending` after this call to start the
    // waiting playlist.
    backend.set_volume(slot, 0);
    s.effective = 0.0f;
    backend.close(slot);
    s.open = false;
    s.tracks.clear();
    s.loaded = false;
}

// ---- Volumes ----

void Music2004::send_volume(Backend& backend, std::size_t slot, double v, double level)
{
    // Three percentages and a factor: general 99, music 99, track volume 100 and level 1 give
    // 0.9801 x 100 = 98.01, which is about 249.9 on the mixer's scale.
    double const e = ((double(m_general) * kC1) * (double(m_music) * kC1)) * v * level;
    backend.set_volume(slot, quelvara_base::saturate_cast<std::int32_t>(e * kC2));
    m_slots[slot].effective = float(e);
}

void Music2004::apply(Backend& backend, float x)
{
    double level = m_level;
    // During a level fade `x` is a factor around 1 and must not reach m_music, which holds a
    // percentage.
    if (m_level_fading)
        level = x;
    else
        m_music = std::clamp(x, 0.0f, 99.0f);
    for (std::size_t i = 0; i < kSlots; ++i)
        if (m_slots[i].open)
            send_volume(backend, i, m_slots[i].volume, level);
}

void Music2004::start_level_fade(float target, std::int32_t ms)
{
    m_level_start = m_level;
    m_level_target = target;
    m_level_ms = ms;
    m_level_fading = true;
}

// ---- The tick ----

void Music2004::tick(Backend& backend)
{
    if (!m_enabled)
        return;
    if (m_level_fading) {
        float const span = m_level_target - m_level_start;
        m_level = float(double(m_level) + double(span) / (double(m_level_ms) * kC3));
        // A span of zero takes the second test and ends on the first tick.
        bool const done = span > 0 ? m_level_target <= m_level : m_level_target >= m_level;
        if (done) {
            m_level = m_level_target;
            // The flag must still be set during this call; with it cleared, apply would store a
            // target such as 1.0 as a music volume of 1 percent.
            apply(backend, m_level_target);
            m_level_fading = false;
        } else {
            apply(backend, m_level);
        }
    }
    for (std::size_t i = 0; i < kSlots; ++i) {
        Slot& s = m_slots[i];
        if (!s.open)
            continue;
        if (s.fade >= 1 && s.fade <= 3) {
            // A rising fade ends on reaching its target, a falling one when
            // no longer above it (0 ms gives infinities or NaN, which end it).
            double const v = fade_step(s.volume, s.target, s.start, s.fade_ms);
            s.volume = float(v);
            // The negated test also ends the fade on NaN, for which every comparison is false.
            bool const done = s.fade == 1 ? v >= double(s.target) : !(v > double(s.target));
            if (done) {
                std::uint8_t const kind = s.fade;
                s.volume = s.target;
                s.fade = 0;
                // Fading to zero closes the stream and sets the end mark, which end_of_track
                // handles later in this same tick.
                if (kind == 2 && s.target == 0.0f) {
                    backend.close(i);
                    s.open = false;
                    s.ended = true;
                } else if (kind == 3) {
                    stop(backend, i, false);
                    // load_music can open the new track now because stop has just cleared `open`.
                    if (!s.pending.empty())
                        load_music(backend, i, std::string(s.pending));
                }
            }
            send_volume(backend, i, s.volume, m_level);
        }
        end_of_track(backend, i);
    }
}

void Music2004::end_of_track(Backend& backend, std::size_t slot)
{
    Slot& s = m_slots[slot];
    if (!s.ended)
        return;
    s.ended = false;
    // A stopped slot has no playlist, so a mark that arrives late is dropped.
    if (!s.loaded)
        return;
    if (s.count == kForever) {
        play(backend, slot, s.index, true, s.index);
        return;
    }
    --s.count;
    // With a count of 2 the first end leaves 1 and stays on the track; the second leaves 0 and
    // moves on. A single track repeats whatever its count.
    if (s.count >= 1 || s.tracks.size() == 1) {
        play(backend, slot, s.index, true, s.index);
        return;
    }
    backend.close(slot);
    s.open = false;
    // The modulo leads from the last track back to the first.
    if (!s.tracks.empty())
        play(backend, slot, (s.index + 1) % s.tracks.size(), true, s.index);
}

// ---- Streams ----

std::uint64_t ogg_frames(std::span<const std::uint8_t> bytes)
{
    std::size_t const n = bytes.size();
    // Searches backwards from the last place where a 27-byte page header fits. The exit at p == 0
    // comes before the decrement, which would wrap.
    for (std::size_t p = n >= 27 ? n - 27 : 0;; --p) {
        if (p + 14 <= n && bytes[p] == 'O' && bytes[p + 1] == 'g' && bytes[p + 2] == 'g' && bytes[p + 3] == 'S') {
            std::uint64_t const granule = quelvara_base::read_u64le(bytes, p + 6).value_or(~std::uint64_t(0));
            // All bits set means that no packet ends on the page, so the search goes on to an
            // earlier one.
            if (granule != ~std::uint64_t(0))
                return granule;
        }
        if (p == 0)
            return 0;
    }
}

namespace {

// A stream over the shared bytes with its first link open.
std::optional<quelvara4_data::vorbis::VorbisStream> first_link(quelvara4_data::vorbis::SharedBytes const& data)
{
    quelvara4_data::vorbis::VorbisStream stream(data);
    if (!stream.open_link(true))
        return std::nullopt;
    return stream;
}

} // namespace

bool OggSlots::open(core::Audio& audio, std::size_t slot, std::span<const std::uint8_t> bytes)
{
    if (slot >= kSlots)
        return false;
    // The stream keeps its own copy of the file, from which pump can begin each new pass.
    auto data = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    auto stream = first_link(data);
    if (!stream)
        return false;
    core::Channel channel;
    channel.rate = stream->rate();
    channel.channels = std::uint16_t(std::max<std::size_t>(stream->channels(), 1)); // the mixer plays the first two
    channel.gains = {0.0f, 0.0f};
    audio.put(kFirstChannel + slot, std::move(channel));
    OggStream s {std::move(*stream), data, {}, 0, 0, 0, 0, false};
    s.total = ogg_frames(*data);
    // The point lies 100 frames before the end: a pass of 44100 frames reports at 44000. A shorter
    // pass than 100 frames gets no point.
    if (s.total >= 100)
        s.sync.push_back(s.total - 100);
    m_streams[slot] = std::move(s);
    return true;
}

bool OggSlots::close(std::size_t slot)
{
    if (slot >= kSlots || !m_streams[slot])
        return false;
    m_streams[slot].reset();
    return true;
}

std::vector<std::size_t> OggSlots::pump(core::Audio& audio)
{
    std::vector<std::size_t> reported;
    for (std::size_t i = 0; i < kSlots; ++i) {
        if (!m_streams[i])
            continue;
        OggStream& s = *m_streams[i];
        std::uint64_t const played = audio.played(kFirstChannel + i).value_or(0);
        // Stops once 22050 frames are queued beyond what the channel has played.
        while (!s.drained && s.decoded < played + kLookAhead) {
            m_scratch.clear();
            std::size_t const frames = s.stream.read(m_scratch, kReadFrames);
            if (frames > 0) {
                audio.push(kFirstChannel + i, m_scratch);
                s.decoded += frames;
                continue;
            }
            // The end of a pass. A pass that gave nothing would restart for
            // ever: such a stream is drained.
            if (s.loops == 0 || s.decoded == s.pass_start) {
                s.drained = true;
                break;
            }
            if (s.loops > 0)
                --s.loops;
            auto again = first_link(s.data);
            if (!again) {
                s.drained = true;
                break;
            }
            s.stream = std::move(*again);
            s.pass_start = s.decoded;
            // Counted over all passes: the second pass of a 44100-frame track has its point at
            // 88100.
            if (s.total >= 100)
                s.sync.push_back(s.decoded + s.total - 100);
        }
        if (!s.sync.empty() && s.sync.front() <= played) {
            // Several points passed since the last call are reported as one.
            while (!s.sync.empty() && s.sync.front() <= played)
                s.sync.pop_front();
            reported.push_back(i);
        }
    }
    return reported;
}

// ---- The engine's backend ----

std::optional<std::vector<std::uint8_t>> GameBackend::read(std::string_view path) { return m_files.read(path); }

bool GameBackend::open(std::size_t slot, std::string_view path)
{
    auto bytes = m_files.read(path);
    if (!bytes)
        return false;
    m_opened.emplace_back(path);
    return m_slots.open(m_audio, slot, *bytes);
}

void GameBackend::set_loop_count(std::size_t slot, std::int32_t n)
{
    if (auto* s = m_slots.stream(slot))
        s->loops = n;
}

void GameBackend::set_volume(std::size_t slot, std::int32_t v)
{
    float const g = float(std::clamp(v, 0, 255)) / 255.0f;
    m_audio.set_gain(kFirstChannel + slot, {g, g});
}

void GameBackend::close(std::size_t slot)
{
    if (m_slots.close(slot))
        m_audio.stop(kFirstChannel + slot);
}

bool GameBackend::is_playing(std::size_t slot)
{
    auto const* s = m_slots.stream(slot);
    if (!s)
        return false;
    // A drained stream still counts as playing until the mixer has used up the queued frames.
    return s->drained ? m_audio.is_playing(kFirstChannel + slot) : true;
}

std::uint32_t GameBackend::rand()
{
    // Wraps at 32 bits and advances the engine's own seed through the reference. A seed of 1
    // becomes 2745024 and returns 41.
    m_seed = m_seed * 214013u + 2531011u;
    return (m_seed >> 16) & 0x7FFF;
}

} // namespace quelvara3_engine::music2004
