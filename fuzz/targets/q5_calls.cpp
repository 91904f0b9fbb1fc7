// Fuzz target: game 5's stage driven by a stream of script calls, requests
// and events with numbers and names from the input (the first piece), over
// one sound effect whose bytes are the second piece: every call answered,
// the frame stepped, nothing escaping the game folder.
#include "fuzz_input.h"

#include "quelvara3_engine/core/audio.h"
#include "quelvara3_engine/quelvara5/stage.h"

#include "quelvara_data/files.h"

#include <cstdlib>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Reads the opcode stream; past its end every read gives zeros.
struct Reader {
    // A reference, so the vector must outlive the reader and keep its contents while reading.
    std::vector<std::uint8_t> const& bytes;
    std::size_t at = 0;

    bool more() const { return at < bytes.size(); }
    // At the end the position stays put, so it never passes the size and more() stays false.
    std::uint8_t byte() { return at < bytes.size() ? bytes[at++] : 0; }
    // Little-endian: bytes 01 02 00 00 give 513. Each byte is widened to unsigned before the
    // shift, because shifting a high byte by 24 as a plain int could overflow.
    std::int32_t i32()
    {
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k)
            v |= std::uint32_t(byte()) << (8 * k);
        return std::int32_t(v);
    }
    // The bits are copied unchanged, so NaN, infinities and huge values reach the stage too. Bytes
    // 00 00 80 3F give 1.0.
    float f32()
    {
        std::uint32_t const v = std::uint32_t(i32());
        float f;
        std::memcpy(&f, &v, sizeof f);
        return f;
    }
    // A short name: a length byte (at most 15) and that many bytes.
    std::string name()
    {
        // The low four bits count: 0x13 gives length 3. If the input ends inside the name, the
        // rest is filled with zero characters, not cut short.
        std::size_t const n = byte() & 15;
        std::string s;
        for (std::size_t k = 0; k < n; ++k)
            s.push_back(char(byte()));
        return s;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    using namespace quelvara3_engine::quelvara5_play;
    namespace engine = quelvara5_script::engine;
    namespace c = engine::calls;
    namespace r = engine::requests;
    quelvara_fuzz::quiet_logs();
    auto pieces = quelvara_fuzz::split_files(quelvara_fuzz::bytes_of(data, size));
    auto files = std::make_shared<quelvara_data::MemFiles>();
    // Without a second piece the effect is not stored, so SoundPlay then names a file the game
    // folder lacks.
    if (pieces.size() > 1)
        files->insert("datas/sounds/fx/a.ogg", pieces[1]);
    quelvara3_engine::core::Audio audio;
    // Declared after audio, so the stage is destroyed first.
    Stage stage(files);
    stage.set_audio(audio);
    Reader in { pieces[0] };
    std::vector<float> out(2 * 256);
    // At most 256 steps bound the run time. The last step may start with too few bytes left; its
    // missing operands read as zero.
    for (int step = 0; step < 256 && in.more(); ++step) {
        std::uint8_t const op = in.byte();
        // Operands are read inside braces, which C++ evaluates left to right, so a given input
        // always fills the same fields. Opcodes wrap: 24 acts as 0, 47 as 23.
        switch (op % 24) {
        // An odd byte picks the stored effect and reads no name; an even one reads a name that may
        // lead anywhere, which the check after the switch relies on.
        case 0: stage.call(c::SoundPlay { "a", in.byte() % 2 ? "fx/a.ogg" : in.name(), in.f32() }); break;
        case 1: stage.call(c::SoundStop { "a", in.name() }); break;
        // The remainder keeps the cast value within 0 to 3.
        case 2: stage.call(c::SpritePlay { in.name(), in.name(), engine::PlayType(in.byte() % 4), in.i32() }); break;
        case 3: stage.call(c::SpritePlayRebound { in.name(), in.name(), in.byte() % 2 == 0, in.i32(), in.i32(), in.i32() }); break;
        case 4: stage.call(c::SpriteGetFrame { in.name(), in.name() }); break;
        case 5: stage.call(c::SpriteRandomize { in.name(), in.f32(), in.f32() }); break;
        case 6: stage.call(c::PersistantSpritePlay { in.name(), in.i32() }); break;
        case 7: stage.call(c::PersistantSpriteStop { in.name() }); break;
        case 8: stage.call(c::PersistantSpriteStopAll {}); break;
        case 9: stage.call(c::CameraLimitYaw { engine::Limit { in.byte() % 2 == 0, in.f32(), in.f32() } }); break;
        case 10: stage.call(c::CameraLookAt { in.f32(), in.f32(), in.byte() % 2 == 0 }); break;
        case 11: stage.call(c::CameraSetFov { in.f32(), in.f32() }); break;
        case 12: stage.call(c::CameraActivateFx { engine::CameraFx { in.byte() % 2 == 0, in.f32(), in.f32(), in.f32() } }); break;
        case 13: stage.call(c::DialogPlay { in.i32() }); break;
        case 14: stage.call(c::MusicPlay { in.name(), in.i32() }); break;
        case 15: stage.call(c::MusicStop { in.i32(), in.f32() }); break;
        case 16: stage.call(c::MusicFade { in.i32(), in.f32(), in.f32() }); break;
        case 17: {
            std::array<std::int32_t, 4> rect { in.i32(), in.i32(), in.i32(), in.i32() };
            stage.call(c::VideoPlay { in.name(), rect });
            break;
        }
        case 18: stage.call(c::ExamineItem { in.name() }); break;
        case 19: stage.request(r::TransitionFov { in.f32(), in.f32() }); break;
        case 20: stage.request(in.byte() % 2 ? engine::Request { r::GameEnded {} } : engine::Request { r::GameReset {} }); break;
        // Both arms are wrapped in Request because the conditional needs one common type. An
        // exhausted input reads 0 and picks GameReset.
        case 21: stage.request(r::SubjectMenu { in.name() }); break;
        case 22: stage.call(c::TerminateDialog {}); break;
        default: {
            // The byte becomes a time from 0 to just under 4 in steps of 1/64, so 32 gives 0.5.
            stage.update_start(double(in.byte()) / 64.0, in.byte() % 2 == 0);
            (void)stage.take_waited_done();
            stage.sprites_step(1.0 / 15.0);
            stage.music_update(1.0 / 15.0);
            audio.fill(out, 22050, 2);
            break;
        }
        }
        // A sound effect kept by its name never came from outside the game.
        if (stage.sound_path() && !stays_inside("datas/sounds/" + lossy(*stage.sound_path())))
            std::abort();
    }
    (void)stage.take_menu_requests();
    return 0;
}
