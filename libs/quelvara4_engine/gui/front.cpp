// The front end's states: its screens and what entering each does, the
// splash sequence, the planks transition between the menus and the game,
// and the actions it pushes for the host.
#include "quelvara4_engine/gui/front.h"

#include "quelvara_base/log.h"

#include <fmt/format.h>

#include <algorithm>

namespace quelvara4_engine::menus {

namespace {

// Runs the front end as a state machine driven by `tick`. Splash screens follow one another on an
// alarm until the next numbered script is missing, then the main menu opens; each `enter_` method
// sets the state and builds its screen from a script. Moving between menu and game goes through
// `m_pending`: `close` or `to_main_menu` stores the turn, `run_step` starts the planks, and `tick`
// carries the turn out once the Rotate phase has ended, while Open is still to come. Effects
// outside the front end are pushed to `m_actions` for the host, apart from the saves, which go
// through the store.
constexpr std::string_view kFrontLog = "quelvara4_engine::menus";

constexpr std::string_view kMainMenuButtons[] = { "newGameButton", "continueGameButton", "loadGameButton",
    "optionsButton", "quitButton" };

// The version line's markup: left-aligned, white, in the small Arial.
constexpr std::string_view kVersionMarkup = "<section style=\"left\" /><color r=\"255\" g=\"255\" b=\"255\"/>"
                                            "<font file=\"Common/Fonts/Arial_r_16.tef\" />";

// The last numbered save a new game deletes.
constexpr int kLastNewGameSlot = 10;

// First part of the names looked up in the planks script: prefix, phase word, then the plank, as
// in "landscapeRotateCenter".
std::string_view prefix(Orientation o) { return o == Orientation::Landscape ? "landscape" : "portrait"; }

std::string_view word(Phase p)
{
    switch (p) {
    case Phase::Close: return "Close";
    case Phase::Rotate: return "Rotate";
    case Phase::Open: return "Open";
    }
    return "Close";
}

struct PlankPair {
    std::string_view animation; // after the prefix and the phase
    std::string_view target;
};

// Only Rotate moves the centre piece. Every phase includes PlancheBas, which `phase_ended` relies
// on.
std::vector<PlankPair> plank_pairs(Phase p)
{
    if (p == Phase::Rotate)
        return { { "PlancheHaut", "plancheHaut" }, { "Center", "center" }, { "PlancheBas", "plancheBas" } };
    return { { "PlancheHaut", "plancheHaut" }, { "PlancheBas", "plancheBas" } };
}

} // namespace

// ---------------------------------------------------------------------------
// Actions, screens and the saves a new game deletes

std::string FrontAction::describe() const
{
    switch (kind) {
    case Kind::Sound: return fmt::format("Sound(\"{}\")", text);
    case Kind::Music: return fmt::format("Music(\"{}\")", text);
    case Kind::Volume: return fmt::format("Volume(\"{}\", {})", channel, value);
    case Kind::TestSound: return fmt::format("TestSound(\"{}\", \"{}\")", channel, text);
    case Kind::StartGame: return fmt::format("StartGame(\"{}\")", text);
    case Kind::LeaveGame: return "LeaveGame";
    case Kind::Settings: return "Settings";
    case Kind::Quit: return "Quit";
    }
    return "Quit";
}

std::optional<Screenful> Screenful::load(quelvara4_data::files::Q4Files const& files, std::string_view script,
    std::string_view root_name)
{
    auto tree = gui::Gui::load(files, script);
    if (!tree)
        return std::nullopt;
    auto root = tree->find(root_name);
    if (!root) {
        quelvara_base::log::warn(kFrontLog, "{}: no {}", script, root_name);
        return std::nullopt;
    }
    // The root is an index, not a pointer, so it still fits after the tree is moved, here and into
    // the members.
    return Screenful { std::move(*tree), *root };
}

// Twelve names: "save.xml", then "0.xml" to "10.xml", both ends included.
std::vector<std::string> new_game_saves()
{
    std::vector<std::string> names { "save.xml" };
    for (int n = 0; n <= kLastNewGameSlot; ++n)
        names.push_back(fmt::format("{}.xml", n));
    return names;
}

// ---------------------------------------------------------------------------
// Creation, start and the per-frame step

Front Front::create(Files files, options::Settings settings, std::string version)
{
    Front front(std::move(files));
    front.m_language = front.m_files.language();
    front.m_planks = Screenful::load(front.m_files, "GUI/RotationAnim.lua", "rotationAnim");
    // The planks stay loaded for the life of the front end and are only hidden: `run_step` shows
    // them at Close and `tick` hides them after Open.
    if (front.m_planks)
        front.m_planks->tree.node(front.m_planks->root).visible = false;
    front.m_settings = std::move(settings);
    front.m_version = std::move(version);
    return front;
}

void Front::start(Store& store, double now)
{
    m_splash_counter = 0;
    m_state = FrontState::Splash;
    on_alarm(store, now);
}

// Shows the next splash. Started at 0 with Splash0 and Splash1 present, it shows them at 0 and
// 1500 and enters the main menu at the first tick from 3000 on.
void Front::on_alarm(Store& store, double now)
{
    m_splash.reset();
    // Cleared first, so that the way out to the main menu leaves no alarm to fire again.
    m_alarm = false;
    auto name = fmt::format("GUI/Splash{}.lua", m_splash_counter);
    ++m_splash_counter;
    if (!gui::resolve(m_files, name)) {
        enter_main(store);
        return;
    }
    // A script that resolves but does not load still takes its 1500 ms, with no splash to show.
    m_splash = Screenful::load(m_files, name, "splash");
    m_alarm = true;
    m_alarm_at = now + 1500;
}

void Front::tick(Store& store, double now)
{
    if (m_alarm && now >= m_alarm_at)
        on_alarm(store, now);
    if (m_state == FrontState::Credits && m_credits) {
        auto finished = m_credits->tree.tick(now);
        auto scroll = m_credits->tree.find("scrollTextPositionAnim");
        // The end of the position animation alone closes the credits; the anchor animation's end
        // is not looked at.
        if (scroll && std::ranges::find(finished, *scroll) != finished.end()) {
            m_credits.reset();
            enter_options();
        }
    }
    if (m_loading)
        m_loading->screen.tree.tick(now);
    if (m_planks) {
        auto finished = m_planks->tree.tick(now);
        if (m_orientation != kIdle && phase_ended(finished)) {
            auto const orientation = Orientation(m_orientation);
            switch (m_phase) {
            case Phase::Close: run_step(orientation, Phase::Rotate, now); break;
            case Phase::Rotate:
                // The turn is taken out of `m_pending` before it runs, so it happens once. Its
                // action is pushed ahead of the Open sound, and the host gets both in that order.
                if (auto turn = std::exchange(m_pending, std::nullopt))
                    pending_turn(std::move(*turn));
                run_step(orientation, Phase::Open, now);
                break;
            case Phase::Open:
                m_planks->tree.node(m_planks->root).visible = false;
                m_orientation = kIdle;
                break;
            }
        }
    }
}

// A phase ends when its PlancheBas animation finishes. One that is not
// running at all (missing from the planks file, without a target, or of no
// duration) would never report its end and would keep the planks shut over
// the menus for good, so it ends at the next step.
bool Front::phase_ended(std::vector<std::size_t> const& finished) const
{
    // For a landscape Close this looks for "landscapeClosePlancheBas"; the other pieces of the
    // phase may still be moving when it ends.
    auto const name = fmt::format("{}{}PlancheBas", prefix(Orientation(m_orientation)), word(m_phase));
    auto end = m_planks->tree.find(name);
    if (!end)
        return true;
    if (std::ranges::find(finished, *end) != finished.end())
        return true;
    auto const& animation = m_planks->tree.node(*end).animation;
    return !animation || !animation->running;
}

std::optional<std::pair<Orientation, Phase>> Front::transition() const
{
    // `kIdle` is 2, which is no `Orientation`, so the cast below is valid only after this test.
    if (m_orientation == kIdle)
        return std::nullopt;
    return std::pair { Orientation(m_orientation), m_phase };
}

// ---------------------------------------------------------------------------
// The planks transition

void Front::run_step(Orientation orientation, Phase phase, double now)
{
    // Without planks there is no phase to wait for, so the turn is carried out at once. Callers
    // must therefore set `m_pending` before they call this.
    if (!m_planks) {
        m_orientation = kIdle;
        if (auto turn = std::exchange(m_pending, std::nullopt))
            pending_turn(std::move(*turn));
        return;
    }
    auto& tree = m_planks->tree;
    if (phase == Phase::Close)
        tree.node(m_planks->root).visible = true;
    auto const head = fmt::format("{}{}", prefix(orientation), word(phase));
    for (auto const& pair : plank_pairs(phase)) {
        auto animation = tree.find(head + std::string(pair.animation));
        auto target = tree.find(pair.target);
        // A piece missing from the script is skipped and the phase still counts as begun;
        // `phase_ended` then lets it pass if the missing one is PlancheBas.
        if (!animation || !target)
            continue;
        tree.node(*animation).target = *target;
        tree.start(*animation, now);
    }
    m_orientation = std::uint8_t(orientation);
    m_phase = phase;
    if (auto sound = tree.string(head + "Sound"))
        m_actions.push_back(FrontAction::sound(std::move(*sound)));
}

void Front::pending_turn(Turn turn)
{
    // Leaving only asks the host. The state stays as it is until the host calls `game_left`, which
    // builds the main menu.
    if (turn.leave) {
        m_actions.push_back(FrontAction::leave_game());
        return;
    }
    // The menu screens are kept until this moment so that they remain visible behind the planks
    // while these close.
    m_main.reset();
    m_confirm.reset();
    m_loading.reset();
    m_confirm_shown = false;
    m_state = FrontState::InGame;
    m_actions.push_back(FrontAction::start_game(std::move(turn.save)));
}

void Front::to_main_menu(double now)
{
    m_pending = Turn { true, {} };
    run_step(Orientation::Portrait, Phase::Close, now);
}

void Front::game_left(Store& store) { enter_main(store); }

void Front::close(std::string save, double now)
{
    m_pending = Turn { false, std::move(save) };
    run_step(Orientation::Landscape, Phase::Close, now);
}

// Disables the main menu's buttons for the time the planks take to close, then asks for
// "save.xml".
void Front::continue_game(double now)
{
    if (m_main) {
        for (auto name : kMainMenuButtons)
            if (auto i = m_main->tree.find(name)) {
                m_main->tree.node(*i).enable = false;
                m_main->tree.node(*i).button_state = 2;
            }
    }
    close("save.xml", now);
}

// Differs from continuing only in the deletions: the game is still started with the name
// "save.xml", even though that save has just been deleted.
void Front::new_game(Store& store, double now)
{
    for (auto const& name : new_game_saves())
        store.delete_save(name);
    continue_game(now);
}

// ---------------------------------------------------------------------------
// Entering the screens

void Front::music_of(Screenful const& screen)
{
    // A script without `musicPath` pushes nothing, so whatever plays goes on.
    if (auto path = screen.tree.string("musicPath"))
        m_actions.push_back(FrontAction::music(std::move(*path)));
}

void Front::enter_main(Store& store)
{
    m_state = FrontState::MainMenu;
    auto main = Screenful::load(m_files, "GUI/MainMenu.lua", "menu");
    if (main) {
        auto& tree = main->tree;
        music_of(*main);
        if (auto i = tree.find("facebookButton"))
            tree.node(*i).visible = false;
        if (auto i = tree.find("continueGameButton")) {
            // The button's two fields are set together: enabled with state 0 when "save.xml"
            // exists, disabled with state 2 when it does not.
            bool const saved = store.exists("save.xml");
            tree.node(*i).enable = saved;
            tree.node(*i).button_state = saved ? 0 : 2;
        }
        // The version's scroll starts after the auto-scroll delay alone.
        if (auto i = tree.find("versionNumber"))
            tree.set_text(*i, std::string(kVersionMarkup) + m_version, 0);
    }
    m_main = std::move(main);
    // `m_confirm` is shared with the loading menu, so each of the two screens puts its own dialog
    // there on entry and starts with it hidden.
    m_confirm = Screenful::load(m_files, "GUI/ConfirmNewGame.lua", "confirm");
    m_confirm_shown = false;
}

void Front::leave_main()
{
    m_main.reset();
    m_confirm.reset();
    m_confirm_shown = false;
}

void Front::enter_options()
{
    m_state = FrontState::Options;
    auto options = Screenful::load(m_files, "GUI/OptionsMenu.lua", "menu2");
    if (options) {
        auto& tree = options->tree;
        music_of(*options);
        auto check = [&](std::string_view name, bool on) {
            // Only an option that is on changes its box; one that is off keeps the state the
            // script gave it.
            if (auto i = tree.find(name); i && on)
                tree.node(*i).checkbox_state = 0;
        };
        check("permanentHelp", m_settings.permanent_help);
        check("inverseLook", m_settings.inverse_look);
        check("compassLook", m_settings.compass_look);
        // The compass option is always shown unactive-disabled.
        if (auto i = tree.find("compassLook"))
            tree.node(*i).checkbox_state = 3;
    }
    // Stored before the rows are refreshed, because `refresh_row` is given no tree and the local
    // one has been moved from.
    m_options = std::move(options);
    for (std::string_view row : { "sfx", "music", "dialog", "video" })
        refresh_row(row, row);
}

void Front::enter_credits(double now)
{
    m_state = FrontState::Credits;
    auto credits = Screenful::load(m_files, "GUI/Credits.lua", "menu");
    if (credits) {
        auto& tree = credits->tree;
        music_of(*credits);
        if (auto text = tree.find("text")) {
            // Both animations move the same text node. Without that node neither starts, and the
            // credits do not end by themselves.
            for (std::string_view name : { "scrollTextPositionAnim", "scrollTextAnchorAnim" })
                if (auto i = tree.find(name); i && tree.node(*i).animation) {
                    tree.node(*i).target = *text;
                    tree.start(*i, now);
                }
        }
    }
    m_credits = std::move(credits);
}

void Front::enter_loading(Store& store, double now)
{
    m_state = FrontState::Loading;
    auto screen = Screenful::load(m_files, "GUI/LoadingMenu.lua", "menu");
    if (!screen)
        return;
    auto& tree = screen->tree;
    std::vector<std::size_t> slots;
    // Button names must run from "0" without a gap: with "0", "1" and "3" the loop stops at 2 and
    // finds two slots.
    for (std::size_t n = 0;; ++n) {
        auto i = tree.find(fmt::format("{}", n));
        if (!i)
            break;
        bool const saved = store.exists(fmt::format("{}.xml", n));
        tree.node(*i).enable = saved;
        tree.node(*i).button_state = saved ? 0 : 2;
        slots.push_back(*i);
    }
    // `order[p]` is the save shown at place p. With the order 2, 0, 1, button "2" goes under
    // "slot0", "0" under "slot1" and "1" under "slot2".
    auto order = saves::chapter_order(store, slots.size());
    for (std::size_t p = 0; p < order.size(); ++p) {
        auto place = tree.find(fmt::format("slot{}", p));
        // The bound check keeps an order entry beyond the buttons found from indexing past
        // `slots`.
        if (place && order[p] < slots.size())
            tree.reparent(slots[order[p]], *place);
    }
    if (auto text = tree.find("text"))
        tree.set_text(*text, {}, now);
    // Assigned as a whole, so a new visit starts with no drag, no chosen save and the strip at
    // offset 0.
    m_loading = Loading { std::nullopt, std::move(*screen), std::move(order), std::move(slots), std::nullopt, 0 };
    m_confirm = Screenful::load(m_files, "GUI/ConfirmLoadGame.lua", "confirm");
    m_confirm_shown = false;
}

} // namespace quelvara4_engine::menus
