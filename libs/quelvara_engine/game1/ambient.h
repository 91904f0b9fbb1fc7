// Game 1's ambient sounds: the sound objects a place references, played in
// up to six slots with the original's variant chances and waits, panned and
// attenuated by where each object lies relative to the view, and glided
// toward the next view during films.
#pragma once

#include "quelvara_engine/game1/audio.h"
#include "quelvara_engine/game1/task.h"

#include "quelvara_data/wam.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quelvara_engine::ambient {

using ByteVec = std::vector<std::uint8_t>;
using quelvara_data::wam::AmbientObject;
using quelvara_data::wam::AmbientRef;
using quelvara_data::wam::CentrePos;
using quelvara_data::wam::Place;

// Slot statuses an output reports.
inline constexpr std::uint8_t kFinished = 2;
inline constexpr std::uint8_t kStarted = 4;
inline constexpr std::uint8_t kStoppedPlaying = 8;

inline constexpr std::size_t kSlots = 6;
// The spread of the two ears around the view direction, in radians.
inline constexpr float kEarSpread = 0.65f;

// Where the sounds of the ambient slots go.
class AmbientSampleOutput {
public:
    virtual ~AmbientSampleOutput() = default;
    virtual std::uint8_t status(std::size_t slot) = 0;
    virtual void start(std::size_t slot, std::size_t object, std::uint8_t variant, bool loop) = 0;
    virtual void restart(std::size_t slot, std::size_t object, std::uint8_t variant) = 0;
    virtual void set_loop_once(std::size_t slot) = 0;
    virtual void stop(std::size_t slot) = 0;
    virtual void set_pan(std::size_t slot, std::uint8_t pan) = 0;       // 0..127, 64 centre
    virtual void set_volume(std::size_t slot, std::uint8_t volume) = 0; // 0..127
    virtual void release(std::size_t object) = 0;
};

// The original's pan (0..127, 64 centre) as the mixer's pan (-127..127).
std::int8_t mixer_pan(std::uint8_t pan);

// The ambient slots over the mixer; also plays the puzzles' sound effects.
class MixerAmbientOutput final : public AmbientSampleOutput {
public:
    explicit MixerAmbientOutput(audio::Mixer mixer) : m_mixer(std::move(mixer)) { }
    ~MixerAmbientOutput() override;
    MixerAmbientOutput(MixerAmbientOutput const&) = delete;
    MixerAmbientOutput& operator=(MixerAmbientOutput const&) = delete;

    // Decodes an APC sound and keeps it for (object, variant); false (and a
    // warning) when it does not decode.
    bool load(std::size_t object, std::uint8_t variant, std::span<const std::uint8_t> apc);
    // Plays a decoded sound in a slot as it is (its own rate and channels).
    void start_pcm(std::size_t slot, audio::Pcm const& pcm, std::uint8_t pan, std::uint8_t volume);

    std::uint8_t status(std::size_t slot) override;
    void start(std::size_t slot, std::size_t object, std::uint8_t variant, bool loop) override;
    void restart(std::size_t slot, std::size_t object, std::uint8_t variant) override;
    void set_loop_once(std::size_t slot) override;
    void stop(std::size_t slot) override;
    void set_pan(std::size_t slot, std::uint8_t pan) override;
    void set_volume(std::size_t slot, std::uint8_t volume) override;
    void release(std::size_t object) override;

    std::optional<std::uint64_t> voice(std::size_t slot) const { return slot < kSlots ? m_slots[slot].voice : std::nullopt; }
    bool holds(std::size_t object, std::uint8_t variant) const { return m_sounds.contains(object * 4 + variant); }

private:
    struct Slot {
        std::optional<std::uint64_t> voice;
        bool loop = false;
        std::uint8_t status = kFinished;
        std::uint8_t pan = 64;
        std::uint8_t volume = 0;
    };
    void apply(Slot& s);

    audio::Mixer m_mixer;
    std::array<Slot, kSlots> m_slots {};
    std::map<std::size_t, std::shared_ptr<const std::vector<std::int16_t>>> m_sounds;
};

// What `ambient_gains` gives: the two ears' levels, the pan and the volume.
struct AmbientGains {
    std::int32_t first = 0;  // the right ear's level, 0..255
    std::int32_t second = 0; // the left ear's level
    std::uint8_t pan = 64;
    std::uint8_t volume = 0;
};

// The gains of an object heard from the listener looking at (yaw, pitch).
// `object` is already in the listener's axes.
AmbientGains ambient_gains(CentrePos object, CentrePos listener, AmbientRef const& ref, float level, float yaw,
    float pitch, float spread);

// One variant sound read for an ambient object, for the output to decode.
struct LoadedVariant {
    std::size_t object = 0;
    std::uint8_t variant = 0;
    ByteVec bytes;
};

// Reads a game file for the ambient sounds ("WAV\..."); none when missing.
using VariantReader = std::function<Task<std::optional<ByteVec>>(std::string)>;

class AmbientSounds {
public:
    struct Slot {
        bool loaded = false;
        std::size_t object = 0;
        std::uint32_t wait_delay = 0;
        std::uint32_t wait_start = 0; // 0: not waiting
        std::uint8_t variants = 0;
        std::uint8_t current = 0;
    };

    // Installs the random source and time source (the engine's spinning
    // clock); until then it reads 0.
    void set_clock(std::function<std::uint32_t()> clock) { m_clock = std::move(clock); }

    // Starts the sounds of a place: keeps the slots of objects that play on,
    // takes new slots for the others and reads their variants (queued in
    // `loaded` for the caller), and frees the slots no reference names.
    // False, at once, when a variant sound could not be read.
    Task<bool> enter_place(AmbientSampleOutput& output, Place place, std::vector<AmbientObject> objects,
        VariantReader reader);
    // One frame in the panorama view; `clock_value` is "chaptertime".
    void frame(AmbientSampleOutput& output, Place const& place, std::span<const AmbientObject> objects,
        CentrePos listener, std::uint32_t clock_value, float yaw, float pitch);
    // One frame of a film or a transition.
    void video_frame(AmbientSampleOutput& output, Place const& place, std::span<const AmbientObject> objects,
        std::uint32_t clock_value);
    // The per-frame steps that glide every slot's gains to the target view
    // over `frames` frames.
    void prepare_glide(Place const& place, std::span<const AmbientObject> objects, CentrePos listener,
        std::uint32_t frames, float yaw, float pitch);
    void stop_all(AmbientSampleOutput& output);

    // The variant a draw picks among the first `count`, or none.
    std::optional<std::uint8_t> pick_variant(AmbientObject const& object, std::uint8_t count);
    // The object an ambient reference names: the last one with its id.
    static std::optional<std::size_t> object_of(std::span<const AmbientObject> objects, std::uint8_t id);

    bool active() const { return m_active; }
    std::size_t count() const { return m_count; }
    Slot const& slot(std::size_t i) const { return m_slots.at(i); }
    float pan(std::size_t i) const { return m_pan.at(i); }
    float volume(std::size_t i) const { return m_volume.at(i); }
    float pan_step(std::size_t i) const { return m_pan_step.at(i); }
    float volume_step(std::size_t i) const { return m_volume_step.at(i); }
    bool loop_next() const { return m_loop_next; }
    void set_effects_volume(std::uint8_t v) { m_effects_volume = v; }

    // The variants read by the last `enter_place`, for the output to load.
    std::vector<LoadedVariant> loaded;

private:
    std::uint8_t draw();
    // Draws until a variant is picked (a bounded number of times).
    std::optional<std::uint8_t> draw_until_picked(AmbientObject const& object, std::uint8_t count);
    void send_gains(AmbientSampleOutput& output, std::size_t i, AmbientGains const& g);

    std::array<Slot, 7> m_slots {};
    std::function<std::uint32_t()> m_clock = [] { return 0u; };
    std::array<float, kSlots> m_pan {};
    std::array<float, kSlots> m_volume {};
    std::array<float, kSlots> m_pan_step {};
    std::array<float, kSlots> m_volume_step {};
    std::size_t m_count = 0;
    bool m_loop_next = false;
    bool m_active = false;
    std::uint8_t m_effects_volume = 110;
};

} // namespace quelvara_engine::ambient
