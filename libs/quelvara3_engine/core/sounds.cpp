// Game 3's effects, voices and music: the volume law, the decoded-sound
// cache, the named-effect table on channels 16 to 21, the dialogue voice
// slots, the positional gains and the music channel.
#include "quelvara3_engine/core/game.h"

#include "quelvara_base/checked.h"
#include "quelvara_base/portable_math.h"
#include "quelvara_base/text.h"
#include "quelvara_codecs/apc.h"

#include <algorithm>
#include <cmath>

namespace quelvara3_engine::core {

using quelvara_base::log::Level;

namespace {

// Turns game paths and volume settings into sounds on the mixer's channels. A named effect is
// loaded before it is played: sfx_load makes its table entry, and sfx_play does nothing for a name
// without one. Both get their samples from sound(), which keeps its result by path, so playing
// does not decode again. Whether an effect still sounds is judged from the game's clock and its
// computed duration, not by asking the mixer. Dialogue voices use the same table under their own
// volume, while music goes straight to its channel.
constexpr double kPercent = 0.009999999776482582; // 0.01 as a 32-bit float
constexpr std::int64_t kFloorAttenuation = -10000;

std::string_view or_dash(std::string_view name) { return name.empty() ? std::string_view("-") : name; }

// A game path with "/" separators.
std::string slashed(std::string_view name)
{
    std::string path(name);
    std::ranges::replace(path, '\\', '/');
    return path;
}

} // namespace

std::int64_t volume_level(std::int32_t global, std::int32_t setting)
{
    // The factor lies just under 0.01, so round settings fall one short: 100 and 70 give
    // 69.999998, which is level 69.
    return quelvara_base::saturate_cast<std::int64_t>(double(float(global)) * kPercent * double(setting));
}

float volume_gain(std::int32_t global, std::int32_t setting)
{
    std::int64_t const v = volume_level(global, setting);
    if (v < 1)
        return 0.0f;
    // Capping v at 100 keeps the ratio at 1 or more, so the gain never exceeds 1. Level 99 gives
    // trunc(-8.73) = -8 and a gain of about 0.991; level 1 gives -4000 and 0.01.
    double const ratio = 100.0 / double(std::min<std::int64_t>(v, 100));
    std::int64_t const m = std::max(quelvara_base::saturate_cast<std::int64_t>(quelvara_base::pm::log10(ratio) * -2000.0), kFloorAttenuation);
    return quelvara_base::pm::exp10f(float(m) / 2000.0f);
}

std::string_view music_track(std::string_view text)
{
    auto const pieces = quelvara_base::split_words_if(text, [](char c) {
        return c == '\t' || c == ' ' || c == ',' || c == ';' || c == '(' || c == ')';
    });
    return pieces.empty() ? std::string_view() : pieces.front();
}

double Pcm::duration() const
{
    // The count covers all channels together: 44100 samples in 2 channels at rate 22050 last 1
    // second. Without samples the duration is 0.
    double const count = samples ? double(samples->size()) : 0.0;
    return count / double(std::max<std::uint16_t>(channels, 1)) / double(std::max<std::uint32_t>(rate, 1));
}

SfxObject* Sounds::effect(std::string_view name)
{
    // The pointer returned goes into the vector, so adding an effect may leave it dangling; look
    // the name up again after a load.
    auto it = std::ranges::find_if(effects, [name](SfxObject const& e) { return quelvara_base::ascii_iequals(e.name, name); });
    return it == effects.end() ? nullptr : &*it;
}

SfxObject const* Sounds::effect(std::string_view name) const { return const_cast<Sounds*>(this)->effect(name); }

std::optional<Pcm> Game::sound(std::string_view path)
{
    if (auto it = m_sounds.cache.find(path); it != m_sounds.cache.end())
        return it->second;
    std::optional<Pcm> pcm;
    if (auto bytes = m_files.read(path)) {
        if (auto decoded = quelvara_codecs::apc::decode_apc(*bytes)) {
            pcm = Pcm { decoded->rate, decoded->channels,
                std::make_shared<const std::vector<std::int16_t>>(std::move(decoded->samples)) };
        }
    }
    if (!pcm)
        note(Level::Warn, "{}: not found or not APC", path);
    // A failure is stored too, so a bad path is read and warned about once and later calls quietly
    // return none. Copies of a Pcm share one sample buffer.
    m_sounds.cache.emplace(std::string(path), pcm);
    return pcm;
}

bool Game::sfx_load(std::string_view name, std::int32_t number, std::int32_t kind)
{
    tr(fmt::format("snd load {} {} {}", or_dash(name), number, kind));
    if (name.empty())
        return false;
    auto const pcm = sound(slashed(name));
    // The table keeps the name as passed, while the file is looked up with "/" separators. Loading
    // a known name again refreshes its entry but leaves its playing state and channel alone.
    SfxObject* entry = m_sounds.effect(name);
    if (!entry) {
        entry = &m_sounds.effects.emplace_back();
        entry->name = std::string(name);
    }
    entry->kind = kind;
    entry->loaded = pcm.has_value();
    entry->duration = pcm ? pcm->duration() : 0.0;
    entry->positional = false;
    // True means the name has an entry, even when its file could not be decoded; sfx_loaded tells
    // the two apart.
    return true;
}

std::uint32_t Game::sfx_loaded(std::string_view name)
{
    tr(fmt::format("snd loaded {}", or_dash(name)));
    SfxObject const* entry = m_sounds.effect(name);
    return entry && entry->loaded ? 1u : 0u;
}

void Game::sfx_play(std::string_view name)
{
    tr(fmt::format("snd play {}", or_dash(name)));
    SfxObject* entry = m_sounds.effect(name);
    if (!entry)
        return;
    double const now = m_clock.now;
    // The effect being played is left out of the test, so playing it again restarts it on its own
    // channel instead of taking a second one.
    auto const busy = [&](std::size_t ch) {
        return std::ranges::any_of(m_sounds.effects, [&](SfxObject const& other) {
            return &other != entry && other.has_channel && other.channel == ch && other.sounding(now);
        });
    };
    // When all six effect channels are busy, this first one is taken over.
    std::size_t ch = channel::kFirstEffect;
    if (entry->has_channel && !busy(entry->channel)) {
        ch = entry->channel;
    } else {
        for (std::size_t c = channel::kFirstEffect; c < channel::kFirstEffect + channel::kEffects; ++c) {
            if (!busy(c)) {
                ch = c;
                break;
            }
        }
    }
    entry->playing = true;
    entry->started = now;
    entry->has_channel = true;
    entry->channel = ch;
    entry->positional = false;
    // The volume is read at each play, so a changed setting is heard from the next play on.
    float const gain = volume(entry->kind == kVoiceKind ? m_startup.config.voices_volume : m_startup.config.sfx_volume);
    if (auto pcm = sound(slashed(name)))
        m_audio.play(ch, pcm->rate, pcm->channels, pcm->samples, false, { gain, gain });
}

void Game::sfx_stop(std::string_view name)
{
    tr(fmt::format("snd stop {}", or_dash(name)));
    SfxObject* entry = m_sounds.effect(name);
    if (!entry)
        return;
    bool const was_playing = entry->playing;
    entry->playing = false;
    // Only an entry still marked as playing reaches the mixer, so a repeated stop cannot cut an
    // effect that has since taken the channel.
    if (was_playing && entry->has_channel)
        m_audio.stop(entry->channel);
}

void Game::sfx_stop_all()
{
    tr("snd stopall");
    for (auto& entry : m_sounds.effects) {
        bool const was_playing = entry.playing;
        entry.playing = false;
        if (was_playing && entry.has_channel)
            m_audio.stop(entry.channel);
    }
    place_sounds_stop();
}

bool Game::sfx_playing(std::string_view name) const
{
    SfxObject const* entry = m_sounds.effect(name);
    return entry && entry->sounding(m_clock.now);
}

bool Game::sfx_test(std::string_view name)
{
    bool const playing = sfx_playing(name);
    tr(fmt::format("snd test {} -> {}", or_dash(name), playing ? 1 : 0));
    return playing;
}

void Game::play_voice_c(std::int32_t group, std::int32_t line, std::int32_t red, std::int32_t green, std::int32_t blue)
{
    tr(fmt::format("voice {} {} {} {} {}", group, line, red, green, blue));
    // With all three slots active the line is dropped whole, voice and subtitle.
    auto slot = std::ranges::find_if(m_sounds.voices, [](VoiceSlot const& v) { return !v.active; });
    if (slot == m_sounds.voices.end())
        return;
    // The subtitle comes from the text drawer's dialogue texts, the file from
    // the dialogue tables.
    auto const* text = texts().dial_asked(group, line);
    *slot = VoiceSlot { text ? std::string(text->begin(), text->end()) : std::string(), dialog_voice_name(group, line).value_or(std::string()),
        { red, green, blue }, true };
    // An empty name makes sfx_load return false, so a line without a voice file name keeps its
    // slot and subtitle but plays nothing.
    if (sfx_load(slot->name, 0, kVoiceKind))
        sfx_play(slot->name);
}

void Game::voices_clear()
{
    for (auto& slot : m_sounds.voices) {
        if (!slot.active)
            continue;
        if (sfx_playing(slot.name))
            sfx_stop(slot.name);
        // The reset comes last because it erases the name that the stop needs.
        slot = VoiceSlot {};
    }
}

void Game::voice_stop_named(std::string_view name)
{
    tr(fmt::format("voicestop {}", or_dash(name)));
    for (auto& slot : m_sounds.voices) {
        if (!slot.active || !quelvara_base::ascii_iequals(slot.name, name))
            continue;
        sfx_stop(slot.name);
        slot = VoiceSlot {};
    }
}

Gains Game::place_gains(float x, float y) const
{
    namespace pm = quelvara_base::pm;
    float g = volume(m_startup.config.sfx_volume);
    auto const [yaw, pitch] = m_camera.angles();
    double const dx = double(x) - double(listener_position()[0]);
    double const dy = double(y) - double(listener_position()[1]);
    double const s = dx * dx + dy * dy;
    double const d = std::sqrt(s);
    // Full gain within 100 units, then falling with distance: at 200 units it is halved.
    if (d > 100.0)
        g *= float(100.0 / d);
    double p = 0.0;
    if (s > 0.0) {
        double const sy = pm::sin(yaw), cy = pm::cos(yaw), sp = pm::sin(pitch), cp = pm::cos(pitch);
        // The pitch terms cancel but for rounding, leaving p = (cos(yaw) * dy - sin(yaw) * dx) /
        // d, from -1 to 1. At yaw 0 a sound at dx 0, dy 200 has p = 1: the first gain is 0 and the
        // second g. A sound right at the listener keeps p = 0 and equal gains, without dividing by
        // zero.
        p = ((cp * -(cp * sy) - sp * (sp * sy)) * dx + (sp * (sp * cy) + cp * (cp * cy)) * dy) / d;
    }
    return { g * float(std::min(1.0 - p, 1.0)), g * float(std::min(p + 1.0, 1.0)) };
}

bool Game::start_music(std::string_view text)
{
    std::string const path = fmt::format("music/{}/Muzik0{}.apc", place_anim::world_name(m_world), music_track(text));
    // The path alone is not enough, since stop_music leaves it set; a stopped track must be able
    // to start again.
    if (m_sounds.music_path == path && m_audio.is_playing(channel::kMusic))
        return false;
    // If the new track cannot be decoded, the music already playing goes on and its path is kept.
    if (auto pcm = sound(path)) {
        float const gain = volume(m_startup.config.music_volume);
        m_audio.play(channel::kMusic, pcm->rate, pcm->channels, pcm->samples, true, { gain, gain });
        m_sounds.music_path = path;
    }
    return false;
}

void Game::stop_music() { m_audio.stop(channel::kMusic); }

void Game::new_sound(std::string_view name)
{
    std::string const effect = fmt::format("sfx\\{}", name);
    // Kind 1 puts the sound under the effects volume.
    sfx_load(effect, 0, 1);
    sfx_play(effect);
}

void Game::play_voice(std::array<std::int32_t, 5> const& voice) { play_voice_c(voice[0], voice[1], voice[2], voice[3], voice[4]); }

std::int32_t Game::draw_seed()
{
    m_seed = m_seed * 214013u + 2531011u;
    // Gives 0 to 32767 from bits 16 to 30; a seed of 1 becomes 2745024 and yields 41. Each call
    // moves the seed on, so an extra draw shifts all later ones.
    return static_cast<std::int32_t>((m_seed >> 16) & 0x7FFF);
}

} // namespace quelvara3_engine::core
