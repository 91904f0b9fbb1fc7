// Fuzz target: the 3D edition's sound channels over a hostile sound file,
// read as WAVE and as Ogg Vorbis: a free sound decoded whole, a one-shot
// and a looping stream fed in chunks, all mixed on the clock for a second.
#include "fuzz_input.h"

#include "quelvara4_engine/sound/sound.h"
#include "quelvara_data/files.h"

#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    auto bytes = quelvara_fuzz::bytes_of(data, size);
    auto mem = std::make_shared<quelvara_data::MemFiles>();
    mem->insert("Sounds/s.wav", quelvara_data::ByteVec(bytes.begin(), bytes.end()));
    mem->insert("Sounds/s.ogg", quelvara_data::ByteVec(bytes.begin(), bytes.end()));
    quelvara4_data::files::Q4Files files(mem);
    using quelvara4_engine::sound::Sounds;
    Sounds sounds("en");
    for (char const* path : { "Sounds/s.wav", "Sounds/s.ogg" }) {
        sounds.play_free_sound(files, path, 1.0f);
        sounds.play_sound(files, "once", path, 1);
        sounds.play_sound(files, "loop", path, -1);
    }
    for (double now = 0; now <= 1000; now += 100)
        sounds.update(files, now);
    std::vector<std::int16_t> out(4096);
    sounds.core()->lock()->pull(out);
    sounds.leave_game();
    if (!sounds.active().empty())
        std::abort();
    return 0;
}
