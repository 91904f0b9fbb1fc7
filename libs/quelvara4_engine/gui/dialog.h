// The 3D edition's conversation panel: dialogue lines queued by name and
// shown one at a time with their voice, speaker picture, line video and
// background, sliding down and up between lines; the answer buttons the
// scripts offer; and the callbacks it queues for the scripts.
#pragma once

#include "quelvara4_engine/draw/canvas.h"
#include "quelvara4_engine/draw/movie.h"
#include "quelvara4_engine/gui/text.h"
#include "quelvara4_engine/gui/tree.h"
#include "quelvara4_engine/sound/sound.h"

#include "quelvara4_data/files.h"
#include "quelvara4_data/texts.h"
#include "quelvara4_data/video.h"
#include "quelvara4_script/engine.h"

#include "quelvara_base/siphash.h"

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quelvara4_engine::dialog {

using Bytes = std::string;
using quelvara4_script::engine::Value;

// Names of the callbacks the panel raises.
inline constexpr std::string_view kOnDialogFinished = "OnDialogFinished";
inline constexpr std::string_view kOnDialogClosed = "OnDialogClosed";
inline constexpr std::string_view kOnAnswered = "OnAnswered";

// The panel's GUI scripts.
inline constexpr std::string_view kPanelFile = "GUI/dialog.lua";
inline constexpr std::string_view kQuestionsFile = "GUI/questions.lua";
// What the game passes to `push_answer` when the script names no file.
inline constexpr std::string_view kAnswerFile = "GUI/answer.lua";

// A script callback: the function's name and its arguments.
struct Callback {
    std::string function;
    std::vector<Value> args;
    friend bool operator==(Callback const&, Callback const&) = default;
};

// The host hides the answers (through `Dialogs::hide_answers`).
struct HideAnswers {
    friend bool operator==(HideAnswers const&, HideAnswers const&) = default;
};

// What a released press asks of the host, in order.
using Action = std::variant<Callback, HideAnswers>;

// An argument list of one text value.
std::vector<Value> s(std::string_view text);

struct Line {
    Bytes name;
    Bytes text; // windows-1252 bytes of the table's text
    Bytes voice;
    Bytes video;
    Bytes background;
    std::int32_t character = 0;
    friend bool operator==(Line const&, Line const&) = default;
};

struct Answer {
    Bytes name;
    gui::Gui tree;
    std::size_t node = 0; // the tree's node named "answer"
};

// What a script-driven or frame call works with.
struct Context {
    quelvara4_data::files::Q4Files const& files;
    sound::Sounds& sounds;
    double now = 0; // milliseconds of the game clock
    // The game's video colour table; without it a line's picture stands in
    // for its video.
    quelvara4_data::video::rgb::RgbTable const* colours = nullptr;
};

// The panel's painter while it draws: its pictures and the line video in
// the "video" node.
class Paint final : public gui::Painter {
public:
    Paint(bool panel, std::size_t video_node, std::map<std::string, std::optional<package::Picture>> const& pictures,
        movie::VideoSprite const* video)
        : m_panel(panel), m_video_node(video_node), m_pictures(pictures), m_video(video) { }

    package::Picture const* picture(std::string_view path) override;
    bool video(gui::Gui const& tree, std::size_t node, canvas::Canvas& canvas, layout::Rect const& rect) override;

private:
    bool m_panel;
    std::size_t m_video_node;
    std::map<std::string, std::optional<package::Picture>> const& m_pictures;
    movie::VideoSprite const* m_video;
};

class Dialogs {
public:
    // Empty: nothing loaded, nothing queued.
    Dialogs() = default;

    // Script-driven.
    void init_dialog(Context const& ctx, std::string_view background, std::string_view video);
    void draw_text(Context const& ctx, std::string_view name, std::string_view voice, std::int32_t character,
        std::string_view video, std::string_view background);
    void push_answer(Context const& ctx, std::string_view name, std::string_view gui_file);
    void hide_answers();
    void hide_dialog();

    // Frame and input.
    void voice_stopped(Context const& ctx);
    void update(Context const& ctx);
    void layout(quelvara4_data::files::Q4Files const& files, double width, double height);
    void hover(double x, double y);
    bool press(double x, double y);
    // None when the panel did not take the release.
    std::optional<std::vector<Action>> release(Context const& ctx, double x, double y);
    void draw_on(quelvara4_data::files::Q4Files const& files, canvas::Canvas& canvas);
    void hash_into(quelvara_base::SipHasher& hasher) const;

    // The callbacks queued for the scripts, in order; the queue is emptied.
    std::vector<Callback> take_callbacks() { return std::exchange(m_callbacks, {}); }

    // What the panel holds (tests, the game's debugging).
    bool is_open() const { return m_open; }
    bool has_panel() const { return m_panel.has_value(); }
    bool has_questions() const { return m_questions.has_value(); }
    std::deque<Line> const& queue() const { return m_queue; }
    std::optional<Line> const& current() const { return m_current; }
    std::vector<Answer> const& answers() const { return m_answers; }
    std::vector<Callback> const& callbacks() const { return m_callbacks; }
    gui::Gui const* panel_tree() const { return m_panel_tree ? &*m_panel_tree : nullptr; }
    gui::Gui const* questions_tree() const { return m_questions_tree ? &*m_questions_tree : nullptr; }
    movie::VideoSprite const* line_video() const { return m_video ? &*m_video : nullptr; }
    // Whether the panel's or the questions' lock node is visible.
    bool panel_shown() const;
    bool questions_shown() const;
    // Whether the panel tree's animation of that name runs.
    bool animation_running(std::string_view name) const;

private:
    struct PanelNodes {
        std::size_t lock, background, video, dialog, avatar, text, quit, up, down;
    };
    struct QuestionNodes {
        std::size_t lock, list;
    };

    void ensure(quelvara4_data::files::Q4Files const& files);
    // The line of that name in the table read, or none.
    quelvara4_data::texts::Dialog const* line_of(std::string_view name);
    void load_table(quelvara4_data::files::Q4Files const& files);
    void show_next(Context const& ctx);
    // The line on show is over: the next comes up, the scripts hear of it.
    void finish_line(Context const& ctx);
    bool set_background(quelvara4_data::files::Q4Files const& files, std::string_view name);
    void set_line_video(Context const& ctx, std::string_view name);
    void stop_video();
    void start_video(double now);
    void start_animation(std::size_t node, double now);
    bool running(std::size_t node) const;
    bool voice_playing(sound::Sounds const& sounds) const;

    std::optional<PanelNodes> m_panel;
    std::optional<QuestionNodes> m_questions;
    std::vector<Answer> m_answers;
    std::deque<Line> m_queue;
    Bytes m_init_background;
    Bytes m_init_video;
    std::vector<Callback> m_callbacks;
    std::optional<gui::Gui> m_panel_tree;
    std::optional<gui::Gui> m_questions_tree;
    std::optional<quelvara4_data::texts::DialogTable> m_table;
    std::string m_table_language;
    std::optional<Line> m_current;
    std::optional<movie::VideoSprite> m_video;
    gui::text::FontCache m_fonts;
    std::map<std::string, std::optional<package::Picture>> m_pictures;
    double m_width = 0;
    double m_height = 0;
    bool m_loaded = false;
    bool m_open = false;
};

} // namespace quelvara4_engine::dialog
