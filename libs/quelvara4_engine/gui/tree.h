// The GUI trees of the 3D edition: the nodes that a GUI script's layout
// constructors make, the builder that receives those calls while the file
// runs, loading a file into a tree, laying it out and running its
// animations.
#pragma once

#include "quelvara4_engine/draw/canvas.h"
#include "quelvara4_engine/gui/anim.h"
#include "quelvara4_engine/gui/text.h"

#include "quelvara_base/file_notice.h"
#include "quelvara_base/function_ref.h"

#include "quelvara4_data/files.h"
#include "quelvara4_script/engine.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvara4_engine::gui {

using Vec2 = std::array<float, 2>;
using Vec3 = std::array<float, 3>;

// The node classes, in the order of their numbers.
enum class Class : std::uint8_t {
    Layout = 0,
    Sprite = 1,
    Button = 2,
    Checkbox = 3,
    Text = 4,
    ExtendedText = 5,
    List = 6,
    Clip = 7,
    Scrolling = 8,
    AnchorAnim = 9,
    PositionAnim = 10,
    ColorAnim = 11,
    RotationAnim = 12,
};

inline constexpr std::size_t kClassCount = 13;

// "TeLayout", "TeSpriteLayout", ... by class.
std::string_view constructor_name(Class c);
// "Layout", "Sprite", ... by class (the name in messages).
std::string_view class_name(Class c);
// The class a constructor makes; none for any other name.
std::optional<Class> class_of(std::string_view constructor);

constexpr bool is_animation(Class c) { return c >= Class::AnchorAnim; }
constexpr bool is_button(Class c) { return c == Class::Button || c == Class::Checkbox; }
constexpr bool is_text(Class c) { return c == Class::Text || c == Class::ExtendedText; }

enum class Units : std::uint8_t { Pixel = 0, Percent = 1 };
enum class RatioMode : std::uint8_t { None = 0, LetterBox = 1, PanScan = 2 };

// A button's state layouts, by slot.
enum class Slot : std::uint8_t { Up = 0, Down = 1, Disabled = 2, RollOver = 3, HitZone = 4 };

struct ScrollState {
    double start = 0;    // milliseconds
    double duration = 0; // milliseconds; may be infinite
};

struct Node {
    Class cls = Class::Layout;
    std::optional<std::size_t> parent;
    std::vector<std::size_t> children;
    std::array<std::optional<std::size_t>, 5> slots {}; // by `Slot`
    std::string name;
    std::string text; // markup bytes
    bool text_dirty = false;
    std::optional<text::TextLayout> laid_out_text;
    std::shared_ptr<const text::Font> font;
    std::optional<std::string> image;
    std::optional<std::string> activation_sound;
    std::optional<std::string> unactivation_sound;
    std::optional<anim::LinearAnim> animation;
    std::optional<std::string> target_name;
    std::optional<std::size_t> target;
    Vec3 size { 1, 1, 1 };
    bool size_set = false;
    Units size_type = Units::Pixel;
    float ratio = 1.0f;
    float safe_area_ratio = 1.3333334f;
    RatioMode ratio_mode = RatioMode::None;
    Vec3 anchor { 0.5f, 0.5f, 0.5f };
    Vec3 position { 0.5f, 0.5f, 0.5f };
    Units position_type = Units::Percent;
    std::uint32_t colour = 0xFFFFFFFF; // R in the lowest byte, A in the highest
    float volume_sound = 1.0f;
    float rotation_angle = 0; // degrees
    float inter_line = 0;
    std::int32_t auto_scroll_delay = 4000; // milliseconds
    float auto_scroll_speed = 0.1f;        // box heights per second
    float scroll_offset = 0;
    std::optional<ScrollState> scroll_state;
    double scroll_start = 0;
    Vec3 direction { 0, 1, 0 };
    Vec3 minimum_margin { -1000000.0f, -1000000.0f, -1000000.0f };
    Vec3 maximum_margin { 3.4028235e38f, 3.4028235e38f, 3.4028235e38f };
    bool visible = true;
    bool enable = true;
    bool click_pass_through = false;
    bool single_line = false;
    bool pressed = false;
    bool released = false;
    std::uint8_t button_state = 0;   // 0 up, 1 down, 2 disabled, 3 roll-over
    std::uint8_t checkbox_state = 1; // 0 active, 1 unactive, 2 and 3 disabled
    Vec2 laid_out_size { 0, 0 };
    Vec2 laid_out_centre { 0, 0 }; // pixels from the screen's centre

    // A node of the class with every field at its default.
    static Node of(Class c);
};

using Nodes = std::vector<Node>;

// ---------------------------------------------------------------------------
// Values of constructor tables

using quelvara4_script::engine::GuiEntries;
using quelvara4_script::engine::GuiKey;
using quelvara4_script::engine::GuiValue;

// A number; a text parsed as a decimal number (0 when it does not parse);
// anything else 0.
double num(GuiValue const& v);
// A text's bytes as Latin-1 characters, a number in its shortest form.
std::optional<std::string> string(GuiValue const& v);
// The components 1 to 3 that a table gives, over `fallback`.
Vec3 vec3(GuiValue const& v, Vec3 fallback);
// R, G, B, A bytes from the components 1 to 4 (lowest 8 bits), over white.
std::array<std::uint8_t, 4> colour4(GuiValue const& v);
// Components 1 to 4 over zeros.
anim::Vec4 rotation4(GuiValue const& v);

// ---------------------------------------------------------------------------
// Paths

// The path itself, else its "PC-MacOSX" and "HD" variants (the film
// variants), else the language variants of `resolve_in`.
std::optional<std::string> resolve(quelvara4_data::files::Q4Files const& files, std::string_view path);
std::optional<std::string> resolve_in(quelvara4_data::files::Q4Files const& files, std::string_view path,
    std::string_view language);
// The pixel size of a picture: a PNG's header, else a decoded JPEG.
std::optional<std::pair<std::uint32_t, std::uint32_t>> image_size(quelvara4_data::files::Q4Files const& files,
    std::string_view path);

// Takes the child out of its parent's children and appends it to the new
// parent's.
void add_child(Nodes& nodes, std::size_t parent, std::size_t child);

// ---------------------------------------------------------------------------
// The builder: the engine of a GUI script state while one file runs

// The most nodes one GUI file makes; the games' largest files make a few
// hundred. Constructor calls past it give 0 and make nothing, so a script
// that loops cannot take all memory (a node is most of a kilobyte).
inline constexpr std::size_t kMaxNodes = std::size_t(1) << 17;

class Builder final : public quelvara4_script::engine::Engine {
public:
    explicit Builder(quelvara4_data::files::Q4Files files) : m_files(std::move(files)) { }

    std::optional<quelvara4_script::engine::Bytes> read_script(std::string_view path) override;
    quelvara4_script::engine::SaveOpening open_save(std::string_view) override { return {}; }
    std::uint64_t gui_layout(std::string_view class_name, std::optional<GuiEntries> const& entries) override;
    void event(quelvara4_script::engine::Notice const& notice) override;

    Nodes const& nodes() const { return m_nodes; }
    Nodes take_nodes() { return std::move(m_nodes); }

private:
    void apply(std::size_t node, std::string_view key, GuiValue const& value, bool& size_given);
    void link_slot(std::size_t node, Slot slot, std::string_view key, GuiValue const& value);

    quelvara4_data::files::Q4Files m_files;
    Nodes m_nodes;
    std::map<std::pair<Class, std::string>, std::size_t> m_names;
    bool m_full_reported = false;
};

// ---------------------------------------------------------------------------
// Drawing

class Gui;

// What the panel that owns a tree gives its drawing: the pictures it loaded
// and the videos it plays in sprites' places.
class Painter {
public:
    virtual ~Painter() = default;
    // The loaded picture of an image path, or none.
    virtual package::Picture const* picture(std::string_view path) = 0;
    // Draws a video in the sprite's place and gives true, or gives false to
    // let the sprite show its picture.
    virtual bool video(Gui const&, std::size_t, canvas::Canvas&, layout::Rect const&) { return false; }
};

// A GUI picture: PNG by its signature, else JPEG, as R, G, B, A texels.
std::optional<package::Picture> decode_picture(std::span<const std::uint8_t> bytes);

// The signatures a picture file may have: the pages take PNG and JPEG, the
// pointer and the markers PNG only.
enum class PictureFormats : std::uint8_t { PngOrJpeg, PngOnly };

// The picture of a game file at its found path, or none. One that is there
// but cannot be shown (emptied, cut, not a picture, a folder, a FIFO, too
// large) is told to the player with the reader's reason, once per file; one
// the game does not have is only logged, as the game leaves it out.
std::optional<package::Picture> read_picture(quelvara4_data::files::Q4Files const& files, std::string_view path,
    PictureFormats formats = PictureFormats::PngOrJpeg);
// The bytes of a picture file, or none; one that is there but cannot be
// read or is emptied is told as `read_picture` tells it.
std::optional<quelvara_data::ByteVec> read_picture_file(quelvara4_data::files::Q4Files const& files, std::string_view path);
// Tells the player of a picture file that cannot be shown, once per file,
// with the reader's reason when it has one.
void tell_picture(std::string_view path, quelvara_base::Trouble trouble, std::string_view reason = {});
// The same through `resolve`, and through `resolve_in` with a language.
std::optional<package::Picture> load_picture(quelvara4_data::files::Q4Files const& files, std::string_view path);
std::optional<package::Picture> load_picture_in(quelvara4_data::files::Q4Files const& files, std::string_view path,
    std::string_view language);

// Loaded pictures by image path; absent when loading failed (a path is never
// tried twice).
using PictureMap = std::map<std::string, std::optional<package::Picture>, std::less<>>;

// The pictures a map holds as a tree's painter: none for a path it lacks or
// failed to load.
class MapPainter final : public Painter {
public:
    explicit MapPainter(PictureMap const& pictures) : m_pictures(&pictures) { }
    package::Picture const* picture(std::string_view path) override;

private:
    PictureMap const* m_pictures;
};

// What a release did: whether a button took it, and the button it activated.
struct Release {
    bool taken = false;
    std::optional<std::size_t> activated;
    friend bool operator==(Release const&, Release const&) = default;
};

// ---------------------------------------------------------------------------
// The tree

class Gui {
public:
    // Runs the GUI file and keeps what its constructors made; none when the
    // file is missing or no script state could be made.
    static std::optional<Gui> load(quelvara4_data::files::Q4Files const& files, std::string_view path);
    // A tree of ready-made nodes (tests, panels that build their own).
    Gui(quelvara4_data::files::Q4Files files, Nodes nodes);

    Nodes const& nodes() const { return m_nodes; }
    Node& node(std::size_t i) { return m_nodes.at(i); }
    Node const& node(std::size_t i) const { return m_nodes.at(i); }

    // The first node of the name.
    std::optional<std::size_t> find(std::string_view name) const;
    // A string global of the file, as text.
    std::optional<std::string> string(std::string_view name) const;
    std::optional<double> number(std::string_view name) const;
    std::optional<std::string> const& text_format() const { return m_text_format; }
    // False (and nothing changes) when the new parent is the node itself or
    // one of its descendants: a tree never holds a cycle.
    bool reparent(std::size_t node, std::size_t new_parent);

    // Layout (for a screen: update_node, layout_texts, update_node again).
    Vec2 size_of(std::size_t node, std::optional<Vec2> parent_size) const;
    void update_node(std::size_t node, std::optional<Vec2> parent_size, std::optional<Vec2> position_override,
        Vec2 parent_centre);
    void layout_texts(quelvara4_data::files::Q4Files const& files, text::FontCache& fonts);

    // Animations and auto-scrolling at time `t` (milliseconds): the animation
    // nodes that finished during this call, in array order.
    std::vector<std::size_t> tick(double t);
    void apply(std::size_t animation_node, std::optional<anim::Vec4> const& value);
    // What a panel does to start an animation that is not running.
    void start(std::size_t animation_node, double t);
    // What a panel does when it sets a text.
    void set_text(std::size_t node, std::string markup, double t);

    // Drawing: the node's subtree under the colours of its ancestors, or
    // one node and its subtree under a clip and an inherited colour.
    void draw_on(std::size_t node, canvas::Canvas& canvas, Painter& painter) const;
    void draw_node(std::size_t node, canvas::Canvas& canvas, Painter& painter, std::optional<PixelBox> clip,
        std::uint32_t colour) const;
    // The image paths and the buttons of the visible subtree, pre-order.
    void pictures(std::size_t node, std::vector<std::string>& out) const;
    void buttons(std::size_t node, std::vector<std::size_t>& out) const;

    // The pointer (x, y from the window's top-left) over a window of
    // width × height pixels. `taken` says whether a roll-over was given
    // already (by this tree or one hovered before it).
    void hover(std::size_t root, double width, double height, bool& taken, double x, double y);
    bool press(std::size_t root, double width, double height, double x, double y);
    Release release(std::size_t root, double width, double height, double x, double y);

    // Feeds the visible state of the subtree to the frame key.
    void hash_into(std::size_t node, quelvara_base::FunctionRef<void(std::span<const std::uint8_t>)> feed) const;

private:
    bool inside(std::size_t button, double width, double height, double x, double y) const;

    quelvara4_data::files::Q4Files m_files;
    Nodes m_nodes;
    std::map<std::string, double> m_numbers;
    std::map<std::string, std::string> m_strings; // bytes
    std::optional<std::string> m_text_format;
};

struct ListLayout {
    Vec2 size { 0, 0 };
    std::vector<Vec2> offsets;
};

// Lays out a list's children: their sizes along the direction, spread over
// the list's width and height with gaps between the margins.
ListLayout list_layout(std::vector<Vec2> const& sizes, Vec3 direction, Vec3 minimum_margin, Vec3 maximum_margin,
    float width, float height);

} // namespace quelvara4_engine::gui
