// The output stream over SDL's audio device: float devices get the engine's
// samples as they are, 16-bit devices through a conversion buffer.
#include "quelvara_app/audio_out.h"

#include "quelvara_app/watchdog.h"
#include "quelvara_base/checked.h"
#include "quelvara_base/log.h"

#include <SDL.h>

namespace quelvara_app::audio_out {

namespace {

// Opens the default output device through SDL and feeds it by a callback that asks the engine's
// fill function for samples. start_config settles the format, then hands the callback a raw
// pointer to the heap-held state, which the returned Stream owns. The callback reads that state on
// the audio thread, so it is completed while the device is still paused and outlives the device's
// closing.
constexpr std::string_view kAudioOutLog = "quelvara_app::audio_out";

// Names a refused format for the log; both byte orders share one name.
std::string format_name(SDL_AudioFormat format)
{
    switch (format) {
    case AUDIO_U8:
        return "u8";
    case AUDIO_S8:
        return "i8";
    case AUDIO_U16LSB:
    case AUDIO_U16MSB:
        return "u16";
    case AUDIO_S16LSB:
    case AUDIO_S16MSB:
        return "i16";
    case AUDIO_S32LSB:
    case AUDIO_S32MSB:
        return "i32";
    case AUDIO_F32LSB:
    case AUDIO_F32MSB:
        return "f32";
    default:
        return "unknown";
    }
}

} // namespace

struct Stream::State {
    Fill fill;
    LostFlag lost;
    SDL_AudioDeviceID device = 0;
    std::uint32_t rate = 0;
    std::uint16_t channels = 0;
    bool is_float = true;
    std::vector<float> scratch; // the 16-bit path's conversion buffer
};

namespace {

void render(void* user, Uint8* bytes, int length)
{
    // The beat comes before the length test, so that a call with nothing to fill counts too.
    watchdog::audio_beat();
    auto& state = *static_cast<Stream::State*>(user);
    if (length <= 0)
        return;
    auto const size = static_cast<std::size_t>(length);
    if (state.is_float) {
        // The fill counts samples, not frames: 4096 bytes are 1024 floats, or 512 stereo frames.
        state.fill(reinterpret_cast<float*>(bytes), size / sizeof(float), state.rate, state.channels);
        return;
    }
    render_i16(state.fill, state.scratch, std::span(reinterpret_cast<std::int16_t*>(bytes), size / sizeof(std::int16_t)), state.rate,
        state.channels);
}

} // namespace

std::int16_t to_i16(float sample)
{
    // 0.5 gives 16383 and 1.0 gives 32767; only input below -1.0 can reach -32768.
    return quelvara_base::saturate_cast<std::int16_t>(sample * 32767.0f);
}

void render_i16(Fill const& fill, std::vector<float>& scratch, std::span<std::int16_t> out, std::uint32_t rate, std::uint16_t channels)
{
    // Shrinking keeps the capacity, so a shorter call followed by a longer one allocates nothing
    // while the size stays within it.
    scratch.resize(out.size(), 0.0f); // the storage only grows
    fill(scratch.data(), scratch.size(), rate, channels);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = to_i16(scratch[i]);
}

Stream::Stream(std::unique_ptr<State> state) : m_state(std::move(state)) { }

Stream::~Stream()
{
    if (m_state && m_state->device) {
        // Closing comes first: it ends the callbacks, and only after this body is the state they
        // point to freed. The subsystem call then gives back the reference taken in start_config.
        SDL_CloseAudioDevice(m_state->device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

std::uint32_t Stream::rate() const { return m_state->rate; }
std::uint16_t Stream::channels() const { return m_state->channels; }
std::uint32_t Stream::device() const { return m_state->device; }

void Stream::device_lost()
{
    // The flag is optional. The device itself stays open until the stream is destroyed.
    if (m_state->lost)
        m_state->lost->store(true, std::memory_order_relaxed);
    quelvara_base::log::warn(kAudioOutLog, "audio stream: {}", "the output device was removed");
}

std::unique_ptr<Stream> start_config(Fill fill, std::optional<std::uint32_t> preferred_rate, LostFlag lost)
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        quelvara_base::log::warn(kAudioOutLog, "no audio output device");
        return nullptr;
    }
    // The device's own configuration when the platform tells it; drivers
    // that cannot say are asked for float stereo and answer what they take.
    SDL_AudioSpec wanted {};
    char* default_name = nullptr;
    if (SDL_GetDefaultAudioInfo(&default_name, &wanted, 0) != 0) {
        // Drops whatever the failed query may have left behind.
        wanted = {};
        wanted.freq = 48000;
        wanted.channels = 2;
        wanted.format = AUDIO_F32SYS;
    }
    SDL_free(default_name);
    if (preferred_rate)
        wanted.freq = static_cast<int>(*preferred_rate);
    // Only native 16-bit is kept; a device reporting 32-bit integers, say, is asked for float.
    if (wanted.format != AUDIO_S16SYS)
        wanted.format = AUDIO_F32SYS;
    // Zero leaves the buffer size to SDL.
    wanted.samples = 0;

    auto state = std::make_unique<Stream::State>();
    state->fill = std::move(fill);
    state->lost = std::move(lost);
    wanted.callback = render;
    // Moving the unique_ptr later leaves this address valid.
    wanted.userdata = state.get();
    SDL_AudioSpec got {};
    // With a preferred rate the frequency may not change, so SDL converts where the device
    // differs; format and channels may still come back changed.
    auto device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &got,
        SDL_AUDIO_ALLOW_FORMAT_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE | (preferred_rate ? 0 : SDL_AUDIO_ALLOW_FREQUENCY_CHANGE));
    if (device == 0) {
        quelvara_base::log::warn(kAudioOutLog, "audio output: {}", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    if (got.format != AUDIO_F32SYS && got.format != AUDIO_S16SYS) {
        quelvara_base::log::warn(kAudioOutLog, "audio output: sample format {} not supported", format_name(got.format));
        SDL_CloseAudioDevice(device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    state->device = device;
    state->rate = static_cast<std::uint32_t>(got.freq);
    state->channels = got.channels;
    state->is_float = got.format == AUDIO_F32SYS;
    // The 16-bit path's conversion storage is held before the device starts,
    // so that the audio thread asks for no memory at the device's own size.
    if (!state->is_float)
        state->scratch.reserve(got.size / sizeof(std::int16_t));
    // SDL opens devices paused; callbacks start here, once rate, channels and scratch are set.
    SDL_PauseAudioDevice(device, 0);
    quelvara_base::log::info(kAudioOutLog, "audio output: {} Hz, {} channels", state->rate, state->channels);
    return std::make_unique<Stream>(std::move(state));
}

} // namespace quelvara_app::audio_out
