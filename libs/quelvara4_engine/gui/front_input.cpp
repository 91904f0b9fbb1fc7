// The front end's layers: their layout and drawing with the front end's own
// pictures, the pointer's roll-over, press and release, what every button
// of every screen does, the options' volume rows and the loading menu's
// slot strip.
#include "quelvara4_engine/gui/front.h"

#include "quelvara_base/log.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quelvara4_engine::menus {

namespace {

// Turns pointer events and screen state into queued actions, settings changes and screen switches.
// The calls share the layer list built by layer_screen: hover, press and press-taking go from the
// top layer down, drawing from the bottom up. A press remembers its layer, and the matching
// release asks that layer which button was activated, queues its sound and hands a copy of the
// button to screen_button or confirm_button. These change m_state, m_confirm_shown and the
// screens, so later calls see other layers. Drawing and the pointer calls run layout first, so
// that hits are tested against the present window size.
constexpr std::string_view kRows[] = { "sfx", "music", "dialog", "video" };

// Top first: the order in which the layers take the pointer.
constexpr FrontLayer kLayerOrder[] = { FrontLayer::Splash, FrontLayer::Planks, FrontLayer::Confirm, FrontLayer::Screen };

// A channel's volume as the rows show and step it. options.xml may hold
// anything: a volume beyond 0..1 counts as its nearest end and one that is
// not a number as unset (full), so that no step hands the host a volume it
// cannot play.
float row_volume(options::Settings const& settings, std::string_view channel)
{
    // The test for not-a-number must come first: std::clamp only compares, and such comparisons
    // are false, so it would hand the value back unchanged.
    float const v = settings.volume(channel);
    return std::isnan(v) ? 1.0f : std::clamp(v, 0.0f, 1.0f);
}

// A slide needs the pointer to travel a tenth of the window's width.
constexpr double kSlideDistance = 0.1;

} // namespace

std::size_t row_count(gui::Gui const& tree, std::string_view row)
{
    // Sprites are counted from 0 until a name is missing, so the numbering must have no gap: with
    // sprites 0, 1 and 3 the row counts 2. Both the size of a volume step and the lit sprites rest
    // on this count.
    std::size_t k = 0;
    while (tree.find(fmt::format("{}VolumeSprite{}", row, k)))
        ++k;
    return k;
}

std::optional<std::uint64_t> slot_number(std::string_view name)
{
    // One leading plus is dropped and leading zeros add nothing, so "+12" gives 12 and "007" gives
    // 7. A lone "+" is empty after this and gives no number.
    if (name.starts_with('+'))
        name.remove_prefix(1);
    if (name.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : name) {
        if (c < '0' || c > '9')
            return std::nullopt;
        auto const digit = std::uint64_t(c - '0');
        // Tests before multiplying, because unsigned arithmetic would wrap silently. The largest
        // value is 18446744073709551615: after 1844674407370955161 a digit 5 still passes (limit
        // ...161), while a 6 lowers the limit to ...160 and is refused.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// ---------------------------------------------------------------------------
// Layers, layout and drawing

template<class Self>
auto Front::layer_screen(Self& self, FrontLayer layer) -> std::conditional_t<std::is_const_v<Self>, Screenful const*, Screenful*>
{
    // One template serves the const and the mutable callers, so both agree on which layers are
    // live. A null result means the layer neither draws nor takes the pointer.
    switch (layer) {
    case FrontLayer::Splash: return self.m_splash ? &*self.m_splash : nullptr;
    case FrontLayer::Planks:
        // Planks may be loaded and still not count: the visibility of their root node decides, so
        // hiding that node also lets the pointer through to the layers below.
        return self.m_planks && self.m_planks->tree.node(self.m_planks->root).visible ? &*self.m_planks : nullptr;
    case FrontLayer::Confirm: return self.m_confirm_shown && self.m_confirm ? &*self.m_confirm : nullptr;
    case FrontLayer::Screen:
        switch (self.m_state) {
        case FrontState::MainMenu: return self.m_main ? &*self.m_main : nullptr;
        case FrontState::Options: return self.m_options ? &*self.m_options : nullptr;
        case FrontState::Credits: return self.m_credits ? &*self.m_credits : nullptr;
        case FrontState::Loading: return self.m_loading ? &self.m_loading->screen : nullptr;
        // In these states the Screen layer has nothing of its own; the splash is reached through
        // its own layer above.
        case FrontState::Splash:
        case FrontState::InGame: return nullptr;
        }
    }
    return nullptr;
}

std::vector<std::pair<FrontLayer, Screenful*>> Front::live_layers()
{
    // Built afresh on each call, since a button can drop a screen or raise the dialog. The
    // pointers hold only as long as the screens they point to, so the list must not be kept across
    // such changes.
    std::vector<std::pair<FrontLayer, Screenful*>> out;
    for (auto layer : kLayerOrder)
        if (auto* screen = layer_screen(*this, layer))
            out.emplace_back(layer, screen);
    return out;
}

std::vector<std::pair<FrontLayer, Screenful const*>> Front::layers() const
{
    std::vector<std::pair<FrontLayer, Screenful const*>> out;
    for (auto layer : kLayerOrder)
        if (auto const* screen = layer_screen(*this, layer))
            out.emplace_back(layer, screen);
    return out;
}

void Front::hash_into(quelvara_base::FunctionRef<void(std::span<const std::uint8_t>)> feed) const
{
    // State and dialog flag go in ahead of the trees, so two fronts whose live trees are alike
    // still feed different bytes when one of these differs.
    std::uint8_t const head[] = { std::uint8_t(m_state), std::uint8_t(m_confirm_shown ? 1 : 0) };
    feed(head);
    for (auto [layer, screen] : layers()) {
        // The layer's kind precedes its tree, so the same tree shown in another layer feeds
        // different bytes.
        std::uint8_t const kind[] = { std::uint8_t(layer) };
        feed(kind);
        screen->tree.hash_into(screen->root, feed);
    }
}

void Front::layout(double width, double height)
{
    gui::Vec2 const size { float(width), float(height) };
    for (auto [layer, screen] : live_layers()) {
        // The tree is updated on both sides of the text layout: the texts are laid out in a tree
        // already fitted to the window, and the second pass takes up whatever that layout changed
        // in the nodes.
        screen->tree.update_node(screen->root, size, std::nullopt, { 0, 0 });
        screen->tree.layout_texts(m_files, m_fonts);
        screen->tree.update_node(screen->root, size, std::nullopt, { 0, 0 });
    }
}

void Front::draw_on(canvas::Canvas& canvas)
{
    auto [width, height] = canvas.size();
    layout(width, height);
    auto live = live_layers();
    std::vector<std::string> names;
    for (auto [layer, screen] : live)
        screen->tree.pictures(screen->root, names);
    // Only names absent from the cache are loaded. Loading is a statement of its own because the
    // name is moved into the map right after and could no longer be read.
    for (auto& name : names) {
        if (m_pictures.contains(name))
            continue;
        auto picture = gui::load_picture_in(m_files, name, m_language);
        m_pictures.emplace(std::move(name), std::move(picture));
    }
    Pics pics(m_pictures);
    // The live list is top first, so it is walked backwards: the screen is painted before the
    // dialog, planks and splash that cover it.
    for (auto it = live.rbegin(); it != live.rend(); ++it)
        it->second->tree.draw_on(it->second->root, canvas, pics);
}

// ---------------------------------------------------------------------------
// The pointer

void Front::hover(double width, double height, bool held, double x, double y, double now)
{
    layout(width, height);
    // One flag is passed along through all the layers, top first, instead of a fresh one for each.
    bool taken = false;
    for (auto [layer, screen] : live_layers())
        screen->tree.hover(screen->root, width, height, taken, x, y);

    if (!m_loading || !m_loading->drag)
        return;
    auto& tree = m_loading->screen.tree;
    auto animation = tree.find("slideAnimation");
    if (!animation || !held)
        return;
    // Returning here leaves the drag's start where it was, so travel made during a running slide
    // still counts once the slide has ended.
    if (auto const& a = tree.node(*animation).animation; a && a->running)
        return;
    // The floor keeps a window of zero width from dividing by zero.
    double const w = width < 2 ? 1.0 : width;
    double const d = (x - *m_loading->drag) / w;
    // With a width of 800, a drag from 500 to 590 gives 0.1125 and slides once. The start then
    // moves to 590, so the next slide needs another tenth of the width; without that, a still
    // pointer would slide again as soon as the animation ended.
    if (d > kSlideDistance) {
        slide(false, now);
        m_loading->drag = x;
    } else if (d < -kSlideDistance) {
        slide(true, now);
        m_loading->drag = x;
    }
}

bool Front::press(double width, double height, double x, double y)
{
    layout(width, height);
    // Forgets an earlier press whose release never came, so that it cannot be answered by this
    // one's release.
    m_pressing = false;
    if (m_state == FrontState::Loading && m_loading && !m_confirm_shown) {
        // Any press on the loading menu starts a drag of the slot strip.
        if (auto slider = m_loading->screen.tree.find("slideButton")) {
            m_loading->screen.tree.node(*slider).click_pass_through = true;
            m_loading->drag = x;
        }
    }
    for (auto [layer, screen] : live_layers()) {
        bool const pressed = screen->tree.press(screen->root, width, height, x, y);
        // Layers above the screen swallow the press even where they have no button, which keeps
        // the screen under an open dialog from reacting. The screen layer counts only when one of
        // its nodes took the press.
        if (layer != FrontLayer::Screen || pressed) {
            m_pressing = true;
            m_pressed_layer = layer;
            break;
        }
    }
    // Tells the caller whether the press was used up: outside the game it is in any case, in the
    // game only when a layer took it.
    return m_state != FrontState::InGame || m_pressing;
}

bool Front::release(double width, double height, Store& store, double x, double y, double now)
{
    layout(width, height);
    // The drag ends with any release, also one that activates nothing, so later hovering does not
    // slide the strip.
    if (m_loading)
        m_loading->drag.reset();
    if (!m_pressing)
        return m_state != FrontState::InGame;
    m_pressing = false;
    // The layer is looked up again, not kept as a pointer from press, because its screen may have
    // gone in between.
    auto* screen = layer_screen(*this, m_pressed_layer);
    if (!screen)
        return true;
    auto released = screen->tree.release(screen->root, width, height, x, y).activated;
    if (!released)
        return true;
    // A copy: the button's own screen may be dropped below.
    gui::Node const node = screen->tree.node(*released);
    auto const& sound = node.cls == gui::Class::Checkbox && node.checkbox_state != 0 ? node.unactivation_sound
                                                                                   : node.activation_sound;
    // Queued before the button's own handling, so the sound stands ahead of a quit or a settings
    // action in the queue.
    if (sound)
        m_actions.push_back(FrontAction::sound(*sound));
    switch (m_pressed_layer) {
    case FrontLayer::Screen: screen_button(store, node, now); break;
    case FrontLayer::Confirm: confirm_button(store, node.name, now); break;
    case FrontLayer::Splash:
    case FrontLayer::Planks: break;
    }
    return true;
}

// ---------------------------------------------------------------------------
// The buttons

void Front::screen_button(Store& store, gui::Node const& node, double now)
{
    // The view points into the copy that release made, so it stays readable after a branch below
    // has dropped the button's screen.
    std::string_view const name = node.name;
    switch (m_state) {
    case FrontState::MainMenu:
        if (name == "quitButton") {
            m_actions.push_back(FrontAction::quit());
        } else if (name == "newGameButton") {
            // A new game deletes the autosave and the numbered saves: ask
            // whenever any of them is there, not only for the autosave.
            auto const saves = new_game_saves();
            // With a save present only the dialog is raised, and the game starts from
            // confirm_button once "yes" is pressed. With none it starts at once.
            if (std::ranges::any_of(saves, [&](std::string const& s) { return store.exists(s); }))
                m_confirm_shown = true;
            else
                new_game(store, now);
        } else if (name == "optionsButton") {
            leave_main();
            enter_options();
        } else if (name == "loadGameButton") {
            leave_main();
            enter_loading(store, now);
        } else if (name == "continueGameButton") {
            continue_game(now);
        }
        break;
    case FrontState::Options:
        if (name == "quitButton") {
            m_options.reset();
            enter_main(store);
        } else if (name == "creditsButton") {
            m_options.reset();
            enter_credits(now);
        } else if (node.cls == gui::Class::Checkbox) {
            // The state is read from the live tree, where states 0 and 2 mean on. A box that is
            // not found counts as 1, thus off.
            auto i = m_options ? m_options->tree.find(name) : std::nullopt;
            std::uint8_t const state = i ? m_options->tree.node(*i).checkbox_state : 1;
            bool const on = state == 0 || state == 2;
            bool known = true;
            if (name == "inverseLook")
                m_settings.inverse_look = on;
            else if (name == "compassLook")
                m_settings.compass_look = on;
            else if (name == "permanentHelp")
                m_settings.permanent_help = on;
            else
                known = false;
            // A checkbox of another name changes no setting and queues nothing.
            if (known)
                m_actions.push_back(FrontAction::settings());
        } else {
            volume_step(name);
        }
        break;
    case FrontState::Credits:
        if (name == "quitButton2") {
            m_credits.reset();
            enter_options();
        }
        break;
    case FrontState::Loading:
        if (name == "quitButton") {
            // The dialog goes together with the menu, and its flag is lowered so that no question
            // outlives the slots it asked about.
            m_loading.reset();
            m_confirm.reset();
            m_confirm_shown = false;
            enter_main(store);
        } else if (name == "leftButton") {
            slide(false, now);
        } else if (name == "rightButton") {
            slide(true, now);
        } else if (auto n = slot_number(name); n && m_loading) {
            // The file name is made from the parsed number, not from the button's text: "+07"
            // chooses "7.xml". The choice waits in m_loading until confirm_button reads it.
            m_loading->chosen = fmt::format("{}.xml", *n);
            m_confirm_shown = true;
        }
        break;
    case FrontState::Splash:
    case FrontState::InGame: break;
    }
}

void Front::confirm_button(Store& store, std::string_view name, double now)
{
    // Lowered whatever the answer, so each button of the dialog closes it and all but "yes" do
    // nothing more.
    m_confirm_shown = false;
    if (name != "yes")
        return;
    // The dialog does not carry its question; the state it was raised in tells whether "yes" means
    // a new game or the chosen slot.
    if (m_state == FrontState::MainMenu) {
        new_game(store, now);
    } else if (m_state == FrontState::Loading && m_loading && m_loading->chosen) {
        close(*m_loading->chosen, now);
    }
}

// ---------------------------------------------------------------------------
// Volume rows and the slot strip

void Front::volume_step(std::string_view name)
{
    if (!m_options)
        return;
    for (auto row : kRows) {
        bool const up = name == fmt::format("{}VolumePlusButton", row);
        if (!up && name != fmt::format("{}VolumeMinusButton", row))
            continue;
        auto const n = row_count(m_options->tree, row);
        // Without sprites there is no step size, and the division below would be by zero.
        if (n == 0)
            continue;
        float v = row_volume(m_settings, row);
        float const step = 1.0f / float(n);
        // One press moves the volume by one sprite's share: with 10 sprites 0.5 becomes 0.6, and
        // 0.95 stops at 1 instead of 1.05.
        v = up ? std::min(v + step, 1.0f) : std::max(v - step, 0.0f);
        m_settings.set_volume(row, v);
        m_actions.push_back(FrontAction::volume(std::string(row), v));
        std::optional<std::string> test;
        if (row == "dialog")
            test = m_options->tree.string("dialogTestPath");
        else if (row == "video")
            test = m_options->tree.string("videoTestPath");
        if (test)
            m_actions.push_back(FrontAction::test_sound(std::string(row), std::move(*test)));
        m_actions.push_back(FrontAction::settings());
        refresh_row(row, row);
    }
}

void Front::refresh_row(std::string_view row, std::string_view channel)
{
    if (!m_options)
        return;
    double const v = row_volume(m_settings, channel);
    auto& tree = m_options->tree;
    auto const n = row_count(tree, row);
    if (n == 0)
        return;
    // Each step is lit from a hair below its share, so that a volume made
    // of whole steps in f32 lights them all.
    double const step = double(1.0f / float(n));
    for (std::size_t k = 0; k < n; ++k) {
        // With four sprites and a volume of 0.5 the thresholds lie just under 0.25, 0.5, 0.75 and
        // 1, so sprites 0 and 1 are lit. At volume 0 none is.
        double const threshold = double(k + 1) * step - std::ldexp(1.0, -23);
        if (auto lit = tree.find(fmt::format("{}VolumeSprite{}", row, k)))
            tree.node(*lit).visible = v >= threshold;
        // The complement of the lit sprite, so exactly one of the pair shows. This relies on
        // row_volume never giving a non-number, for which both comparisons would be false.
        if (auto off = tree.find(fmt::format("{}VolumeSprite{}Off", row, k)))
            tree.node(*off).visible = v < threshold;
    }
}

void Front::slide(bool right, double now)
{
    if (!m_loading)
        return;
    auto& tree = m_loading->screen.tree;
    auto animation = tree.find("slideAnimation");
    auto slots = tree.find("slots");
    if (!animation || !slots)
        return;
    auto& a = tree.node(*animation).animation;
    // A slide starts from the strip's present position, so one begun in mid-movement would end
    // between two slots.
    if (a && a->running)
        return;
    auto& o = m_loading->offset;
    auto const m = std::int64_t(m_loading->slots.size());
    // The offset stays within 0 and the number of slots: with 3 slots it can go right from 0, 1
    // and 2, and left from 1, 2 and 3.
    if (right ? o >= m : o == 0)
        return;
    float const d = float(tree.number("slideTranslation").value_or(0.0));
    tree.node(*animation).target = *slots;
    if (a) {
        auto const p = tree.node(*slots).position;
        a->start_value = { p[0], p[1], p[2], 0 };
        // Going right in the list moves the strip itself to the left, hence the minus.
        a->end_value = { right ? p[0] - d : p[0] + d, p[1], p[2], 0 };
        tree.start(*animation, now);
    }
    o += right ? 1 : -1;
}

} // namespace quelvara4_engine::menus
