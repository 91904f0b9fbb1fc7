// The host interface: the 76 operations through which a chapter script acts
// on its game. Each operation's default is the neutral answer an engine gives
// when it has nothing to do for it; engines override what they carry out.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara2_engine::script {
class Script;
}

namespace quelvara2_engine::script::host {

// One animation request. `tag` says what is asked (see the constants) and
// which of a, b, c count; kind is 1 for a character, 2 for an object.
struct AnimOp {
    std::uint8_t tag = 0;
    std::uint8_t flag = 0;
    std::int32_t a = 0;
    std::int32_t b = 0;
    std::int32_t c = 0;
    friend bool operator==(AnimOp const&, AnimOp const&) = default;
};

inline constexpr std::uint8_t kAnimHide = 0;       // a kind, b id
inline constexpr std::uint8_t kAnimShow = 1;       // a kind, b id, c frame
inline constexpr std::uint8_t kAnimPlay = 2;       // a kind, b id, c animation
inline constexpr std::uint8_t kAnimContinue = 3;   // b id
inline constexpr std::uint8_t kAnimStop = 4;       // a id, b value
inline constexpr std::uint8_t kAnimGotoFrame = 5;  // a kind, b id, c frame
inline constexpr std::uint8_t kAnimTheFrame = 6;   // flag on/off, b id
inline constexpr std::uint8_t kAnimAddFrame = 7;   // a kind, b id, c value
inline constexpr std::uint8_t kAnimSupFrame = 8;   // a kind, b id, c frame
inline constexpr std::uint8_t kAnimChangeGoto = 9; // a character, b, c numbers

enum class PuzzleOp : std::uint8_t { Init, Start, Fin };
enum class FollowerOp : std::uint8_t { Add, Kill, Enable, Disable, Clear };

std::string_view name(PuzzleOp op);
std::string_view name(FollowerOp op);

class Host {
public:
    virtual ~Host() = default;

    virtual std::optional<std::vector<std::uint8_t>> read_chapter(std::uint8_t) { return std::nullopt; }
    virtual bool load_wam(std::string_view) { return false; }
    virtual bool has_view(std::int32_t) { return false; }
    // The view the script enters is not in the world: called before the
    // script stops on it, so that the host can tell which file lacks it.
    virtual void view_missing(std::int32_t) { }
    virtual void enter_view(std::int32_t, float, float) { }
    virtual void enter_view_with_vars(std::int32_t, std::span<std::int32_t>, float, float) { }
    virtual void enter_view_with_script(std::int32_t, Script&, float, float) { }
    virtual void turn_now(std::int32_t, float) { }
    virtual void zoom_start(float, float) { }
    virtual void zoom_psycho_start(float, float) { }
    virtual void enable_zone(std::int32_t, std::int32_t, bool) { }
    virtual void abort_departure() { }
    virtual void anim(AnimOp const&) { }
    virtual bool hideperso_hides_object() { return false; }
    virtual void show_table(std::int32_t, bool, std::int32_t) { }
    virtual std::optional<std::int32_t> anim_frame(std::int32_t) { return std::nullopt; }
    virtual std::int32_t view_id() { return 0; }
    virtual std::optional<std::int32_t> slot_frame(std::int32_t, std::int32_t) { return std::nullopt; }
    virtual void slot_rewind(std::int32_t) { }
    virtual bool voice_busy(std::int32_t) { return false; }
    virtual void music_step() { }
    virtual void cinema_sound(std::string_view) { }
    virtual bool play_video(std::string_view, bool, std::int32_t) { return false; }
    virtual void close_bar() { }
    virtual bool dialog_running() { return false; }
    virtual void dial_stop() { }
    // True when the dialogue did not start.
    virtual bool dial_start(std::int32_t) { return true; }
    virtual void music_volume(std::int32_t) { }
    virtual void new_sound(std::string_view) { }
    virtual void traj_sound(std::string_view) { }
    virtual bool load_music(std::string_view) { return false; }
    virtual void delete_music(std::string_view) { }
    virtual bool start_music(std::string_view) { return false; }
    virtual void stop_music() { }
    virtual void start_music_2004(std::string_view) { }
    virtual bool play_cinema_2004(std::string_view) { return false; }
    virtual void stop_music_2004(std::string_view) { }
    virtual void fade_music_2004(std::string_view) { }
    virtual void tangage_warp_2004(std::int32_t, std::array<std::int32_t, 6> const&) { }
    virtual void dial_2004(std::string_view) { }
    virtual std::optional<std::int32_t> player_name_2004(std::string_view) { return std::nullopt; }
    virtual std::int32_t perso_frame_2004(std::int32_t) { return 0; }
    virtual void play_voice_2004(std::array<std::int32_t, 5> const&) { }
    // True when the world is ready.
    virtual bool set_monde(std::int32_t) { return false; }
    // True when the disc is there.
    virtual bool change_cd(std::int32_t) { return true; }
    virtual void change_cd_2004(std::int32_t) { }
    virtual void change_cd_q3(std::int32_t) { }
    virtual void play_sound_2004(std::string_view) { }
    virtual void stop_sound_2004(std::string_view) { }
    virtual void followers_2004(FollowerOp, std::string_view) { }
    virtual void puzzle_2004(PuzzleOp, std::string_view) { }
    virtual void puzzle_2004_with_script(PuzzleOp, std::string_view, Script&) { }
    virtual void zone_by_name_2004(std::string_view, bool) { }
    virtual void spr_plein_ecran_2004(std::optional<std::string_view>) { }
    virtual void view_turn_2004(bool) { }
    virtual void change_click_kind_2004(std::int32_t, std::int32_t, std::int32_t) { }
    virtual void disable_warp_2004(bool) { }
    virtual void bag_layout(std::int32_t) { }
    // A text is the engine's fatal error, handed over once.
    virtual std::optional<std::string> take_fatal() { return std::nullopt; }
    virtual void message_clic(std::string_view) { }
    virtual void view_big_sprite(std::string_view) { }
    virtual void credits() { }
    virtual bool play_cinema(std::int32_t, std::int32_t) { return false; }
    virtual std::vector<std::string> wam_commands(std::string_view, std::span<const std::int32_t>) { return {}; }
    virtual bool init_recalage(float, float) { return false; }
    virtual bool recalage_running() { return false; }
    virtual void display() { }
    virtual void play_voice(std::array<std::int32_t, 5> const&) { }
    virtual void quick_save(std::int32_t, Script&) { }
    virtual void quick_load(std::int32_t, Script&) { }
    virtual void set_camera_quaternion(std::array<float, 4> const&) { }
    // True when the dialogue did not start; the game-2 engine ignores the
    // voice-over flag.
    virtual bool dial_start_q3(std::int32_t dialogue, bool) { return dial_start(dialogue); }
    virtual void game_over() { }
    virtual void exit_credits() { }
    virtual bool anim_ended(std::int32_t, std::int32_t, std::int32_t) { return true; }
    virtual void anim_cut(std::int32_t, std::int32_t, std::int32_t) { }
    virtual void scenar_in_called() { }
};

} // namespace quelvara2_engine::script::host
