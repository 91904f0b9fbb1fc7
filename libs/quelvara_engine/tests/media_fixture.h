// Made-up films and sounds for the engine's film, music, new-sound and
// ambient tests: HNM6 films of flat key frames, APC tracks of chosen
// samples, and a world whose places reference ambient sound objects.
#pragma once

#include "engine_fixture.h"

#include "quelvara_test_support/hnm6_films.h"

#include "quelvara_base/log.h"

#include <cstring>
#include <random>

namespace media_fixture {

using namespace engine_fixture;

using hnm6_writer::flat_key_frame;

// A film of `frames` flat key frames whose brightness changes every frame.
inline ByteVec film(std::uint32_t frames, std::uint16_t width = 64, std::uint16_t height = 48, bool count_in_header = true)
{
    return hnm6_writer::flat_film(frames, width, height, count_in_header);
}

// An APC file of the given samples (interleaved left/right when stereo).
inline ByteVec apc_file(std::vector<std::int16_t> const& samples, std::uint32_t rate, bool stereo)
{
    std::uint32_t per_channel = static_cast<std::uint32_t>(stereo ? samples.size() / 2 : samples.size());
    ByteVec out = hnm6_writer::apc_header(per_channel, rate, 0, 0, stereo);
    hnm6_writer::ImaEncoder left, right;
    if (stereo) {
        for (std::size_t i = 0; i + 1 < samples.size(); i += 2)
            out.push_back(std::uint8_t(left.encode(samples[i]) << 4 | right.encode(samples[i + 1])));
    } else {
        for (std::size_t i = 0; i < samples.size(); i += 2) {
            unsigned hi = left.encode(samples[i]);
            unsigned lo = i + 1 < samples.size() ? left.encode(samples[i + 1]) : 0;
            out.push_back(std::uint8_t(hi << 4 | lo));
        }
    }
    return out;
}

// A stereo APC track of `frames` frames of a made-up wave.
inline ByteVec stereo_track(std::uint32_t frames, std::uint32_t rate = 22050, unsigned seed = 7)
{
    std::mt19937 rng(seed);
    std::vector<std::int16_t> s;
    s.reserve(std::size_t(frames) * 2);
    int a = 0, b = 0;
    for (std::uint32_t i = 0; i < frames; ++i) {
        a = std::clamp(a + int(rng() % 801) - 400, -20000, 20000);
        b = std::clamp(b + int(rng() % 801) - 400, -20000, 20000);
        s.push_back(std::int16_t(a));
        s.push_back(std::int16_t(b));
    }
    return apc_file(s, rate, true);
}

// A short mono sound of `samples` samples.
inline ByteVec mono_sound(std::size_t samples, std::int16_t level = 8000)
{
    std::vector<std::int16_t> s(samples);
    for (std::size_t i = 0; i < samples; ++i)
        s[i] = std::int16_t((i / 20) % 2 ? level : -level);
    return apc_file(s, 22050, false);
}

// A build whose music table names three tracks and whose new-sound table
// names sounds 0 to 3.
inline BuildFacts media_build()
{
    BuildFacts b;
    b.music_names = { "TRACK1.APC", "EMPTY.APC", "MONO.APC" };
    b.new_sound_names = { "", "BELL.APC", "MISSING.APC", "BROKEN.APC" };
    return b;
}

// The synthetic files plus films and sounds.
inline std::shared_ptr<quelvara_data::MemFiles> media_files()
{
    auto files = synthetic_files();
    files->insert("UBB_VUE/T1.HNM", film(6));
    files->insert("UBB_VUE/T2.HNM", film(4));
    files->insert("UBB_VUE/LOGO.HNM", film(3));
    files->insert("UBB_VUE/NOCOUNT.HNM", film(3, 64, 48, false));
    auto cut = film(5);
    cut.resize(cut.size() - 40); // inside the last frame
    files->insert("UBB_VUE/CUT.HNM", cut);
    files->insert("UBB_VUE/JUNK.HNM", bytes_of("not a film at all, just words"));
    files->insert("WAV/TRACK1.APC", stereo_track(40000));
    files->insert("WAV/EMPTY.APC", {});
    files->insert("WAV/MONO.APC", mono_sound(3000));
    files->insert("WAV/BELL.APC", mono_sound(400));
    files->insert("WAV/BROKEN.APC", bytes_of("ZELK_APC but not really"));
    files->insert("WAV/LOGO.APC", mono_sound(300));
    files->insert("WAV/FIRE.APC", mono_sound(2000));
    files->insert("WAV/WIND.APC", mono_sound(1000));
    return files;
}

// What `fn` writes to the log at warning level and above.
template<class F>
std::string warnings_while(F&& fn)
{
    quelvara_base::log::install_stderr("warn");
    testing::internal::CaptureStderr();
    fn();
    return testing::internal::GetCapturedStderr();
}

inline std::shared_ptr<GameData> media_game() { return std::make_shared<LooseGame>(media_files(), media_build()); }

} // namespace media_fixture
