// The game's puzzle host: made around the game for one call into a puzzle
// (its init, frame or free) and dropped afterwards. The script is given only
// while a script command lends it out ("INITPUZZLE"); otherwise the script
// operations use the one the game holds.
#pragma once

#include "quelvara3_engine/tidefall2004/puzzles2004.h"

namespace quelvara3_engine::puzzles2004 {

class Cx final : public Host {
public:
    Cx(core::Game& game, quelvara2_engine::script::Script* script) : m_game(game), m_script(script) { }

    double clock() override;
    float frame_time() override;
    std::pair<std::int32_t, std::int32_t> pointer() override;
    void set_pointer(std::int32_t x, std::int32_t y) override;
    bool click() override;
    void set_click(bool on) override;
    std::uint8_t key(std::uint8_t vk) override;
    void srand_time() override;
    std::int32_t rand() override;
    std::int32_t var(std::string_view name) override;
    void set_var(std::string_view name, std::int32_t value) override;
    std::int32_t flag(std::size_t n) override;
    void set_flag(std::size_t n, std::int32_t value) override;
    BankRef bank(std::string_view name) override;
    std::optional<std::vector<std::uint8_t>> read(std::string_view path) override;
    void sfx_load(std::string_view name) override;
    void sfx_play(std::string_view name) override;
    void sfx_remove(std::string_view name) override;
    core::px::Surface& surface() override;
    void draw_pointer() override;
    void flip() override;
    bool script_prologue() override;
    bool tracing() override;
    void trace(std::string line) override;
    std::pair<std::int32_t, std::int32_t> display_size() override;
    std::uint32_t key_code() override;
    void set_key_code(std::uint32_t code) override;
    bool key_ctrl() override;
    bool in_bag(std::string_view object) override;
    bool right_click() override;
    void set_right_click(bool on) override;
    float mouse_dy() override;
    void set_mouse_dy(float dy) override;
    bool film_start(std::string_view name, std::int32_t fps, std::span<const std::string> banks) override;
    std::int32_t film_frame_num() override;
    std::int32_t film_frames() override;
    bool film_draw() override;
    bool film_next() override;
    void film_close() override;
    std::optional<std::int32_t> kept(std::string_view name) override;
    void keep(std::string_view name, std::int32_t value) override;
    void warn(std::string text) override;

    // The milliseconds after a film's start at which frame `frame` (from 1)
    // is due at num/den frames a second; a numerator of 0 makes every frame
    // due at once.
    static std::uint64_t due_ms(std::uint32_t frame, std::uint32_t num, std::uint32_t den);

private:
    quelvara2_engine::script::Script* script();

    core::Game& m_game;
    quelvara2_engine::script::Script* m_script;
};

} // namespace quelvara3_engine::puzzles2004
