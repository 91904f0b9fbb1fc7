// The 3D edition's front end: the splash screens, main menu, options,
// credits and loading menu with their confirm dialogs, the planks
// transition between the menus and the game, and the actions it asks of the
// host. It changes nothing outside itself: the host drains its actions.
#pragma once

#include "quelvara4_engine/gui/tree.h"
#include "quelvara4_engine/saves/options.h"
#include "quelvara4_engine/saves/saves.h"

#include "quelvara4_data/files.h"
#include "quelvara_base/function_ref.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace quelvara4_engine::menus {

enum class FrontState : std::uint8_t {
    Splash = 0,
    MainMenu = 1,
    Options = 2,
    Credits = 3,
    Loading = 4,
    InGame = 5, // no screen: the game has the window
};

// The layers, top first in `Front::layers`.
enum class FrontLayer : std::uint8_t { Splash = 0, Planks = 1, Confirm = 2, Screen = 3 };

enum class Orientation : std::uint8_t { Landscape = 0, Portrait = 1 };
enum class Phase : std::uint8_t { Close = 0, Rotate = 1, Open = 2 };

// What the front end asks the host to do, in the order it asked.
struct FrontAction {
    enum class Kind : std::uint8_t {
        Sound = 0,     // play `text` once
        Music = 1,     // play the music `text` (left alone when it already plays)
        Volume = 2,    // set `channel`'s volume to `value` (0..1)
        TestSound = 3, // the channel's test sound `text` after a volume change
        StartGame = 4, // start the game from the save `text`
        LeaveGame = 5, // leave the running game, then call `Front::game_left`
        Settings = 6,  // take the front end's settings into the game
        Quit = 7,      // write the options and end the program
    };
    Kind kind = Kind::Quit;
    std::string text;    // a path or a save name
    std::string channel; // "sfx", "music", "dialog" or "video"
    float value = 0;

    static FrontAction sound(std::string path) { return { Kind::Sound, std::move(path), {}, 0 }; }
    static FrontAction music(std::string path) { return { Kind::Music, std::move(path), {}, 0 }; }
    static FrontAction volume(std::string channel, float v) { return { Kind::Volume, {}, std::move(channel), v }; }
    static FrontAction test_sound(std::string channel, std::string path)
    {
        return { Kind::TestSound, std::move(path), std::move(channel), 0 };
    }
    static FrontAction start_game(std::string save) { return { Kind::StartGame, std::move(save), {}, 0 }; }
    static FrontAction leave_game() { return { Kind::LeaveGame, {}, {}, 0 }; }
    static FrontAction settings() { return { Kind::Settings, {}, {}, 0 }; }
    static FrontAction quit() { return { Kind::Quit, {}, {}, 0 }; }

    // The debug form: Sound("Sounds/Click.wav"), Volume("dialog", 0.75), Quit.
    std::string describe() const;
    friend bool operator==(FrontAction const&, FrontAction const&) = default;
};

// A screen: a loaded GUI tree and its root node.
struct Screenful {
    gui::Gui tree;
    std::size_t root = 0;

    // The script as a tree with the first node of the root name; none (and
    // the warning "{script}: no {root}") when the root is missing.
    static std::optional<Screenful> load(quelvara4_data::files::Q4Files const& files, std::string_view script,
        std::string_view root_name);
};

// The loading menu: its screen, the save buttons and the slot strip.
struct Loading {
    std::optional<double> drag; // the slider's reference x while it is dragged
    Screenful screen;
    std::vector<std::size_t> order; // the chapter order of the saves
    std::vector<std::size_t> slots; // entry n: the button of save n
    std::optional<std::string> chosen; // "n.xml"
    std::int64_t offset = 0;           // slide steps to the right
};

// The front end's loaded pictures, and those pictures as a tree's painter.
using PictureMap = gui::PictureMap;
using Pics = gui::MapPainter;

// The number of consecutive nodes row + "VolumeSprite" + k from k = 0.
std::size_t row_count(gui::Gui const& tree, std::string_view row);

// A slot button's name as a save number: unsigned decimal, one leading "+"
// allowed; none for anything else or a value beyond 64 bits.
std::optional<std::uint64_t> slot_number(std::string_view name);

// The saves a new game deletes, in the order it deletes them.
std::vector<std::string> new_game_saves();

class Front {
public:
    using Store = saves::SaveStore;
    using Files = quelvara4_data::files::Q4Files;

    // A front end that shows nothing yet (state `InGame`), with its planks
    // loaded and hidden.
    static Front create(Files files, options::Settings settings, std::string version);

    // Begins with the splash screens (the main menu when there are none).
    void start(Store& store, double now);
    // The per-frame step (times in milliseconds); then drain the actions.
    void tick(Store& store, double now);
    // The running game asks for the main menu: the planks close, the game
    // is left behind them.
    void to_main_menu(double now);
    // The host has left the game after `LeaveGame`.
    void game_left(Store& store);

    std::vector<FrontAction> take_actions() { return std::exchange(m_actions, {}); }
    std::vector<FrontAction> const& actions() const { return m_actions; }

    // Layers, drawing and the pointer (window pixels, top-left origin).
    std::vector<std::pair<FrontLayer, Screenful const*>> layers() const;
    // Whether a page is shown (the game does not have the window).
    bool shows_page() const { return m_state != FrontState::InGame; }
    // The front end's part of the frame key: its state, the confirm flag,
    // then each layer's kind and its tree from the root.
    void hash_into(quelvara_base::FunctionRef<void(std::span<const std::uint8_t>)> feed) const;
    void layout(double width, double height);
    void draw_on(canvas::Canvas& canvas);
    void hover(double width, double height, bool held, double x, double y, double now);
    bool press(double width, double height, double x, double y);
    bool release(double width, double height, Store& store, double x, double y, double now);

    // The loading menu's slot strip, one step to the left or the right.
    void slide(bool right, double now);
    // Lights a volume row's steps for the channel's volume.
    void refresh_row(std::string_view row, std::string_view channel);

    FrontState state() const { return m_state; }
    options::Settings const& settings() const { return m_settings; }
    bool confirm_shown() const { return m_confirm_shown; }
    // Idle when no transition runs.
    std::optional<std::pair<Orientation, Phase>> transition() const;
    Loading const* loading() const { return m_loading ? &*m_loading : nullptr; }
    Screenful const* splash() const { return ptr(m_splash); }
    Screenful const* main_menu() const { return ptr(m_main); }
    Screenful const* confirm() const { return ptr(m_confirm); }
    Screenful const* options() const { return ptr(m_options); }
    Screenful const* credits() const { return ptr(m_credits); }
    Screenful const* planks() const { return ptr(m_planks); }
    PictureMap const& pictures() const { return m_pictures; }

private:
    struct Turn {
        bool leave = false;
        std::string save; // when not leaving
    };
    static constexpr std::uint8_t kIdle = 2;

    explicit Front(Files files) : m_files(std::move(files)) { }
    static Screenful const* ptr(std::optional<Screenful> const& s) { return s ? &*s : nullptr; }
    // The screen a layer shows, or none; const or not with the front end.
    template<class Self>
    static auto layer_screen(Self& self, FrontLayer layer) -> std::conditional_t<std::is_const_v<Self>, Screenful const*, Screenful*>;
    std::vector<std::pair<FrontLayer, Screenful*>> live_layers();

    void on_alarm(Store& store, double now);
    void enter_main(Store& store);
    void leave_main();
    void enter_options();
    void enter_credits(double now);
    void enter_loading(Store& store, double now);
    void continue_game(double now);
    void new_game(Store& store, double now);
    void close(std::string save, double now);
    void run_step(Orientation orientation, Phase phase, double now);
    void pending_turn(Turn turn);
    void music_of(Screenful const& screen);
    bool phase_ended(std::vector<std::size_t> const& finished) const;
    void screen_button(Store& store, gui::Node const& node, double now);
    void confirm_button(Store& store, std::string_view name, double now);
    void volume_step(std::string_view name);

    // Alarm.
    bool m_alarm = false;
    double m_alarm_at = 0;
    std::optional<Loading> m_loading;
    std::string m_language;
    options::Settings m_settings;
    std::string m_version;
    std::vector<FrontAction> m_actions;
    std::optional<Screenful> m_splash;
    std::optional<Screenful> m_main;
    std::optional<Screenful> m_confirm;
    std::optional<Screenful> m_options;
    std::optional<Screenful> m_credits;
    std::optional<Screenful> m_planks;
    std::optional<Turn> m_pending;
    Files m_files;
    PictureMap m_pictures;
    gui::text::FontCache m_fonts;
    std::uint32_t m_splash_counter = 0;
    bool m_pressing = false;
    FrontLayer m_pressed_layer = FrontLayer::Screen;
    std::uint8_t m_orientation = kIdle; // an `Orientation`, or idle
    Phase m_phase = Phase::Close;
    bool m_confirm_shown = false;
    FrontState m_state = FrontState::InGame;
};

} // namespace quelvara4_engine::menus
