// The 2004 sound effects: loading, playing, stopping and testing named
// sounds, and the animation sounds of a place.
#include "quelvara3_engine/tidefall2004/sfx2004.h"

#include "quelvara3_data/tidefall2004/sfx.h"
#include "quelvara4_data/vorbis_stream.h"
#include "quelvara_base/checked.h"
#include "quelvara_base/log.h"

#include <algorithm>

namespace quelvara3_engine::sfx2004 {

namespace sfx = quelvara3_data::tidefall2004_sfx;

namespace {

// Loads named sounds into a table and plays them, effects on one shared channel and animation
// sounds on a small pool of channels. Whether a sound still plays is judged by comparing its
// stored end time with the game clock, not by asking the mixer. A sound must be loaded before it
// can play. For an animation sound, the end time in the pool and the slot number in its table
// entry belong together and must be set and cleared as a pair. The names of started animation
// sounds are also listed, so that a film can silence them.
constexpr char kSfx2004Log[] = "quelvara3_engine::sfx2004";
// The float constant is widened on purpose-sensitive arithmetic: it lies slightly below 0.01, so
// volumes 50 and 50 give 24.9999994, which truncates to 24 where an exact 0.01 would give 25.
constexpr double kC1 = double(0.01f);
constexpr double kC2 = double(2.55f);

// Used only for file access. The table keeps names as they were given, backslashes included, so
// lookups must use the same spelling as the load.
std::string slashes(std::string_view name)
{
    std::string out(name);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

void trace(Context const& c, std::string line)
{
    if (c.trace)
        c.trace->push_back(std::move(line));
}

// trunc(g × 0.01 × v), the level both effect gains start from.
double level(Context const& c) { return std::trunc(double(c.global_volume) * kC1 * double(c.sfx_volume)); }

// The level is truncated a second time after scaling: level 24 gives 61.2, then 61, and a gain of
// 61 / 255, about 0.24. Saturating before the clamp keeps an outsized product from overflowing the
// integer.
float effect_gain(Context const& c)
{
    double const t2 = std::trunc(level(c) * kC2);
    return float(std::clamp(quelvara_base::saturate_cast<std::int32_t>(t2), 0, 255)) / 255.0f;
}

// Without the 2.55 scaling, animation sounds are quieter than effects: level 24 gives 24 / 255,
// about 0.09.
float anim_gain(Context const& c)
{
    return float(std::clamp(quelvara_base::saturate_cast<std::int32_t>(level(c)), 0, 255)) / 255.0f;
}

} // namespace

std::optional<core::Pcm> decode_sound(std::span<const std::uint8_t> bytes, bool mono)
{
    std::vector<std::int16_t> samples;
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    if (sfx::is_riff_wave(bytes)) {
        auto wav = sfx::read_wav(bytes);
        if (!wav)
            return std::nullopt;
        samples = std::move(wav->samples);
        channels = wav->channels;
        rate = wav->rate;
    } else {
        auto ogg = quelvara4_data::vorbis::decode(bytes);
        if (!ogg || ogg->channels < 1)
            return std::nullopt;
        samples = std::move(ogg->samples);
        channels = std::uint16_t(ogg->channels);
        rate = ogg->rate;
    }
    // Each mono sample is (left + right) / 2 truncated; an odd last sample is lost.
    if (mono && channels == 2) {
        // Averaging in place works because the write position i never passes the read position 2i.
        // The sum is taken in 32 bits, so two full-scale samples do not overflow; -3 and 0 give
        // -1.
        for (std::size_t i = 0; i < samples.size() / 2; ++i)
            samples[i] = std::int16_t((std::int32_t(samples[2 * i]) + samples[2 * i + 1]) / 2);
        samples.resize(samples.size() / 2);
        channels = 1;
    }
    return core::Pcm {rate, channels, std::make_shared<const std::vector<std::int16_t>>(std::move(samples))};
}

bool Sfx2004::file_exists(Context const& c, std::string_view name) const { return c.files.size(slashes(name)).has_value(); }

bool Sfx2004::load(Context const& c, std::string_view name, std::int32_t kind, bool mono)
{
    trace(c, fmt::format("sfx load {} {} {}", name, kind, mono ? 1 : 0));
    if (name.empty()) {
        quelvara_base::log::warn(kSfx2004Log, "QvlSound_LoadSfx : Nom de fichier vide");
        return false;
    }
    std::string const ogg = sfx::ogg_name(name);
    // The fallback name swaps the last three characters, so "a.ogg" becomes "a.wav".
    std::string const wav = ogg.substr(0, ogg.size() - 3) + "wav";
    std::string const* chosen = &ogg;
    if (!file_exists(c, ogg)) {
        quelvara_base::log::warn(kSfx2004Log, "QvlSound_LoadSfx : le fichier {} n'existe pas.", ogg);
        if (!file_exists(c, wav)) {
            quelvara_base::log::warn(kSfx2004Log, "QvlSound_LoadSfx : le fichier {} n'existe pas.", wav);
            return false;
        }
        chosen = &wav;
    }
    // A sound already in the table is not decoded again and keeps its first kind and mono setting.
    // The file tests come earlier, so even a loaded sound answers false once neither file is
    // found.
    if (auto found = m_samples.find(name); found != m_samples.end())
        return found->second.pcm.samples != nullptr;
    Sample sample;
    sample.kind = kind;
    std::optional<core::Pcm> pcm;
    // A failed read leaves the value empty and so shares the path of a failed decode.
    if (auto bytes = c.files.read(slashes(*chosen)))
        pcm = decode_sound(*bytes, mono);
    if (!pcm) {
        // The original answered true here; the entry stays, silent.
        quelvara_base::log::warn(kSfx2004Log, "void QvlSound_LoadSfx(): FSOUND_Sample_Load() failed : {}", *chosen);
        // With this entry in place, later loads answer false without another decode, and play
        // reports the sound as not OK instead of unknown.
        m_samples.emplace(std::string(name), std::move(sample));
        return false;
    }
    sample.pcm = std::move(*pcm);
    m_samples.emplace(std::string(name), std::move(sample));
    return true;
}

void Sfx2004::play(Context const& c, std::string_view name)
{
    trace(c, fmt::format("sfx play {}", name));
    auto found = m_samples.find(name);
    if (found == m_samples.end()) {
        quelvara_base::log::warn(kSfx2004Log, "void QvlSound_PlaySfx(const CString& p_Name) : le son {} n'existe pas.", name);
        return;
    }
    Sample const& s = found->second;
    if (!s.pcm.samples) {
        quelvara_base::log::warn(kSfx2004Log, "QvlSound_PlaySfx({}) : Not OK", name);
        return;
    }
    float const gain = effect_gain(c);
    // The one end time belongs to the channel, not to the name, so a new effect overwrites that of
    // the previous one.
    m_effect_end = c.clock + s.pcm.duration();
    c.audio.play(kEffectChannel, s.pcm.rate, s.pcm.channels, s.pcm.samples, false, {gain, gain});
}

void Sfx2004::stop(Context const& c, std::string_view name)
{
    auto found = m_samples.find(name);
    if (found == m_samples.end())
        return;
    Sample& s = found->second;
    // Stopping any loaded effect silences the shared channel, whichever effect is sounding on it.
    if (s.kind == 0) {
        c.audio.stop(kEffectChannel);
        m_effect_end.reset();
    } else if (s.kind == 1 && s.slot) {
        c.audio.stop(kFirstAnimChannel + *s.slot);
        // The end time and the slot are cleared together; slot 2, on channel 29, is then free for
        // another sound.
        m_anim[*s.slot].reset();
        s.slot.reset();
    }
}

void Sfx2004::remove(Context const& c, std::string_view name)
{
    trace(c, fmt::format("sfx remove {}", name));
    auto found = m_samples.find(name);
    if (found == m_samples.end())
        return;
    // Stopping comes before erasing, because stop needs the table entry to find the channel and
    // free its slot. It does not alter the map, so the iterator stays valid.
    stop(c, name);
    m_samples.erase(found);
}

bool Sfx2004::playing(Context const& c, std::string_view name)
{
    auto found = m_samples.find(name);
    if (found == m_samples.end())
        return false;
    Sample& s = found->second;
    // Any loaded effect counts as playing while the shared channel is busy.
    if (s.kind == 0)
        return m_effect_end && *m_effect_end > c.clock;
    if (s.kind != 1 || !s.slot)
        return false;
    auto& record = m_anim[*s.slot];
    if (record && *record > c.clock)
        return true;
    // Asking also tidies up: a sound started at 10.0 that lasts 1.5 seconds gives up its slot at
    // the first query from 11.5 on.
    record.reset();
    s.slot.reset();
    return false;
}

void Sfx2004::stop_all(Context const& c, bool music_enabled)
{
    if (!music_enabled)
        return;
    c.audio.stop(kEffectChannel);
    c.audio.stop(kVoiceChannel);
    m_effect_end.reset();
    for (std::size_t i = 0; i < kAnimChannels; ++i) {
        if (!m_anim[i])
            continue;
        m_anim[i].reset();
        // A pool record holds only a time, so its owner is found by searching the table for the
        // slot number.
        for (auto& [name, s] : m_samples)
            if (s.slot == i)
                s.slot.reset();
        c.audio.stop(kFirstAnimChannel + i);
    }
}

void Sfx2004::anim_sounds(Context const& c, std::span<const core::AnimSoundInput> slots, bool dialogue_open)
{
    for (core::AnimSoundInput const& slot : slots) {
        auto const names = sfx::anim_sound_names(slot.name);
        std::string const n1 = "sfx\\" + names[0];
        std::string const n2 = "sfx\\" + names[1];
        // While a dialogue is open, the sounds of these animations are stopped and no new ones
        // start.
        if (dialogue_open) {
            for (std::string const* n : {&n2, &n1})
                if (m_samples.contains(*n) && playing(c, *n))
                    stop(c, *n);
            continue;
        }
        // A sound starts only on the animation's first frame, so it repeats with each loop of the
        // animation.
        if (slot.frame != 0)
            continue;
        bool const n1_exists = file_exists(c, n1);
        // The first name wins when its file exists. The second is the fallback, and only that one
        // is loaded as mono.
        std::string const* name = n1_exists ? &n1 : file_exists(c, n2) ? &n2 : nullptr;
        if (!name)
            continue;
        if (m_samples.contains(*name)) {
            // The query frees the slot of a finished run and stop frees that of a current one, so
            // the sound never holds two slots.
            if (playing(c, *name)) {
                stop(c, *name);
                std::erase(m_anim_sounds, *name);
            }
        } else {
            load(c, *name, 1, !n1_exists);
        }
        trace(c, fmt::format("sfx play3d {}", *name));
        auto found = m_samples.find(*name);
        if (found == m_samples.end()) {
            quelvara_base::log::warn(kSfx2004Log, "void QvlSound_PlaySfx3D() : le son {} n'existe pas.", *name);
        } else {
            // A slot counts as free only once its record is cleared; an end time in the past still
            // occupies it until playing or a stop clears it.
            auto free = std::find_if(m_anim.begin(), m_anim.end(), [](auto const& r) { return !r.has_value(); });
            if (free == m_anim.end()) {
                quelvara_base::log::warn(kSfx2004Log, "Pas de canal 3D dispo pour le son \"{}\"", *name);
            } else {
                std::size_t const index = std::size_t(free - m_anim.begin());
                Sample& s = found->second;
                *free = c.clock + s.pcm.duration();
                s.slot = index;
                if (s.pcm.samples) {
                    float const gain = anim_gain(c);
                    c.audio.play(kFirstAnimChannel + index, s.pcm.rate, s.pcm.channels, s.pcm.samples, false, {gain, gain});
                } else {
                    quelvara_base::log::warn(kSfx2004Log, "QvlSound_PlaySfx3D({}) : Not OK", *name);
                }
            }
        }
        // The name is listed once, even when no channel was free; film_start checks whether it
        // really plays.
        if (std::find(m_anim_sounds.begin(), m_anim_sounds.end(), *name) == m_anim_sounds.end())
            m_anim_sounds.push_back(*name);
    }
}

void Sfx2004::purge(Context const& c)
{
    // The names are copied first, because remove erases from the map and would invalidate the
    // loop's iterator and the key passed to it.
    std::vector<std::string> names;
    for (auto const& [name, s] : m_samples)
        names.push_back(name);
    for (auto const& name : names)
        if (!playing(c, name))
            remove(c, name);
}

void Sfx2004::film_start(Context const& c)
{
    auto names = std::move(m_anim_sounds);
    // A moved-from vector has no guaranteed content, so it is cleared explicitly. The sounds
    // themselves stay loaded and can start again after the film.
    m_anim_sounds.clear();
    for (auto const& name : names)
        if (playing(c, name))
            stop(c, name);
}

} // namespace quelvara3_engine::sfx2004
