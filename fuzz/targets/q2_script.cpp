// Fuzz target: chapter scripts run by the interpreter of games 2 and 3 over
// a fixed definitions file and a host that answers neutrally. The first
// byte picks the mode (bit 0 game 3, bit 1 the 2004 edition); the rest is
// the chapter. Every run must end: start section, scans, frames, clicks.
#include "fuzz_input.h"

#include "quelvara2_engine/script/script.h"
#include "quelvara_formats/chapter_cut.h"

#include <string>

namespace {

namespace sc = quelvara2_engine::script;

// Stands in for the game around the interpreter. Every chapter number gets the same input bytes,
// so a script that moves to another chapter runs the same text again.
class FuzzHost : public sc::host::Host {
public:
    std::vector<std::uint8_t> chapter;
    std::optional<std::vector<std::uint8_t>> read_chapter(std::uint8_t) override { return chapter; }
    bool load_wam(std::string_view) override { return true; }
    // Views 0 to 199 exist and all others do not, so a script can take both the found and the
    // not-found path.
    bool has_view(std::int32_t v) override { return v >= 0 && v < 200; }
    bool set_monde(std::int32_t) override { return true; }
    std::optional<std::int32_t> anim_frame(std::int32_t id) override { return id; }
    std::vector<std::string> wam_commands(std::string_view, std::span<const std::int32_t>) override
    {
        // "MYVAR" is declared in definitions(), so this command names a known variable.
        return { "(MYVAR++)" };
    }
};

std::string definitions()
{
    std::string d = "#PERSONNAGES#\r\nDUMMY\r\nHERO\r\nDEMON_RAT\r\nCHAC\r\n#OBJETS#\r\nNOTHING,0\r\nKEY,5\r\nTORCH,7\r\n"
                    "#SUJETS#\r\nSUBJ_A,11\r\nSUBJ_B,12\r\n#VARIABLES#\r\n";
    for (auto name : sc::kKeyNames)
        d += std::string(name) + "\r\n";
    for (auto name : { "MYVAR", "SpecialEventDone", "PSYCHOMOVE", "WAITFORFLAG", "PLAYVOICE", "LOADVUEMONDE", "SAVE",
             "LOAD", "STARTPUZZLE", "CREATESUJ", "TANGAGEWARP", "WAITFORRECALAGE", "WAITFORFINANIMP" })
        d += std::string(name) + "\r\n";
    d += "#ZONES_CLIC#\r\nDOOR\r\n#END_OF_FILE#\r\n";
    return d;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    quelvara_fuzz::quiet_logs();
    // One mode byte and at most 64000 bytes of chapter.
    if (size == 0 || size > 64001)
        return 0;
    // Built once per process; being static, the text outlives every span taken over it.
    static std::string const defs = definitions();
    std::span<const std::uint8_t> def_bytes(reinterpret_cast<std::uint8_t const*>(defs.data()), defs.size());
    bool q3 = (data[0] & 1) != 0;
    auto built = q3 ? sc::Script::create_q3(def_bytes) : sc::Script::create(def_bytes);
    // The definitions do not depend on the input, so a failure here is never the input's doing.
    if (!built)
        std::abort();
    auto& s = *built;
    // Bit 1 counts only together with bit 0: a first byte of 3 gives the 2004 edition, 2 plain
    // game 2.
    s.is_2004 = q3 && (data[0] & 2) != 0;
    s.q3_state.world = 1;
    FuzzHost host;
    host.chapter.assign(data + 1, data + size);
    namespace ch = quelvara_formats::chapter;
    // The finding is only put into words; a chapter reported as cut is still loaded and run below.
    if (auto cut = ch::cut_short(host.chapter, q3 ? ch::kGame3Reading : ch::kGame2Reading))
        (void)ch::message(*cut);
    if (!s.load_chapter(host, 1))
        return 0;
    if (s.is_2004)
        (void)s.init_walk_2004(host);
    else
        (void)s.init_walk(host);
    for (int frame = 0; frame < 3; ++frame) {
        // Cleared each round, so that an error or stop left by one frame does not carry into the
        // next.
        s.error.reset();
        s.stop = false;
        s.set_var("TESTTIME1", 1);
        s.arrive(frame + 1);
        s.tick(frame + 1.0, frame);
        if (q3)
            (void)s.check_waits(host);
        s.gere_frame(host, 0.1f, -0.1f);
        s.click_pending = true;
        (void)s.click_scan(host, true, 1);
        // 12 is the number definitions() gives "SUBJ_B".
        s.subject_chosen(host, true, 12);
        s.dialog_ended(host);
        if (s.is_2004)
            s.puz_scan_2004(host);
        s.resume_if_pending(host);
    }
    return 0;
}
