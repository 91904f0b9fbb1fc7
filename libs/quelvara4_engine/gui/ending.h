// The closing planks at the end of a game: the two planks of
// "GUI/RotationAnim.lua" sliding shut over the frame when a game in progress
// is left for the front end, their closing sound and their pictures.
#pragma once

#include "quelvara4_engine/gui/tree.h"

#include "quelvara4_data/files.h"
#include "quelvara4_script/engine.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelvara4_engine::ending {

inline constexpr std::string_view kPlanksFile = "GUI/RotationAnim.lua";

// The planks' loaded pictures, and those pictures as a tree's painter.
using PictureMap = gui::PictureMap;
using Pics = gui::MapPainter;

// A script engine that only reads files of the game folder: the planks
// file runs in it to give its globals, and its constructors make nothing.
class Reader final : public quelvara4_script::engine::Engine {
public:
    explicit Reader(quelvara4_data::files::Q4Files files) : m_files(std::move(files)) { }
    // The path as UTF-8 (invalid sequences replaced), read as it is,
    // without variant folders.
    std::optional<quelvara4_script::engine::Bytes> read_script(std::string_view path) override;
    quelvara4_script::engine::SaveOpening open_save(std::string_view) override { return {}; }

private:
    quelvara4_data::files::Q4Files m_files;
};

class Planks {
public:
    // Loads the planks and starts their two closing animations at `t`
    // (milliseconds of the game clock). A missing file or node leaves that
    // plank still and logs a warning; nothing fails.
    static Planks close(quelvara4_data::files::Q4Files const& files, double t);

    // Lays the planks out for the canvas and draws them; pictures are
    // loaded the first time they are needed.
    void draw_on(quelvara4_data::files::Q4Files const& files, canvas::Canvas& canvas);

    // The animation nodes `close` started, Haut then Bas; the planks are
    // shut when none of them is running.
    std::vector<std::size_t> const& running() const { return m_running; }
    bool shut() const;
    std::optional<std::string> const& close_sound() const { return m_close_sound; }
    std::optional<std::size_t> root() const { return m_root; }
    gui::Gui& tree() { return m_tree; }
    gui::Gui const& tree() const { return m_tree; }
    PictureMap const& pictures() const { return m_pictures; }

private:
    explicit Planks(gui::Gui tree) : m_tree(std::move(tree)) { }

    std::optional<std::size_t> m_root;
    gui::Gui m_tree;
    std::vector<std::size_t> m_running;
    std::optional<std::string> m_close_sound;
    PictureMap m_pictures;
};

} // namespace quelvara4_engine::ending
