// The closing planks at the end of a game: loading "GUI/RotationAnim.lua",
// starting the two portrait closing animations, reading the closing sound
// and drawing the planks with their own pictures.
#include "quelvara4_engine/gui/ending.h"

#include "quelvara4_script/runtime.h"

#include "quelvara_base/log.h"
#include "quelvara_base/text.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace quelvara4_engine::ending {

namespace {

// Builds the closing planks from one GUI script, starts their animations and keeps what is needed
// to paint them and tell when they are done. `Planks::close` loads the tree, starts the
// animations, then runs the same script again through `Reader` to get the sound's name. Afterwards
// `shut` looks at the animations' running flags, and `draw_on` lays out, loads missing pictures
// and paints. No function here passes a later time to the tree, so the owner has to tick it
// through `tree()`.
constexpr std::string_view kEndingLog = "quelvara4_engine::ending";

struct Pair {
    std::string_view animation;
    std::string_view layout;
};
// Haut first: the running list keeps this order.
constexpr Pair kClosing[] = {
    { "portraitClosePlancheHaut", "plancheHaut" },
    { "portraitClosePlancheBas", "plancheBas" },
};

// The planks file's "portraitCloseSound", read in a state whose engine only
// reads files.
std::optional<std::string> read_close_sound(quelvara4_data::files::Q4Files const& files)
{
    // Resolved here because `Reader` opens a path exactly as given and would not look in variant
    // folders.
    auto resolved = gui::resolve(files, kPlanksFile);
    if (!resolved)
        return std::nullopt;
    auto reader = std::make_shared<Reader>(files);
    quelvara4_script::engine::EngineHandle handle(reader);
    auto state = quelvara4_script::runtime::GuiState::create(handle, 0);
    if (!state) {
        quelvara_base::log::warn(kEndingLog, "{}: {}", kPlanksFile, state.error().display());
        return std::nullopt;
    }
    state->run_file(*resolved);
    auto value = state->read("portraitCloseSound");
    if (!value || !*value || (*value)->kind != quelvara4_script::engine::BootValue::Kind::Text)
        return std::nullopt;
    // The script's bytes are taken as Latin-1, so an accented letter becomes two bytes of UTF-8.
    return quelvara_base::latin1_to_utf8((*value)->text);
}

} // namespace

std::optional<quelvara4_script::engine::Bytes> Reader::read_script(std::string_view path)
{
    auto bytes = m_files.read(quelvara_base::utf8_lossy(path));
    if (!bytes)
        return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

Planks Planks::close(quelvara4_data::files::Q4Files const& files, double t)
{
    auto loaded = gui::Gui::load(files, kPlanksFile);
    // A failed load goes on with an empty tree: both pairs are then skipped with a warning,
    // `m_root` stays empty and `draw_on` returns at once.
    Planks planks(loaded ? std::move(*loaded) : gui::Gui(files, {}));
    planks.m_root = planks.m_tree.find("rotationAnim");
    for (auto const& pair : kClosing) {
        auto animation = planks.m_tree.find(pair.animation);
        auto layout = planks.m_tree.find(pair.layout);
        if (!animation || !layout) {
            quelvara_base::log::warn(kEndingLog, "{}: no {} or {}", kPlanksFile, pair.animation, pair.layout);
            continue;
        }
        // The target has to be set before the start, since an animation without one does not run.
        planks.m_tree.node(*animation).target = *layout;
        planks.m_tree.start(*animation, t);
        planks.m_running.push_back(*animation);
    }
    planks.m_close_sound = read_close_sound(files);
    return planks;
}

bool Planks::shut() const
{
    // With nothing started the list is empty and this is true at once, so a wait for the planks
    // cannot hang on a missing node.
    return std::ranges::none_of(m_running, [&](std::size_t i) {
        auto const& animation = m_tree.node(i).animation;
        return animation && animation->running;
    });
}

void Planks::draw_on(quelvara4_data::files::Q4Files const& files, canvas::Canvas& canvas)
{
    if (!m_root)
        return;
    auto [width, height] = canvas.size();
    m_tree.update_node(*m_root, gui::Vec2 { float(width), float(height) }, std::nullopt, { 0, 0 });
    std::vector<std::string> paths;
    m_tree.pictures(*m_root, paths);
    for (auto& path : paths)
        if (!m_pictures.contains(path)) {
            // Loaded before the `emplace`, which moves `path` away.
            auto picture = gui::load_picture(files, path);
            m_pictures.emplace(std::move(path), std::move(picture));
        }
    Pics pics(m_pictures);
    m_tree.draw_on(*m_root, canvas, pics);
}

} // namespace quelvara4_engine::ending
