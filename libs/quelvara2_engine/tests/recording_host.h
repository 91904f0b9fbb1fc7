// A host that logs every operation the interpreter calls, with its
// arguments, and answers from small tables the test fills in.
#pragma once

#include "quelvara2_engine/script/host.h"
#include "quelvara2_engine/script/script.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace quelvara2_engine::script::testing {

// Stands in for the engine during script tests: an override turns its call into one line of text
// through note and, where a result is due, returns a public field, a table lookup or a constant,
// with no real work behind it. The line is written before the answer is looked up, so a failed
// lookup leaves its trace too. A test fills the fields before driving the script, may change them
// between calls to steer it, and then reads the log back.
class RecordingHost : public host::Host {
public:
    // Lines stand in call order and tests compare the whole vector, so a changed format string, an
    // extra call or a swapped pair makes them fail. Nothing in this class empties it.
    std::vector<std::string> log;
    // A number with no entry makes read_chapter return nullopt, which is how a test gets a chapter
    // that cannot be found. An entry with an empty vector is different: a chapter of zero bytes.
    std::map<int, std::vector<std::uint8_t>> chapters;
    // Names match exactly, case and extension included: with "jardin.wam" in the set,
    // load_wam("jardin") returns false.
    std::set<std::string> wams;
    std::set<std::int32_t> views;
    // Keyed by the id given to anim_frame. An id without an entry gives nullopt, so a frame 0 has
    // to be entered to differ from no frame.
    std::map<std::int32_t, std::int32_t> frames;
    // Handed out as a copy for whatever name wam_commands is given, so a second call gets the same
    // list.
    std::vector<std::string> wam_answer;
    std::optional<std::string> fatal;
    // One switch for play_video, play_cinema and play_cinema_2004. When it is true, the game 2
    // CINEMA command leaves its section suspended until resume_if_pending.
    bool video_starts = false;
    // Returned unchanged by dial_start and dial_start_q3. At the default false, the game 2 DIAL
    // command suspends its section until dialog_ended.
    bool dial_fails = false;
    bool disc_present = true;
    bool world_ready = true;
    // Shared by load_music and start_music; to make the two answer differently, a test has to
    // change it between the calls.
    bool music_waits = false;
    // Read by recalage_running alone; init_recalage answers false whatever this holds.
    bool recalage = false;
    // At the default true, a game 3 wait for an animation ends at the first check_waits.
    bool anim_done = true;
    bool hides_object = false;
    // Separate from the script's own VUE variable: arrive sets VUE without touching the host, so a
    // test that depends on view_id has to set this itself.
    std::int32_t current_view_id = 0;
    // slot_frame gives this one value for every id and which, so two questions within a single
    // frame get the same answer.
    std::optional<std::int32_t> slot = std::nullopt;

    // Only the operations whose name starts with one of these are logged;
    // empty logs all.
    std::vector<std::string> only;

    // Matching is by prefix of the finished line: "anim(" keeps the anim lines but leaves out
    // anim_ended, anim_frame and anim_cut, while "puzzle_2004" also lets puzzle_2004_with_script
    // through. A filtered line is gone for good; widening the filter later does not bring it back.
    void note(std::string text)
    {
        if (!only.empty()) {
            bool keep = false;
            for (auto const& o : only)
                keep = keep || text.starts_with(o);
            if (!keep)
                return;
        }
        log.push_back(std::move(text));
    }

    std::optional<std::vector<std::uint8_t>> read_chapter(std::uint8_t n) override
    {
        // n prints as a number although it is a byte, because fmt treats an unsigned char as an
        // integer: chapter 2 gives read_chapter(2).
        note(fmt::format("read_chapter({})", n));
        auto it = chapters.find(n);
        if (it == chapters.end())
            return std::nullopt;
        return it->second;
    }
    bool load_wam(std::string_view name) override
    {
        note(fmt::format("load_wam({})", name));
        // A std::set of strings with the default comparator cannot be searched with a string_view,
        // hence the temporary string.
        return wams.contains(std::string(name));
    }
    bool has_view(std::int32_t v) override
    {
        note(fmt::format("has_view({})", v));
        return views.contains(v);
    }
    void enter_view(std::int32_t v, float y, float p) override { note(fmt::format("enter_view({},{},{})", v, y, p)); }
    // The span is left unnamed and out of the log, so the log alone cannot show which variables
    // were passed.
    void enter_view_with_vars(std::int32_t v, std::span<std::int32_t>, float y, float p) override
    {
        note(fmt::format("enter_view_with_vars({},{},{})", v, y, p));
    }
    void enter_view_with_script(std::int32_t v, Script&, float y, float p) override
    {
        note(fmt::format("enter_view_with_script({},{},{})", v, y, p));
    }
    void turn_now(std::int32_t axis, float a) override { note(fmt::format("turn_now({},{})", axis, a)); }
    void zoom_start(float f, float s) override { note(fmt::format("zoom_start({},{})", f, s)); }
    void zoom_psycho_start(float a, float b) override { note(fmt::format("zoom_psycho_start({},{})", a, b)); }
    void enable_zone(std::int32_t v, std::int32_t z, bool e) override { note(fmt::format("enable_zone({},{},{})", v, z, e)); }
    void abort_departure() override { note("abort_departure()"); }
    void anim(host::AnimOp const& op) override
    {
        // The five fields print in this fixed order; take_object(host, 2, 7) comes out as
        // anim(0,0,2,2,0).
        note(fmt::format("anim({},{},{},{},{})", op.tag, op.flag, op.a, op.b, op.c));
    }
    bool hideperso_hides_object() override
    {
        note("hideperso_hides_object()");
        return hides_object;
    }
    void show_table(std::int32_t id, bool visible, std::int32_t kind) override
    {
        note(fmt::format("show_table({},{},{})", id, visible, kind));
    }
    std::optional<std::int32_t> anim_frame(std::int32_t id) override
    {
        note(fmt::format("anim_frame({})", id));
        auto it = frames.find(id);
        if (it == frames.end())
            return std::nullopt;
        return it->second;
    }
    std::int32_t view_id() override
    {
        note("view_id()");
        return current_view_id;
    }
    std::optional<std::int32_t> slot_frame(std::int32_t id, std::int32_t which) override
    {
        note(fmt::format("slot_frame({},{})", id, which));
        return slot;
    }
    void slot_rewind(std::int32_t id) override { note(fmt::format("slot_rewind({})", id)); }
    bool voice_busy(std::int32_t c) override
    {
        note(fmt::format("voice_busy({})", c));
        return false;
    }
    void music_step() override { note("music_step()"); }
    void cinema_sound(std::string_view n) override { note(fmt::format("cinema_sound({})", n)); }
    bool play_video(std::string_view n, bool has, std::int32_t s) override
    {
        // The flag prints as a word, so CINEMA=12,40 gives play_video(cine012.hnm,true,40).
        note(fmt::format("play_video({},{},{})", n, has, s));
        return video_starts;
    }
    void close_bar() override { note("close_bar()"); }
    bool dialog_running() override
    {
        note("dialog_running()");
        return false;
    }
    void dial_stop() override { note("dial_stop()"); }
    bool dial_start(std::int32_t d) override
    {
        note(fmt::format("dial_start({})", d));
        return dial_fails;
    }
    void music_volume(std::int32_t p) override { note(fmt::format("music_volume({})", p)); }
    void new_sound(std::string_view n) override { note(fmt::format("new_sound({})", n)); }
    void traj_sound(std::string_view n) override { note(fmt::format("traj_sound({})", n)); }
    bool load_music(std::string_view n) override
    {
        note(fmt::format("load_music({})", n));
        return music_waits;
    }
    void delete_music(std::string_view n) override { note(fmt::format("delete_music({})", n)); }
    bool start_music(std::string_view n) override
    {
        note(fmt::format("start_music({})", n));
        return music_waits;
    }
    void stop_music() override { note("stop_music()"); }
    void start_music_2004(std::string_view n) override { note(fmt::format("start_music_2004({})", n)); }
    bool play_cinema_2004(std::string_view t) override
    {
        note(fmt::format("play_cinema_2004({})", t));
        return video_starts;
    }
    void stop_music_2004(std::string_view n) override { note(fmt::format("stop_music_2004({})", n)); }
    void fade_music_2004(std::string_view n) override { note(fmt::format("fade_music_2004({})", n)); }
    void tangage_warp_2004(std::int32_t v, std::array<std::int32_t, 6> const& n) override
    {
        note(fmt::format("tangage_warp_2004({},{})", v, fmt::join(n, ",")));
    }
    void dial_2004(std::string_view t) override { note(fmt::format("dial_2004({})", t)); }
    // The answer is 42 for whatever name is asked, and perso_frame_2004 answers 9, so a value that
    // turns up in a script variable can be traced to the call that gave it.
    std::optional<std::int32_t> player_name_2004(std::string_view n) override
    {
        note(fmt::format("player_name_2004({})", n));
        return 42;
    }
    std::int32_t perso_frame_2004(std::int32_t c) override
    {
        note(fmt::format("perso_frame_2004({})", c));
        return 9;
    }
    void play_voice_2004(std::array<std::int32_t, 5> const& n) override
    {
        // fmt::join writes the array as one comma-separated list: the numbers 1 to 5 print as
        // play_voice_2004(1,2,3,4,5).
        note(fmt::format("play_voice_2004({})", fmt::join(n, ",")));
    }
    bool set_monde(std::int32_t w) override
    {
        note(fmt::format("set_monde({})", w));
        return world_ready;
    }
    bool change_cd(std::int32_t d) override
    {
        note(fmt::format("change_cd({})", d));
        return disc_present;
    }
    void change_cd_2004(std::int32_t d) override { note(fmt::format("change_cd_2004({})", d)); }
    void change_cd_q3(std::int32_t d) override { note(fmt::format("change_cd_q3({})", d)); }
    void play_sound_2004(std::string_view n) override { note(fmt::format("play_sound_2004({})", n)); }
    void stop_sound_2004(std::string_view n) override { note(fmt::format("stop_sound_2004({})", n)); }
    void followers_2004(host::FollowerOp op, std::string_view n) override
    {
        // The operation goes through host::name, so expected lines depend on the text that
        // function gives for op.
        note(fmt::format("followers_2004({},{})", host::name(op), n));
    }
    void puzzle_2004(host::PuzzleOp op, std::string_view n) override
    {
        note(fmt::format("puzzle_2004({},{})", host::name(op), n));
    }
    void puzzle_2004_with_script(host::PuzzleOp op, std::string_view n, Script&) override
    {
        note(fmt::format("puzzle_2004_with_script({},{})", host::name(op), n));
    }
    void zone_by_name_2004(std::string_view n, bool e) override { note(fmt::format("zone_by_name_2004({},{})", n, e)); }
    void spr_plein_ecran_2004(std::optional<std::string_view> n) override
    {
        // An absent name prints as "none", which reads the same as a sprite really called "none".
        note(fmt::format("spr_plein_ecran_2004({})", n ? *n : "none"));
    }
    void view_turn_2004(bool on) override { note(fmt::format("view_turn_2004({})", on)); }
    void change_click_kind_2004(std::int32_t o, std::int32_t k, std::int32_t v) override
    {
        note(fmt::format("change_click_kind_2004({},{},{})", o, k, v));
    }
    void disable_warp_2004(bool off) override { note(fmt::format("disable_warp_2004({})", off)); }
    void bag_layout(std::int32_t c) override { note(fmt::format("bag_layout({})", c)); }
    std::optional<std::string> take_fatal() override
    {
        note("take_fatal()");
        auto f = std::move(fatal);
        // Moving from an optional leaves it engaged with a moved-from string, so without this
        // reset a second call would return a value again. As it stands the message is handed over
        // once, and later calls give nullopt until a test sets fatal anew.
        fatal.reset();
        return f;
    }
    void message_clic(std::string_view t) override { note(fmt::format("message_clic({})", t)); }
    void view_big_sprite(std::string_view t) override { note(fmt::format("view_big_sprite({})", t)); }
    void credits() override { note("credits()"); }
    bool play_cinema(std::int32_t f, std::int32_t fps) override
    {
        note(fmt::format("play_cinema({},{})", f, fps));
        return video_starts;
    }
    std::vector<std::string> wam_commands(std::string_view n, std::span<const std::int32_t>) override
    {
        note(fmt::format("wam_commands({})", n));
        return wam_answer;
    }
    bool init_recalage(float y, float p) override
    {
        note(fmt::format("init_recalage({},{})", y, p));
        return false;
    }
    bool recalage_running() override
    {
        note("recalage_running()");
        return recalage;
    }
    void display() override { note("display()"); }
    void play_voice(std::array<std::int32_t, 5> const& n) override { note(fmt::format("play_voice({})", fmt::join(n, ","))); }
    void quick_save(std::int32_t s, Script&) override { note(fmt::format("quick_save({})", s)); }
    void quick_load(std::int32_t s, Script&) override { note(fmt::format("quick_load({})", s)); }
    void set_camera_quaternion(std::array<float, 4> const& q) override
    {
        note(fmt::format("set_camera_quaternion({})", fmt::join(q, ",")));
    }
    bool dial_start_q3(std::int32_t d, bool vo) override
    {
        note(fmt::format("dial_start_q3({},{})", d, vo));
        return dial_fails;
    }
    void game_over() override { note("game_over()"); }
    void exit_credits() override { note("exit_credits()"); }
    bool anim_ended(std::int32_t k, std::int32_t i, std::int32_t f) override
    {
        note(fmt::format("anim_ended({},{},{})", k, i, f));
        return anim_done;
    }
    void anim_cut(std::int32_t k, std::int32_t i, std::int32_t f) override { note(fmt::format("anim_cut({},{},{})", k, i, f)); }
    void scenar_in_called() override { note("scenar_in_called()"); }
};

} // namespace quelvara2_engine::script::testing
