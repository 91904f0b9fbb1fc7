// The ambient sound slots, their gains and glides, and their mixer output.
#include "quelvara_engine/game1/ambient.h"

#include "quelvara_base/checked.h"
#include "quelvara_base/log.h"
#include "quelvara_base/portable_math.h"

#include "quelvara_codecs/apc.h"

#include <algorithm>
#include <cmath>

namespace quelvara_engine::ambient {

namespace {

// Plays a place's ambient objects in a fixed number of slots and works out how loud and from which
// side each is heard. AmbientSounds decides: enter_place fills the slots and collects the sound
// files, frame then draws variants and sends gains, and for a transition prepare_glide sets the
// steps that video_frame adds. MixerAmbientOutput carries this out: it keeps decoded samples by
// object and variant, and a voice, pan and volume by slot. The two sides share the slot numbers,
// and the status an output slot reports is what makes AmbientSounds draw again.
constexpr char kAmbientLog[] = "quelvara_engine::ambient";
// Draws allowed while waiting for a variant to come up.
constexpr int kMaxDraws = 100000;
// Clock reads allowed for one draw of 0..100; a clock that keeps giving
// values above 100 would otherwise never let the draw end.
constexpr int kMaxClockReads = 1024;

// A chance above 100 counts 100 less (and makes the variant loop).
std::uint8_t effective_chance(std::uint8_t c) { return c > 100 ? std::uint8_t(c - 100) : c; }

// The count is later used as an upper bound for the variant index, so an object's named sounds
// have to come before its empty ones.
std::uint8_t variant_count(AmbientObject const& o)
{
    return static_cast<std::uint8_t>(std::count_if(std::begin(o.sounds), std::end(o.sounds), [](auto const& s) { return !s.empty(); }));
}

CentrePos position_of(AmbientObject const& o)
{
    // The world stores positions in its own axes; the listener's are (-y, x, -z).
    return { -o.values[1], o.values[0], -o.values[2] };
}

} // namespace

// ---------------------------------------------------------------- gains

std::int8_t mixer_pan(std::uint8_t pan)
{
    // Pan runs from 0 to 127 with two middle values, 63 and 64; both give 0, as does anything out
    // of range.
    if (pan == 63 || pan == 64 || pan >= 128)
        return 0;
    // l is the distance from the nearer edge. It becomes an attenuation in hundredths of a
    // decibel, cut to a whole number, and then a level t of 0 to 127 for the quieter side. Pan 32
    // gives -588, t = 65 and a result of -62. At the edge log10(0) is avoided by a fixed -10000,
    // which makes t 0 and the result -127 or 127.
    int l = pan < 63 ? pan : 127 - pan;
    double att = l == 0 ? -10000.0 : std::trunc(std::log10(l / 63.0) * 2000.0);
    int t = static_cast<int>(std::floor(std::pow(10.0, att / 2000.0) * 127.0 + 0.5));
    return static_cast<std::int8_t>(pan < 63 ? -(127 - t) : 127 - t);
}

AmbientGains ambient_gains(CentrePos object, CentrePos listener, AmbientRef const& ref, float level, float yaw,
    float pitch, float spread)
{
    namespace pm = quelvara_base::pm;
    float const dx = object.x - listener.x;
    float const dy = object.y - listener.y;
    float const dz = object.z - listener.z;
    auto const dist = static_cast<float>(std::sqrt(double(dx) * dx + double(dy) * dy + double(dz) * dz));
    AmbientGains out;
    // Written as a negation so that a NaN distance is taken here too and never reaches the
    // divisions by dist.
    if (!(dist > 0.0f)) {
        // A sound at the listener's own position: heard centred, at the
        // object's level.
        double whole = double(level) * double(ref.y);
        // The limit of 255 halves to 127, the highest volume the mixer is given. Pan 63 is also
        // what two equal ears give below: 100 * 127 / 200 = 63.
        std::int32_t v = std::clamp(quelvara_base::to_i32(whole), 0, 255);
        out.first = out.second = v;
        out.pan = 63;
        out.volume = static_cast<std::uint8_t>(v / 2);
        return out;
    }
    auto const cy = static_cast<float>(pm::cos(double(yaw)));
    auto const sy = static_cast<float>(pm::sin(double(yaw)));
    auto const cp = static_cast<float>(pm::cos(double(pitch)));
    // (fx, fy, s) is the unit vector of the view; pitch is negated for its third axis.
    float const fx = cy * cp;
    float const fy = sy * cp;
    auto const s = static_cast<float>(pm::sin(-double(pitch)));
    // The horizontal part of the view has the length |cos(pitch)|, and k scales it back to 1. The
    // sideways vector (-fy, fx) * k therefore has unit length, and both ear directions below do as
    // well.
    float const k = 1.0f / std::sqrt(1.0f - s * s);
    auto const ce = static_cast<float>(pm::cos(double(spread)));
    auto const se = static_cast<float>(pm::sin(double(spread)));
    // The ears point to either side of the view, turned from it by spread. With yaw and pitch 0
    // and a spread of a quarter turn, e0 is (0, 1, 0) and e1 is (0, -1, 0).
    float const e0[3] = { fx * ce - fy * k * se, fy * ce + fx * k * se, s * ce };
    float const e1[3] = { fx * ce + fy * k * se, fy * ce - fx * k * se, s * ce };
    double const blend = ref.x;
    double const whole = double(level) * double(ref.y);
    auto ear = [&](float const (&e)[3]) {
        float dot = dx * e[0] + dy * e[1] + dz * e[2];
        // dot / dist is a cosine, so g runs from 0 for a sound directly opposite the ear's
        // direction to 1 for one straight along it. ref.x lifts the lower end: at 1 the direction
        // no longer counts. With whole = 400, distance 4 and blend 0.25, g = 1 gives 100 and g = 0
        // gives 25.
        float g = dot / (2.0f * dist) + 0.5f;
        double v = (double(g) * (1.0 - blend) + blend) * whole / double(dist);
        return std::clamp(quelvara_base::to_i32(v), 0, 255);
    };
    out.first = ear(e1);
    out.second = ear(e0);
    std::int32_t first = out.first;
    std::int32_t second = out.second;
    // Two silent ears would divide by zero; the 1 makes pan 0 and leaves out.second untouched.
    // Ears of 100 and 25 give pan 100 * 127 / 125 = 101 and volume 50.
    if (first + second == 0)
        second = 1;
    out.pan = static_cast<std::uint8_t>(first * 127 / (first + second));
    out.volume = static_cast<std::uint8_t>(std::max(first, second) / 2);
    return out;
}

// ---------------------------------------------------------------- mixer output

MixerAmbientOutput::~MixerAmbientOutput()
{
    // Stops each voice still held, so that none plays on without a slot that could control it.
    for (auto& s : m_slots) {
        if (s.voice) {
            if (s.status == kStarted)
                s.status = m_mixer.is_playing(*s.voice) ? kStoppedPlaying : kFinished;
            m_mixer.stop(*s.voice);
            s.voice.reset();
        } else if (s.status == kStarted) {
            s.status = kFinished;
        }
    }
}

bool MixerAmbientOutput::load(std::size_t object, std::uint8_t variant, std::span<const std::uint8_t> apc)
{
    auto decoded = quelvara_codecs::apc::decode_apc(apc);
    if (!decoded) {
        quelvara_base::log::warn(kAmbientLog, "ambient sound {}/{}: {}", object, variant, decoded.error().message());
        return false;
    }
    // Four consecutive keys belong to an object, so variant must be 0 to 3: object 2, variant 3
    // has key 11. Loading the same pair again replaces the samples. They are shared, so a Pcm made
    // from them earlier keeps its own hold on them.
    m_sounds[object * 4 + variant] = std::make_shared<const std::vector<std::int16_t>>(std::move(decoded->samples));
    return true;
}

// Reaches the mixer only while the voice plays. Otherwise the values just stay in the slot, and
// the next start uses them.
void MixerAmbientOutput::apply(Slot& s)
{
    if (s.voice && m_mixer.is_playing(*s.voice))
        m_mixer.set_volume(*s.voice, std::min<std::uint8_t>(s.volume, 127), mixer_pan(s.pan));
}

// Plays given samples in a slot in place of what it held. The loop flag is the one the slot
// already has, so it must be set or cleared beforehand. Empty samples leave the slot without a
// voice, and status then reports it finished.
void MixerAmbientOutput::start_pcm(std::size_t slot, audio::Pcm const& pcm, std::uint8_t pan, std::uint8_t volume)
{
    if (slot >= kSlots)
        return;
    Slot& s = m_slots[slot];
    if (s.voice)
        m_mixer.stop(*s.voice);
    s.voice.reset();
    s.pan = pan;
    s.volume = volume;
    s.status = kStarted;
    if (!pcm.samples || pcm.samples->empty())
        return;
    s.voice = m_mixer.play(pcm, s.loop, std::min<std::uint8_t>(volume, 127), mixer_pan(pan));
}

std::uint8_t MixerAmbientOutput::status(std::size_t slot)
{
    if (slot >= kSlots)
        return kFinished;
    Slot const& s = m_slots[slot];
    // The end of a sound is found by asking the mixer here, not stored in the slot. A slot started
    // without a voice, because its sound was missing or empty, counts as finished at once.
    if (s.status == kStarted && !(s.voice && m_mixer.is_playing(*s.voice)))
        return kFinished;
    return s.status;
}

void MixerAmbientOutput::start(std::size_t slot, std::size_t object, std::uint8_t variant, bool loop)
{
    if (slot >= kSlots)
        return;
    Slot& s = m_slots[slot];
    if (s.voice)
        m_mixer.stop(*s.voice);
    s.voice.reset();
    s.loop = loop;
    // Set before the sound is looked up, so a start with nothing loaded still counts as one. Pan
    // and volume are those last set for the slot.
    s.status = kStarted;
    auto found = m_sounds.find(object * 4 + variant);
    if (found == m_sounds.end() || !found->second || found->second->empty())
        return;
    // Ambient sounds play as mono 22,050 Hz whatever their header says.
    audio::Pcm pcm { found->second, 22050, 1 };
    s.voice = m_mixer.play(std::move(pcm), loop, std::min<std::uint8_t>(s.volume, 127), mixer_pan(s.pan));
}

void MixerAmbientOutput::restart(std::size_t slot, std::size_t object, std::uint8_t variant)
{
    if (slot < kSlots)
        start(slot, object, variant, m_slots[slot].loop);
}

void MixerAmbientOutput::set_loop_once(std::size_t slot)
{
    // Changes the flag for a later restart or start_pcm only; a voice already playing is not told.
    if (slot < kSlots)
        m_slots[slot].loop = false;
}

void MixerAmbientOutput::stop(std::size_t slot)
{
    if (slot >= kSlots)
        return;
    Slot& s = m_slots[slot];
    // The mixer has to be asked before the voice is stopped. The answer separates a sound broken
    // off from one that ran out: frame draws again after both, video_frame only after the second.
    if (s.status == kStarted)
        s.status = s.voice && m_mixer.is_playing(*s.voice) ? kStoppedPlaying : kFinished;
    if (s.voice)
        m_mixer.stop(*s.voice);
    s.voice.reset();
}

void MixerAmbientOutput::set_pan(std::size_t slot, std::uint8_t pan)
{
    if (slot >= kSlots)
        return;
    m_slots[slot].pan = pan;
    apply(m_slots[slot]);
}

void MixerAmbientOutput::set_volume(std::size_t slot, std::uint8_t volume)
{
    if (slot >= kSlots)
        return;
    m_slots[slot].volume = volume;
    apply(m_slots[slot]);
}

void MixerAmbientOutput::release(std::size_t object)
{
    // Forgets all four variants, loaded or not. Voices are not stopped here, so AmbientSounds
    // stops the slot first.
    for (std::size_t v = 0; v < 4; ++v)
        m_sounds.erase(object * 4 + v);
}

// ---------------------------------------------------------------- slots

std::optional<std::size_t> AmbientSounds::object_of(std::span<const AmbientObject> objects, std::uint8_t id)
{
    // Searches from the end, so the last of several objects with one id is found. The test i-- > 0
    // lets the unsigned index reach 0 without wrapping.
    for (std::size_t i = objects.size(); i-- > 0;)
        if (objects[i].id == id)
            return i;
    return std::nullopt;
}

std::uint8_t AmbientSounds::draw()
{
    // Seven bits give 0 to 127, and values above 100 are read again so that 0 to 100 are not
    // favoured unevenly. When the reads run out the remainder is used, for example 110 % 101 = 9.
    std::uint32_t r = m_clock() & 0x7F;
    for (int reads = 1; r > 100; ++reads) {
        if (reads >= kMaxClockReads)
            return static_cast<std::uint8_t>(r % 101);
        r = m_clock() & 0x7F;
    }
    return static_cast<std::uint8_t>(r);
}

std::optional<std::uint8_t> AmbientSounds::pick_variant(AmbientObject const& object, std::uint8_t count)
{
    // The chances are laid end to end and r falls into one of them or behind them all. With
    // chances 30 and 120, which counts 20, r = 10 picks variant 0, r = 35 picks variant 1 and r =
    // 60 picks none. m_loop_next stays set until frame takes it.
    std::uint32_t r = draw();
    std::uint32_t sum = 0;
    for (std::uint8_t k = 0; k < std::min<std::uint8_t>(count, 4); ++k) {
        std::uint8_t c = object.bytes[k];
        if (c > 100)
            m_loop_next = true;
        sum += effective_chance(c);
        if (r < sum)
            return k;
    }
    return std::nullopt;
}

std::optional<std::uint8_t> AmbientSounds::draw_until_picked(AmbientObject const& object, std::uint8_t count)
{
    // Bounded because an object whose chances are all 0 can never be picked; the caller then gets
    // nothing and its slot goes on waiting.
    for (int i = 0; i < kMaxDraws; ++i)
        if (auto v = pick_variant(object, count))
            return v;
    return std::nullopt;
}

// Place, objects and reader are taken by value, since the coroutine may be suspended at a read and
// still needs them afterwards; output is a reference and has to live until the task ends. loaded
// receives the files of newly added objects only. The result is false when a file cannot be read.
Task<bool> AmbientSounds::enter_place(AmbientSampleOutput& output, Place place, std::vector<AmbientObject> objects,
    VariantReader reader)
{
    loaded.clear();
    if (place.ambient_refs.empty()) {
        if (m_active)
            stop_all(output);
        co_return true;
    }
    std::size_t const refs = std::min<std::size_t>(place.ambient_refs.size(), kSlots);
    auto referenced = [&](std::size_t object) {
        for (std::size_t r = 0; r < refs; ++r)
            if (object_of(objects, place.ambient_refs[r].object) == object)
                return true;
        return false;
    };
    // Frees every slot no reference names; the slots after it move down and
    // restart in their new place (their old output slot is stopped, so that
    // no sound is left playing where no slot follows it).
    auto drop_unreferenced = [&] {
        // j stays where it is after a removal, as the next slot has moved into it. With slots A,
        // B, C and no reference to B, C moves to slot 1, output slot 2 falls silent and the count
        // becomes 2.
        for (std::size_t j = 0; j < m_count;) {
            if (referenced(m_slots[j].object)) {
                ++j;
                continue;
            }
            output.set_pan(j, 64);
            output.set_volume(j, 0);
            output.set_loop_once(j);
            output.stop(j);
            if (m_slots[j].loaded)
                output.release(m_slots[j].object);
            for (std::size_t k = j + 1; k < m_count; ++k) {
                output.set_loop_once(k);
                output.stop(k);
                m_slots[k - 1] = m_slots[k];
                if (k < kSlots) {
                    m_pan[k - 1] = m_pan[k];
                    m_volume[k - 1] = m_volume[k];
                }
            }
            m_slots[m_count - 1] = Slot {};
            --m_count;
        }
    };

    for (std::size_t r = 0; r < refs; ++r) {
        auto object = object_of(objects, place.ambient_refs[r].object);
        if (!object) {
            quelvara_base::log::warn(kAmbientLog, "ambient: reference {} of place {} names no object", r, place.number);
            continue;
        }
        // An object that already has a slot keeps it and plays on across the change of place, and
        // a second reference to one object takes no second slot. Slots remember the object's
        // index, not its id, so this needs the same object list as before.
        bool kept = false;
        for (std::size_t j = 0; j < m_count; ++j)
            kept = kept || m_slots[j].object == *object;
        if (kept)
            continue;
        // Old slots are given up early only when there is no room; otherwise they go at the end,
        // after the new files were read. If all are still referenced, the remaining references get
        // no sound.
        if (m_count >= kSlots)
            drop_unreferenced();
        if (m_count >= kSlots)
            break;
        AmbientObject const& o = objects[*object];
        Slot& s = m_slots[m_count];
        s = Slot {};
        std::uint8_t n = variant_count(o);
        s.variants = n;
        if (n == 0) {
            // The same value as the formula below gives for a sum of 0.
            s.wait_delay = 25;
        } else {
            std::int32_t sum = 0;
            for (std::uint8_t k = 0; k < n; ++k)
                sum += effective_chance(o.bytes[k]);
            // The likelier a variant is to be drawn, the shorter the wait after a draw that picked
            // none: chances of 30 and 20 give (100 - 50) / 4 = 12.
            s.wait_delay = static_cast<std::uint32_t>((100 - sum) / 4);
        }
        (void)pick_variant(o, n);
        s.loaded = true;
        s.object = *object;
        for (std::uint8_t v = 0; v < 4; ++v) {
            if (o.sounds[v].empty())
                continue;
            std::string path = "WAV\\" + o.sounds[v];
            // The slot is not counted yet while its files are read. A failed read thus leaves
            // m_count as it was, and the unfinished slot is overwritten by the next object added.
            std::optional<ByteVec> bytes = co_await reader(path);
            if (!bytes) {
                quelvara_base::log::warn(kAmbientLog, "cannot load the ambient sound {}", path);
                co_return false;
            }
            loaded.push_back(LoadedVariant { *object, v, std::move(*bytes) });
        }
        // 0 means that the slot is not waiting, so frame may start its sound without a delay.
        s.wait_start = 0;
        output.set_loop_once(m_count);
        output.stop(m_count);
        m_active = true;
        ++m_count;
    }
    drop_unreferenced();
    co_return true;
}

void AmbientSounds::send_gains(AmbientSampleOutput& output, std::size_t i, AmbientGains const& g)
{
    // Kept here as well because prepare_glide starts from the values last sent.
    m_pan[i] = g.pan;
    m_volume[i] = g.volume;
    output.set_pan(i, g.pan);
    output.set_volume(i, g.volume);
}

void AmbientSounds::frame(AmbientSampleOutput& output, Place const& place, std::span<const AmbientObject> objects,
    CentrePos listener, std::uint32_t clock_value, float yaw, float pitch)
{
    if (!m_active)
        return;
    // Slot i is paired with reference i, so the loop stops at the shorter of the two lists.
    std::size_t const n = std::min({ place.ambient_refs.size(), m_count, kSlots });
    for (std::size_t i = 0; i < n; ++i) {
        AmbientRef const& ref = place.ambient_refs[i];
        auto object = object_of(objects, ref.object);
        if (!object)
            continue;
        AmbientObject const& o = objects[*object];
        Slot& slot = m_slots[i];
        std::uint8_t status = output.status(i);
        if (slot.wait_start != 0) {
            // The unsigned difference stays right when the clock wraps: from 0xFFFFFFF0 to 5 is
            // 21. Once the delay is exceeded, draws are repeated until a variant comes up, and it
            // starts without looping. A slot gets no new gains in a frame that finds it waiting.
            if (slot.wait_delay < clock_value - slot.wait_start) {
                if (auto v = draw_until_picked(o, slot.variants)) {
                    slot.current = *v;
                    output.stop(i);
                    if (slot.loaded)
                        output.start(i, *object, *v, false);
                    slot.wait_start = 0;
                }
            }
            continue;
        }
        if ((status == kFinished || status == kStoppedPlaying) && slot.variants > 0) {
            auto v = pick_variant(o, slot.variants);
            if (!v) {
                slot.wait_start = clock_value;
                output.stop(i);
                continue;
            }
            slot.current = *v;
            output.stop(i);
            // Taking the flag clears it, so a looping chance affects one start only.
            bool loop = std::exchange(m_loop_next, false);
            if (slot.loaded)
                output.start(i, *object, *v, loop);
        }
        send_gains(output, i, ambient_gains(position_of(o), listener, ref, o.values[3], yaw, pitch, kEarSpread));
    }
}

// Keeps the sounds going during a transition, where the gains move by fixed steps instead of being
// worked out from the listener. It uses restart, which leaves the slot's loop flag alone, and
// draws again only for objects with more than one variant.
void AmbientSounds::video_frame(AmbientSampleOutput& output, Place const& place, std::span<const AmbientObject> objects,
    std::uint32_t clock_value)
{
    std::size_t const n = std::min({ place.ambient_refs.size(), m_count, kSlots });
    for (std::size_t i = 0; i < n; ++i) {
        auto object = object_of(objects, place.ambient_refs[i].object);
        Slot& slot = m_slots[i];
        if (slot.wait_start == 0) {
            if (object && output.status(i) == kFinished && slot.variants > 1) {
                auto v = pick_variant(objects[*object], slot.variants);
                if (!v) {
                    slot.wait_start = clock_value;
                    output.stop(i);
                } else {
                    slot.current = *v;
                    output.stop(i);
                    if (slot.loaded)
                        output.restart(i, *object, *v);
                }
            }
            // The sums are kept as floats and converted only for the output, so steps smaller than
            // 1 still add up over the frames.
            m_pan[i] += m_pan_step[i];
            m_volume[i] += m_volume_step[i];
            output.set_pan(i, quelvara_base::to_u8(m_pan[i]));
            output.set_volume(i, quelvara_base::to_u8(m_volume[i]));
        } else if (object && slot.wait_delay < clock_value - slot.wait_start) {
            if (auto v = draw_until_picked(objects[*object], slot.variants)) {
                slot.current = *v;
                if (slot.loaded)
                    output.restart(i, *object, *v);
                slot.wait_start = 0;
            }
        }
    }
}

// listener, yaw and pitch are those the glide ends with. A pan of 63 that has to reach 103 in 20
// frames gets a step of 2, and a volume going from 100 to 50 gets -2.5. With no frames there is
// nothing to divide by, and the steps stay as they are.
void AmbientSounds::prepare_glide(Place const& place, std::span<const AmbientObject> objects, CentrePos listener,
    std::uint32_t frames, float yaw, float pitch)
{
    if (frames == 0)
        return;
    std::size_t const n = std::min(place.ambient_refs.size(), kSlots);
    for (std::size_t i = 0; i < n; ++i) {
        AmbientRef const& ref = place.ambient_refs[i];
        auto object = object_of(objects, ref.object);
        if (!object)
            continue;
        AmbientObject const& o = objects[*object];
        AmbientGains g = ambient_gains(position_of(o), listener, ref, o.values[3], yaw, pitch, kEarSpread);
        std::int32_t sum = g.first + g.second;
        // Two silent ears give pan 0, the same value ambient_gains falls back to.
        float target_pan = sum == 0 ? 0.0f : static_cast<float>(g.first * 127 / sum);
        auto f = static_cast<float>(frames);
        m_pan_step[i] = (target_pan - m_pan[i]) / f;
        m_volume_step[i] = (static_cast<float>(g.volume) - m_volume[i]) / f;
    }
}

void AmbientSounds::stop_all(AmbientSampleOutput& output)
{
    for (std::size_t i = 0; i < m_count; ++i) {
        // Pan 64 is the centre for mixer_pan, so the slot is left neutral, with the effects
        // volume, for whatever uses it next. The stop comes before the release of the samples.
        output.set_pan(i, 64);
        output.set_volume(i, m_effects_volume);
        output.set_loop_once(i);
        output.stop(i);
        if (m_slots[i].loaded)
            output.release(m_slots[i].object);
        m_slots[i].loaded = false;
        m_slots[i].variants = 0;
    }
    // The slots are free again: the next place entry starts its sounds anew.
    m_count = 0;
    // With this off, frame returns at once until enter_place has added an object again.
    m_active = false;
}

} // namespace quelvara_engine::ambient
