// Fuzz target: a GUI script of the 3D edition built into a tree, then laid
// out, its texts relaid, its animations started and stepped and its nodes
// moved about. The input's first file is the script ("GUI/fuzz.lua"), the second a picture
// ("GUI/pic.png") and the third a font ("Fonts/f.tef"). Scripts that could
// loop or allocate without end (loops, functions, loaders, string.rep) are
// left out: the engine does not limit a GUI file's running time, only what
// its constructors build.
#include "fuzz_input.h"

#include "quelvara4_engine/gui/tree.h"

#include "quelvara_data/files.h"

#include <array>
#include <memory>
#include <string>

namespace {

namespace gui = quelvara4_engine::gui;
namespace canvas = quelvara4_engine::canvas;
using quelvara4_engine::PixelBox;
using quelvara4_engine::layout::Rect;
using quelvara4_engine::package::Picture;

// A canvas that only counts what it is asked to draw.
struct Counting final : canvas::Canvas {
    std::size_t calls = 0;
    std::pair<std::uint32_t, std::uint32_t> size() const override { return { 641, 479 }; }
    void clear() override { ++calls; }
    void fill(Rect const&, std::uint32_t) override { ++calls; }
    void background(quelvara4_engine::camera::Camera const&, canvas::Faces const&, std::uint64_t) override { ++calls; }
    void mesh(quelvara4_engine::camera::Camera const&, canvas::Mesh const&, Picture const&) override { ++calls; }
    void sprite(Picture const&, canvas::Region const&, double, double) override { ++calls; }
    void picture(Picture const&, Rect const&, std::optional<PixelBox> const&, std::uint32_t) override { ++calls; }
    void rotated(Picture const&, Rect const&, std::uint32_t, float) override { ++calls; }
    void stretched(Picture const&, Rect const&, canvas::Blend, canvas::Around const&, std::optional<PixelBox> const&) override
    {
        ++calls;
    }
    void text(gui::text::Font const&, gui::text::TextLayout const&, std::int64_t, std::int64_t,
        std::optional<PixelBox> const&, std::uint32_t) override
    {
        ++calls;
    }
};

// The one picture of the input for every path.
struct OnePicture final : gui::Painter {
    std::optional<Picture> picture_of_input;
    Picture const* picture(std::string_view) override { return picture_of_input ? &*picture_of_input : nullptr; }
};

bool may_run(std::string_view script)
{
    static constexpr std::array<std::string_view, 18> kRefused = { "while", "repeat", "for", "goto", "function", "load",
        "loadstring", "rep", "require", "dofile", "setmetatable", "collectgarbage", "string", "io", "os", "debug",
        "coroutine", "pcall" };
    if (script.size() > 65536)
        return false;
    auto word_char = [](char c) { return c == '_' || (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); };
    // Whole words only: "Position" is no "os".
    for (std::size_t at = 0; at < script.size();) {
        if (!word_char(script[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < script.size() && word_char(script[end]))
            ++end;
        auto word = script.substr(at, end - at);
        for (auto refused : kRefused)
            if (word == refused)
                return false;
        at = end;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    quelvara_fuzz::quiet_logs();
    auto pieces = quelvara_fuzz::split_files(quelvara_fuzz::bytes_of(data, size));
    if (pieces.empty())
        return 0;
    std::string_view script(reinterpret_cast<char const*>(pieces[0].data()), pieces[0].size());
    if (!may_run(script))
        return 0;
    auto mem = std::make_shared<quelvara_data::MemFiles>();
    mem->insert("GUI/fuzz.lua", pieces[0]);
    if (pieces.size() > 1)
        mem->insert("GUI/pic.png", pieces[1]);
    if (pieces.size() > 2)
        mem->insert("Fonts/f.tef", pieces[2]);
    quelvara4_data::files::Q4Files files(mem);
    auto tree = gui::Gui::load(files, "GUI/fuzz.lua");
    if (!tree)
        return 0;
    gui::text::FontCache fonts;
    std::size_t const n = tree->nodes().size();
    for (std::size_t i = 0; i < n; ++i)
        if (gui::is_animation(tree->node(i).cls))
            tree->start(i, 10.0 * static_cast<double>(i));
    for (double t : { 0.0, 16.7, 500.0, 1e4, 1e9 }) {
        for (std::size_t i = 0; i < n; ++i) {
            auto const& node = tree->node(i);
            if (node.parent || gui::is_animation(node.cls))
                continue;
            tree->update_node(i, gui::Vec2 { 800, 600 }, std::nullopt, { 0, 0 });
            tree->layout_texts(files, fonts);
            tree->update_node(i, gui::Vec2 { 800, 600 }, std::nullopt, { 0, 0 });
        }
        (void)tree->tick(t);
    }
    // Moves that would close a cycle are refused; the layout still ends.
    for (std::size_t i = 0; i + 1 < n; ++i)
        (void)tree->reparent(i, (i * 7 + 3) % n);
    for (std::size_t i = 0; i < n; ++i)
        tree->update_node(i, std::nullopt, gui::Vec2 { 1, 1 }, { 0, 0 });
    Counting counting;
    OnePicture painter;
    painter.picture_of_input = gui::load_picture(files, "GUI/pic.png");
    std::uint64_t fed = 0;
    for (std::size_t i = 0; i < n && i < 64; ++i) {
        tree->draw_on(i, counting, painter);
        bool taken = false;
        tree->hover(i, 641, 479, taken, 320, 240);
        (void)tree->press(i, 641, 479, 320.5, 239);
        (void)tree->release(i, 641, 479, 320, 240);
        std::vector<std::string> paths;
        tree->pictures(i, paths);
        tree->hash_into(i, [&](std::span<const std::uint8_t> b) { fed += b.size(); });
    }
    (void)tree->find("a");
    (void)tree->string("musicPath");
    return 0;
}
