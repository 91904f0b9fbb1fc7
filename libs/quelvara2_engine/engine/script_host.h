// The game-2 engine as the scenario script's host: the operations through
// which a lent-out script reads chapters, loads worlds, enters views and
// reports errors; the later parts of the game answer neutrally for now.
#pragma once

#include "quelvara2_engine/engine/engine.h"
#include "quelvara2_engine/script/host.h"

namespace quelvara2_engine::engine {

// Gives a running script its way into the engine: each operation is an override of the host
// interface, so the script needs to know only that interface and not the engine. The object holds
// nothing but a reference to the engine, so hosts built on the same engine share its state.
// Operations that work on the script itself, such as entering a view with it or quick saving, take
// it as an argument, since it is lent out while it runs.
class ScriptHost final : public script::host::Host {
public:
    explicit ScriptHost(Engine& engine)
        : m_engine(engine)
    {
    }

    // An empty optional means there is no chapter to hand over, which a caller can tell apart from
    // a chapter of zero bytes.
    std::optional<std::vector<std::uint8_t>> read_chapter(std::uint8_t chapter) override;
    bool load_wam(std::string_view name) override;
    bool has_view(std::int32_t view) override;
    void view_missing(std::int32_t view) override;
    void enter_view(std::int32_t view, float yaw, float pitch) override;
    // The span is a writable view of variables owned by the caller. Its storage must stay alive
    // and must not be reallocated while the call uses it.
    void enter_view_with_vars(std::int32_t view, std::span<std::int32_t> vars, float yaw, float pitch) override;
    void enter_view_with_script(std::int32_t view, Script& script, float yaw, float pitch) override;
    void turn_now(std::int32_t view, float yaw) override;
    void zoom_start(float current, float target) override;
    void zoom_psycho_start(float current, float target) override;
    void enable_zone(std::int32_t view, std::int32_t zone, bool enable) override;
    void abort_departure() override;
    void anim(script::host::AnimOp const& op) override;
    bool hideperso_hides_object() override;
    void show_table(std::int32_t id, bool shown, std::int32_t kind) override;
    // No value is a different answer from frame 0, so test the optional before using the number.
    std::optional<std::int32_t> anim_frame(std::int32_t id) override;
    std::int32_t view_id() override;
    bool voice_busy(std::int32_t voice) override;
    void music_step() override;
    void cinema_sound(std::string_view name) override;
    bool play_video(std::string_view name, bool dialogue, std::int32_t frames) override;
    void close_bar() override;
    bool dialog_running() override;
    void dial_stop() override;
    bool dial_start(std::int32_t dialogue) override;
    void music_volume(std::int32_t volume) override;
    void new_sound(std::string_view name) override;
    void traj_sound(std::string_view name) override;
    bool load_music(std::string_view name) override;
    void delete_music(std::string_view name) override;
    bool start_music(std::string_view name) override;
    void stop_music() override;
    bool set_monde(std::int32_t world) override;
    bool change_cd(std::int32_t disc) override;
    void bag_layout(std::int32_t layout) override;
    std::optional<std::string> take_fatal() override;
    void message_clic(std::string_view key) override;
    void view_big_sprite(std::string_view name) override;
    void credits() override;
    void display() override;
    void play_voice(std::array<std::int32_t, 5> const& values) override;
    void quick_save(std::int32_t slot, Script& script) override;
    void quick_load(std::int32_t slot, Script& script) override;
    void game_over() override;
    void scenar_in_called() override;

    std::optional<std::int32_t> slot_frame(std::int32_t id, std::int32_t mode) override;
    void slot_rewind(std::int32_t id) override;

private:
    // An animation command's error, kept unless one is already pending.
    void fatal_from_anim(std::string text);
    void add_frames(std::int32_t kind, std::int32_t id, std::int32_t frames);
    std::optional<std::vector<std::uint8_t>> read_sound(std::string_view name) const;

    // Not owned: the engine must outlive this host. The reference member also means a host cannot
    // be assigned to another.
    Engine& m_engine;
};

} // namespace quelvara2_engine::engine
