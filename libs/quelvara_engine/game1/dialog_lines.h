// Game 1's dialogue line player: for each line a script hands over it picks
// the camera, looks for the lip-sync file, the voice, the speaker's body video
// and talking head, turns the view, shows subtitles, plays the voice while
// the music ducks, lets the player skip, and reports what it showed.
#pragma once

#include "quelvara_engine/game1/audio.h"
#include "quelvara_engine/game1/dialog_rules.h"
#include "quelvara_engine/game1/head_model.h"
#include "quelvara_engine/game1/scripts.h"
#include "quelvara_engine/game1/sys.h"

#include "quelvara_engine/hd/subtitle_layout.h"

#include "quelvara_data/sprite.h"

#include <array>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara_engine::dialog {

using engine::Engine;
using scripts::LineRequest;
using scripts::LineResult;
using scripts::GameOverRequest;

// Four input bits of a frame.
struct LineInput {
    bool left = false;
    bool right = false;
    bool escape = false;
    bool confirm = false; // Enter or Space
};
// Drains the frame's queued input into the four bits.
LineInput poll_input(sys::Sys& frame_state);

// A voice of the dialogues ("WAV\\QVAssssL.APC"), played at 22,050 Hz
// whatever its header says; none when the game lacks it or it does not
// decode.
Task<std::optional<audio::Pcm>> line_voice(Engine& engine, std::string path);

// Whether a 640x480 body video's frames touch the frame's left and right
// edges (more than 24 covered rows in column 0, in column 639, in some
// frame); none for another size or a video that fails or ends early.
std::optional<std::pair<bool, bool>> video_edges(std::span<const std::uint8_t> ubb);

// Draws subtitle rows into a 640x480 picture in the layout and, when the
// window draws at HD and the layout can be drawn sharp there, hands the rows
// to the sharp text layer over that picture.
void show_subtitles(Engine& engine, hd::Subtitler const& subtitler, hd::Rows const& rows, std::span<std::uint16_t> picture);

// The presenter that plays dialogue lines. Subject menus and the game-over
// screen are handed on to the presenter given (by default the silent one).
class Dialogs final : public scripts::DialogPresenter {
public:
    Dialogs();
    explicit Dialogs(std::unique_ptr<scripts::DialogPresenter> others);

    Task<LineResult> play_line(Engine& engine, LineRequest request) override;
    Task<std::optional<std::int32_t>> subject_menu(Engine& engine, std::int32_t perso,
        std::vector<std::uint8_t> subjects) override;
    Task<void> game_over(Engine& engine, GameOverRequest request) override;

    Task<LineResult> line(Engine& engine, LineRequest request);
    // The rules file, read on first use.
    Task<DialInit const*> dial_init(Engine& engine);
    // A head for rules row `row` seen from `camera`, with the lip-sync file
    // `sync` (a file name under "WAV\"); none when it cannot be built.
    Task<std::optional<head::DialogHead>> load_head(Engine& engine, std::int32_t row, std::int32_t camera,
        std::string sync);

    // The sprite bank "SPRITE\2D\<name>", read once (empty when missing).
    Task<std::vector<quelvara_data::sprite::SprSprite> const*> sprites(Engine& engine, std::string name);

    // The vector subtitle font of the edition: its font code page's face
    // (a Chinese or Japanese one beside the game's files, then among the
    // system's fonts) at 13 pixels, 16 for double-byte pages, with the
    // edition's row pitch and row width. Kept while the page stays the same.
    Task<std::shared_ptr<hd::SubtitleFont>> font(Engine& engine);
    // The edition's subtitle layout: the game's bitmap font for the editions
    // that use it while "DIALOG\FONTS.BIN" is there, else the vector font
    // with the edition's row rule. Valid until the next call.
    Task<hd::Subtitler const*> subtitler(Engine& engine);
    // The rows of a line or game-over text in that layout: the bitmap font
    // cuts the engine's subtitle buffer (which must already hold the text),
    // the vector font the text itself.
    static hd::Rows subtitle_rows(Engine& engine, hd::Subtitler const& subtitler, std::string_view text);

    std::uint8_t previous_camera() const { return m_previous_camera; }

private:
    std::unique_ptr<scripts::DialogPresenter> m_others;
    std::optional<DialInit> m_rules;
    std::map<std::string, std::vector<quelvara_data::sprite::SprSprite>> m_banks;
    std::optional<hd::Subtitler> m_subtitler;
    bool m_bitmap_checked = false;
    std::shared_ptr<hd::SubtitleFont> m_font;
    bool m_font_warned = false;
    std::uint8_t m_previous_camera = 2;
};

} // namespace quelvara_engine::dialog
