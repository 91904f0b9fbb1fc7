// GUI trees: the node classes and their defaults, the values of constructor
// tables, the paths of GUI files and pictures, the builder's constructor
// and loading a GUI file into a tree.
#include "quelvara4_engine/gui/tree.h"

#include "quelvara4_engine/gui/script_notice.h"

#include "quelvara4_data/image.h"
#include "quelvara4_data/jpeg.h"
#include "quelvara4_script/runtime.h"

#include "quelvara_base/checked.h"
#include "quelvara_base/log.h"
#include "quelvara_base/text.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

namespace quelvara4_engine::gui {

namespace {

// Runs a GUI script through a Builder and turns the constructor calls it makes into one flat list
// of nodes that refer to each other by index. The script sees a node as an object id, which is its
// index plus one, with 0 for no object. gui_layout makes a node, hands each named table entry to
// apply and links the objects that the entries mention. Once the script engine has been let go,
// Gui::load takes the nodes over and resolves animation targets by name. Later changes to the tree
// go through add_child, which keeps parent and child lists in step.
constexpr std::string_view kTreeLog = "quelvara4_engine::gui";

struct ClassRow {
    std::string_view constructor;
    std::string_view name;
};

// The row order is the numbering of Class: class_of casts a row index to the enum and the two name
// functions index by it. Apply also relies on it, taking values 0 to 8 (TeLayout to
// TeScrollingLayout) as the classes that accept a colour. A new class needs its row at the place
// of its enum value.
constexpr std::array<ClassRow, kClassCount> kClasses = { {
    { "TeLayout", "Layout" },
    { "TeSpriteLayout", "Sprite" },
    { "TeButtonLayout", "Button" },
    { "TeCheckboxLayout", "Checkbox" },
    { "TeTextLayout", "Text" },
    { "TeExtendedTextLayout", "ExtendedText" },
    { "TeListLayout", "List" },
    { "TeClipLayout", "Clip" },
    { "TeScrollingLayout", "Scrolling" },
    { "TeLayoutAnchorLinearAnimation", "AnchorAnim" },
    { "TeLayoutPositionLinearAnimation", "PositionAnim" },
    { "TeColorLinearAnimation", "ColorAnim" },
    { "TeRotationLinearAnimation", "RotationAnim" },
} };

// The integer part of a numeric table key, when it is 1..limit.
std::optional<std::size_t> component_index(GuiKey const& key, std::int64_t limit)
{
    if (key.kind != GuiKey::Kind::Number)
        return std::nullopt;
    // Fractions are cut off, so key 1.9 gives index 0, and with a limit of 3 the keys 0 and 4 give
    // none. Two keys such as 1 and 1.5 meet in the same component, where the later entry wins.
    auto i = quelvara_base::saturate_cast<std::int64_t>(key.number);
    if (i < 1 || i > limit)
        return std::nullopt;
    return static_cast<std::size_t>(i - 1);
}

bool flag(GuiValue const& v) { return v.kind == GuiValue::Kind::Bool && v.flag; }

// Goes through num, so the text "1" and the number 1.7 both pass, while a boolean true counts as 0
// and does not.
bool one_test(GuiValue const& v) { return quelvara_base::saturate_cast<std::int64_t>(num(v)) == 1; }

std::string number_text(double x)
{
    if (std::isnan(x))
        return "NaN";
    if (std::isinf(x))
        return x < 0 ? "-inf" : "inf";
    // Fixed notation without a precision writes the shortest digits that read back as the same
    // double, so 3.0 gives "3" and 1e22 is written out in full. The longest results, very small
    // numbers with over 300 zeros after the point, stay below 400 characters, which is why the
    // error code is not looked at.
    char buffer[400];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed);
    return std::string(buffer, r.ptr);
}

// The node an object id names, when it was made before `limit`.
std::optional<std::size_t> node_of(GuiValue const& v, std::size_t limit)
{
    // Ids start at 1, so with a limit of 3 the ids 1 to 3 give the indices 0 to 2. Callers pass
    // the index of the node being built as the limit, which keeps a node from becoming its own
    // child or the child of one made before it. The test for 0 has to come before the subtraction.
    if (v.kind != GuiValue::Kind::Object || v.id == 0 || v.id - 1 >= limit)
        return std::nullopt;
    return static_cast<std::size_t>(v.id - 1);
}

std::uint32_t pack(std::array<std::uint32_t, 4> c)
{
    // Each component is capped before the shift so that a large one cannot spill into its
    // neighbour. {255, 128, 0, 255} becomes 0xFF0080FF, the first component in the lowest byte.
    return std::min<std::uint32_t>(c[0], 255) | std::min<std::uint32_t>(c[1], 255) << 8
        | std::min<std::uint32_t>(c[2], 255) << 16 | std::min<std::uint32_t>(c[3], 255) << 24;
}

std::optional<std::string> join_variant(std::string_view folder, std::string_view variant, std::string_view name)
{
    // Without a folder there must be no leading slash, or the candidate would no longer be a
    // relative path. Both branches return a value, so callers dereference the result without a
    // test.
    if (folder.empty())
        return fmt::format("{}/{}", variant, name);
    return fmt::format("{}/{}/{}", folder, variant, name);
}

// "gui/a.png" gives "gui" and "a.png"; a path without a slash gives an empty folder. Both parts
// are views into the argument and last only as long as its characters do.
std::pair<std::string_view, std::string_view> split_last(std::string_view path)
{
    auto slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return { {}, path };
    return { path.substr(0, slash), path.substr(slash + 1) };
}

} // namespace

// ---------------------------------------------------------------------------
// Classes

std::string_view constructor_name(Class c) { return kClasses.at(static_cast<std::size_t>(c)).constructor; }

std::string_view class_name(Class c) { return kClasses.at(static_cast<std::size_t>(c)).name; }

// Compares the constructor's full name, case included; an unknown one gives none, which gui_layout
// answers with id 0.
std::optional<Class> class_of(std::string_view constructor)
{
    for (std::size_t i = 0; i < kClasses.size(); ++i)
        if (kClasses[i].constructor == constructor)
            return static_cast<Class>(i);
    return std::nullopt;
}

Node Node::of(Class c)
{
    Node n;
    n.cls = c;
    // Apply dereferences the animation of animation classes without a test, so it has to exist
    // from the start. For other classes it is left alone.
    if (is_animation(c))
        n.animation = anim::LinearAnim {};
    return n;
}

// ---------------------------------------------------------------------------
// Values

double num(GuiValue const& v)
{
    if (v.kind == GuiValue::Kind::Number)
        return v.number;
    if (v.kind != GuiValue::Kind::Text)
        return 0;
    if (quelvara_base::utf8_lossy(v.text) != v.text)
        return 0;
    std::string_view s = v.text;
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && space(s.back()))
        s.remove_suffix(1);
    // std::from_chars does not accept a leading plus, so one is removed here; a second one makes
    // the text invalid.
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    if (s.empty() || s.front() == '+')
        return 0;
    double out = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    // On a range error from_chars leaves its output untouched, so strtod supplies the value:
    // "1e999" becomes infinity and "1e-999" becomes 0. It needs a terminated string, hence the
    // copy of the view.
    if (r.ec == std::errc::result_out_of_range && r.ptr == s.data() + s.size()) // an infinity or a zero
        return std::strtod(std::string(s).c_str(), nullptr);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size())
        return 0;
    return out;
}

// Text is taken as Latin-1 bytes and converted, and a number is written out, so a name given as 12
// becomes "12". Booleans, tables and objects give none.
std::optional<std::string> string(GuiValue const& v)
{
    if (v.kind == GuiValue::Kind::Text)
        return quelvara_base::latin1_to_utf8(v.text);
    if (v.kind == GuiValue::Kind::Number)
        return number_text(v.number);
    return std::nullopt;
}

// Components the table does not give keep the fallback: { [2] = 0.5 } over {1, 2, 3} gives {1,
// 0.5, 3}. Only real numbers count here; the text "5" is skipped, although num would accept it.
Vec3 vec3(GuiValue const& v, Vec3 fallback)
{
    if (v.kind != GuiValue::Kind::Table)
        return fallback;
    for (auto const& [key, value] : v.table) {
        auto i = component_index(key, 3);
        if (i && value.kind == GuiValue::Kind::Number)
            fallback[*i] = static_cast<float>(value.number);
    }
    return fallback;
}

// Missing components are 255, so an empty table or a value that is no table gives opaque white.
std::array<std::uint8_t, 4> colour4(GuiValue const& v)
{
    std::array<std::uint8_t, 4> out { 255, 255, 255, 255 };
    if (v.kind != GuiValue::Kind::Table)
        return out;
    for (auto const& [key, value] : v.table) {
        auto i = component_index(key, 4);
        // Only the low byte is kept, so 256 becomes 0 and 300 becomes 44 instead of stopping at
        // 255.
        if (i && value.kind == GuiValue::Kind::Number)
            out[*i] = static_cast<std::uint8_t>(quelvara_base::to_u32(value.number) & 0xFF);
    }
    return out;
}

// Unlike vec3 there is no fallback: components that are missing or not numbers are 0.
anim::Vec4 rotation4(GuiValue const& v)
{
    anim::Vec4 out {};
    if (v.kind != GuiValue::Kind::Table)
        return out;
    for (auto const& [key, value] : v.table) {
        auto i = component_index(key, 4);
        if (i && value.kind == GuiValue::Kind::Number)
            out[*i] = static_cast<float>(value.number);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Paths

std::optional<std::string> resolve(quelvara4_data::files::Q4Files const& files, std::string_view path)
{
    // A path that exists as given wins over its variants. For "gui/a.png" the search goes on with
    // gui/PC-MacOSX/a.png and gui/HD/a.png; resolve_in then adds the language folders, with "en"
    // as language gui/HD/en/a.png, gui/HD/en/PC-MacOSX/a.png and gui/en/a.png.
    if (files.exists(path))
        return std::string(path);
    auto [folder, name] = split_last(path);
    for (std::string_view variant : { "PC-MacOSX", "HD" }) {
        auto candidate = join_variant(folder, variant, name);
        if (files.exists(*candidate))
            return candidate;
    }
    return resolve_in(files, path, files.language());
}

std::optional<std::string> resolve_in(quelvara4_data::files::Q4Files const& files, std::string_view path,
    std::string_view language)
{
    if (files.exists(path))
        return std::string(path);
    auto [folder, name] = split_last(path);
    // The order is the priority, as the first variant that exists is returned. Folders without a
    // language come first, so a language's own picture is found only where no general one exists.
    std::array<std::string, 5> variants = {
        "PC-MacOSX",
        "HD",
        fmt::format("HD/{}", language),
        fmt::format("HD/{}/PC-MacOSX", language),
        std::string(language),
    };
    for (auto const& variant : variants) {
        auto candidate = join_variant(folder, variant, name);
        if (files.exists(*candidate))
            return candidate;
    }
    return std::nullopt;
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> image_size(quelvara4_data::files::Q4Files const& files,
    std::string_view path)
{
    // A picture that is there but cannot be read, or whose JPEG gives no
    // size, is told when the page is laid out, not only once it is shown.
    auto const found = resolve(files, path).value_or(std::string(path));
    auto bytes = read_picture_file(files, found);
    if (!bytes)
        return std::nullopt;
    auto const& b = *bytes;
    if (quelvara4_data::image::starts_as_png(b)) {
        // A PNG whose header the file does not hold was cut short, not a
        // JPEG of another kind.
        if (b.size() < 24) {
            tell_picture(found, quelvara_base::Trouble::Cut, quelvara4_data::image::message(quelvara4_data::image::Error::PngChunkPastEnd));
            return std::nullopt;
        }
        auto be32 = [&](std::size_t at) {
            // Each byte is widened before the shift: as a plain int, a first byte of 128 or more
            // would be shifted into the sign bit.
            return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8
                | std::uint32_t(b[at + 3]);
        };
        // The size is the header's, as the game takes it; a picture whose
        // chunks run past its end will not be shown, which is told now.
        if (quelvara4_data::image::png_chunk_past_end(b))
            tell_picture(found, quelvara_base::Trouble::Cut, quelvara4_data::image::message(quelvara4_data::image::Error::PngChunkPastEnd));
        return std::pair { be32(16), be32(20) };
    }
    // Whatever does not start as a PNG is taken for a JPEG and decoded in full to learn its size.
    auto decoded = quelvara4_data::jpeg::decode(b);
    if (!decoded) {
        using quelvara4_data::jpeg::JpegError;
        bool const cut = decoded.error() == JpegError::Truncated || decoded.error() == JpegError::TruncatedSegment;
        tell_picture(found, cut ? quelvara_base::Trouble::Cut : quelvara_base::Trouble::NotValid, quelvara4_data::jpeg::message(decoded.error()));
        return std::nullopt;
    }
    return std::pair { decoded->width, decoded->height };
}

// A node has at most one parent, so it first leaves the old parent's list. Adding it again to the
// same parent moves it to the end without a duplicate. Both indices must be valid, and cycles are
// not looked for here; reparent does that before it calls.
void add_child(Nodes& nodes, std::size_t parent, std::size_t child)
{
    if (auto old = nodes[child].parent; old && *old < nodes.size()) {
        auto& list = nodes[*old].children;
        list.erase(std::remove(list.begin(), list.end(), child), list.end());
    }
    nodes[child].parent = parent;
    nodes[parent].children.push_back(child);
}

// ---------------------------------------------------------------------------
// The builder

std::optional<quelvara4_script::engine::Bytes> Builder::read_script(std::string_view path)
{
    // A path that resolves to nothing is read as given, so that a folder or
    // a FIFO in the file's place is told as what it is.
    auto const named = quelvara_base::latin1_to_utf8(path);
    return script_notice::read(m_files, gui::resolve(m_files, named).value_or(named));
}

void Builder::event(quelvara4_script::engine::Notice const& notice)
{
    using quelvara4_script::engine::NoticeKind;
    if (notice.kind == NoticeKind::LoadFailed || notice.kind == NoticeKind::FileFailed
        || notice.kind == NoticeKind::CallbackFailed)
        quelvara_base::log::warn(kTreeLog, "layout file error: {}", notice.message);
    // A page whose file failed is made of what the file did before it
    // stopped, or not at all: the player is told of the file.
    if (auto told = script_notice::of(notice))
        quelvara_base::post_notice(std::move(*told));
}

// Returns the new node's id, or 0 when there is no table, the class is unknown, the node limit is
// reached or the name is taken. Entries are applied in the order they arrive, which matters for
// keys that depend on each other, such as size and image.
std::uint64_t Builder::gui_layout(std::string_view constructor, std::optional<GuiEntries> const& entries)
{
    if (!entries) {
        quelvara_base::log::warn(kTreeLog, "{}Bindings:: the lua value is not a table", constructor);
        return 0;
    }
    auto cls = class_of(constructor);
    if (!cls)
        return 0;
    if (m_nodes.size() >= kMaxNodes) {
        // The flag makes the warning appear once per builder, not for each object beyond the
        // limit.
        if (!m_full_reported)
            quelvara_base::log::warn(kTreeLog, "{}Bindings:: more than {} layout objects; the rest are left out",
                constructor, kMaxNodes);
        m_full_reported = true;
        return 0;
    }
    std::size_t self = m_nodes.size();
    m_nodes.push_back(Node::of(*cls));
    bool size_given = false;
    for (auto const& [key, value] : *entries) {
        if (key.kind == GuiKey::Kind::Number) {
            // Numbered entries are children and keep their order. Values that are not objects, or
            // are objects with id 0, are passed over, so a nested constructor that failed simply
            // leaves no child.
            if (auto child = node_of(value, self))
                add_child(m_nodes, self, *child);
        } else if (key.kind == GuiKey::Kind::Name) {
            apply(self, quelvara_base::utf8_lossy(key.text), value, size_given);
        }
    }
    Node& node = m_nodes[self];
    if (!node.name.empty()) {
        // Names are unique within a class only: a Sprite and a Button may share one. The first
        // holder keeps the name.
        auto [it, fresh] = m_names.try_emplace({ *cls, node.name }, self);
        if (!fresh) {
            quelvara_base::log::warn(kTreeLog, "{}Bindings:: multiple objects with name {}", constructor, node.name);
            // The children were already attached, so they are freed from this node again. The node
            // itself stays in the list, childless and without an id for the script; searches by
            // name meet the first holder before it.
            for (std::size_t child : node.children)
                m_nodes[child].parent.reset();
            m_nodes[self].children.clear();
            return 0;
        }
    }
    return self + 1;
}

// A slot's node is also an ordinary child, so both the slot and the child list have to change
// together. A value that names no earlier node leaves the slot as it was.
void Builder::link_slot(std::size_t self, Slot slot, std::string_view key, GuiValue const& value)
{
    auto linked = node_of(value, self);
    if (!linked)
        return;
    auto& slot_node = m_nodes[self].slots[static_cast<std::size_t>(slot)];
    // When the key appears twice, for example as upLayout and then activeLayout, the earlier node
    // leaves the child list, so that only the last one given remains attached.
    if (slot_node) {
        std::size_t old = *slot_node;
        auto& list = m_nodes[self].children;
        list.erase(std::remove(list.begin(), list.end(), old), list.end());
        if (m_nodes[old].parent == self)
            m_nodes[old].parent.reset();
    }
    slot_node = *linked;
    add_child(m_nodes, self, *linked);
    if (key == "upLayout" || key == "activeLayout") {
        Node& node = m_nodes[self];
        Node const& up = m_nodes[*linked];
        // A size of exactly 1 by 1 pixel counts as not given, and the button takes the size of its
        // up node without the sign: -120 by 40 gives 120 by 40. A percentage cannot be copied as
        // pixels, so it gives 0 by 0. A size key that comes later in the table still overrides
        // this.
        if (node.size_type == Units::Pixel && node.size[0] == 1 && node.size[1] == 1) {
            bool percent = up.size_type == Units::Percent;
            node.size[0] = percent ? 0.0f : std::fabs(up.size[0]);
            node.size[1] = percent ? 0.0f : std::fabs(up.size[1]);
        }
    }
}

// The first branch that matches key and class wins, and a key that does not fit the class, such as
// text on a Sprite, ends in the debug message. size_given lives in gui_layout for the length of
// one table and carries the fact that size was seen over to a later image key.
void Builder::apply(std::size_t self, std::string_view key, GuiValue const& value, bool& size_given)
{
    Node& node = m_nodes[self];
    Class const cls = node.cls;
    auto number = [&] { return num(value); };
    auto f32 = [&] { return static_cast<float>(num(value)); };

    if (key == "name") {
        node.name = string(value).value_or(std::string {});
    } else if (key == "size") {
        node.size = vec3(value, node.size);
        node.size_set = true;
        size_given = true;
    } else if (key == "sizeType") {
        // Only a value whose integer part is 1 means percent; everything else, unreadable text
        // included, means pixels. positionType follows the same rule.
        node.size_type = one_test(value) ? Units::Percent : Units::Pixel;
    } else if (key == "position") {
        node.position = vec3(value, node.position);
    } else if (key == "positionType") {
        node.position_type = one_test(value) ? Units::Percent : Units::Pixel;
    } else if (key == "anchor") {
        node.anchor = vec3(value, node.anchor);
    } else if (key == "ratio") {
        node.ratio = f32();
    } else if (key == "ratioMode") {
        auto mode = quelvara_base::saturate_cast<std::int64_t>(number());
        node.ratio_mode = mode == 1 ? RatioMode::LetterBox : mode == 2 ? RatioMode::PanScan : RatioMode::None;
    } else if (key == "safeAreaRatio") {
        node.safe_area_ratio = f32();
    } else if (key == "color" && static_cast<std::uint8_t>(cls) <= 8) {
        auto c = colour4(value);
        node.colour = pack({ c[0], c[1], c[2], c[3] });
    } else if (key == "visible") {
        node.visible = flag(value);
    } else if (key == "enable") {
        node.enable = flag(value);
    } else if (key == "clickPassThrough") {
        node.click_pass_through = flag(value);
    } else if (key == "text" && is_text(cls)) {
        // The bytes are kept unconverted, unlike the name, since fonts look glyphs up by byte. A
        // number is not written out here but gives an empty text.
        node.text = value.kind == GuiValue::Kind::Text ? value.text : std::string {};
        node.text_dirty = true;
    } else if (key == "wrapMode") {
        node.single_line = one_test(value);
    } else if (key == "interLine" || key == "interline") {
        node.inter_line = f32();
    } else if (key == "autoScrollDelay") {
        node.auto_scroll_delay = quelvara_base::to_i32(number());
    } else if (key == "autoScrollSpeed") {
        node.auto_scroll_speed = f32();
    } else if (key == "direction") {
        node.direction = vec3(value, node.direction);
    } else if (key == "minimumMargin") {
        node.minimum_margin = vec3(value, node.minimum_margin);
    } else if (key == "maximumMargin") {
        node.maximum_margin = vec3(value, node.maximum_margin);
    } else if (key == "volumeSound") {
        node.volume_sound = f32();
    } else if (key == "validationSound" || key == "activationSound") {
        node.activation_sound = string(value);
    } else if (key == "unactivationSound") {
        node.unactivation_sound = string(value);
    } else if (key == "image" && cls == Class::Sprite) {
        node.image = string(value);
        if (!node.image)
            return;
        auto pixels = image_size(m_files, *node.image);
        if (!pixels)
            return;
        Node& n = m_nodes[self];
        auto [w, h] = *pixels;
        // A height of 0 would divide by zero, so the ratio is 1 then; 640 by 480 gives about 1.33.
        // The ratio is set even when the size below is not taken from the picture.
        n.ratio = h == 0 ? 1.0f : static_cast<float>(w) / static_cast<float>(h);
        // An explicit size that came earlier in the table is kept. One that comes later goes
        // through vec3 with the picture's size as fallback, so it may replace only the width.
        if (n.size_type == Units::Pixel && !size_given)
            n.size = { static_cast<float>(w), static_cast<float>(h), 1.0f };
    } else if (is_button(cls) && (key == "upLayout" || key == "activeLayout")) {
        // Two key names share each of the next four slots: activeLayout fills Up just as upLayout
        // does. Only these two up keys also pass a size on to the button.
        link_slot(self, Slot::Up, key, value);
    } else if (is_button(cls) && (key == "downLayout" || key == "unactiveLayout")) {
        link_slot(self, Slot::Down, key, value);
    } else if (is_button(cls) && (key == "disabledLayout" || key == "activeDisabledLayout")) {
        link_slot(self, Slot::Disabled, key, value);
    } else if (is_button(cls) && (key == "rollOverLayout" || key == "unactiveDisabledLayout")) {
        link_slot(self, Slot::RollOver, key, value);
    } else if (is_button(cls) && key == "hitZone") {
        link_slot(self, Slot::HitZone, key, value);
    } else if (is_animation(cls) && key == "layout") {
        // Only the name is stored, because the target may be built later in the script; Gui::load
        // looks it up when the nodes are complete.
        node.target_name = string(value);
    } else if (is_animation(cls) && key == "curve") {
        if (value.kind == GuiValue::Kind::Table) {
            // A table replaces the whole curve. Entries that are not numbers are dropped and the
            // rest close up, so {0, "x", 1} gives two points. A value that is no table leaves the
            // curve as it was.
            node.animation->curve.clear();
            for (auto const& entry : value.table)
                if (entry.second.kind == GuiValue::Kind::Number)
                    node.animation->curve.push_back(entry.second.number);
        }
    } else if (is_animation(cls) && key == "duration") {
        node.animation->duration = f32();
    } else if (is_animation(cls) && (key == "startValue" || key == "endValue")) {
        // The class decides how the four numbers are read: colours as 0 to 255 with 255 for what
        // is missing, rotations as four numbers with 0 for what is missing, and the others as
        // three numbers with a fourth of 0.
        anim::Vec4 v {};
        if (cls == Class::ColorAnim) {
            auto c = colour4(value);
            v = { float(c[0]), float(c[1]), float(c[2]), float(c[3]) };
        } else if (cls == Class::RotationAnim) {
            v = rotation4(value);
        } else {
            auto xyz = vec3(value, { 0, 0, 0 });
            v = { xyz[0], xyz[1], xyz[2], 0.0f };
        }
        (key == "startValue" ? node.animation->start_value : node.animation->end_value) = v;
    } else {
        quelvara_base::log::debug(kTreeLog, "[TeLuaGUI.{}Bindings] Unreconized attribute : {}", class_name(cls), key);
    }
}

// ---------------------------------------------------------------------------
// The tree

Gui::Gui(quelvara4_data::files::Q4Files files, Nodes nodes)
    : m_files(std::move(files))
    , m_nodes(std::move(nodes))
{
}

std::optional<Gui> Gui::load(quelvara4_data::files::Q4Files const& files, std::string_view path)
{
    auto resolved = resolve(files, path);
    if (!resolved) {
        quelvara_base::log::warn(kTreeLog, "no layout file {}", path);
        // One that is there but is no file the reader opens (a folder, a
        // FIFO, a loop of links) is told as what it is.
        if (auto told = script_notice::unreadable(*files.source(), path))
            quelvara_base::post_notice(std::move(*told));
        return std::nullopt;
    }
    // Ownership is shared because the engine handle calls back into the builder while the script
    // runs.
    auto builder = std::make_shared<Builder>(files);
    std::map<std::string, double> numbers;
    std::map<std::string, std::string> strings;
    std::optional<std::string> text_format;
    {
        // The handle and the script state live only in this block. They must be gone before the
        // use count is checked below, so the globals are copied out while the state still exists.
        quelvara4_script::engine::EngineHandle handle(builder);
        auto state = quelvara4_script::runtime::GuiState::create(handle, 0);
        if (!state) {
            quelvara_base::log::warn(kTreeLog, "layout file error: {}", state.error().display());
            return std::nullopt;
        }
        // A script that stops halfway does not end the load: the nodes made up to then are kept,
        // and the failure is reported through Builder::event.
        state->run_file(*resolved);
        using Kind = quelvara4_script::engine::BootValue::Kind;
        // A global that is missing, cannot be read or has another kind than the one asked for
        // gives none and is then left out of the maps.
        auto read = [&](std::string_view name, Kind kind) -> std::optional<quelvara4_script::engine::BootValue> {
            auto v = state->read(name);
            if (!v || !*v || (*v)->kind != kind)
                return std::nullopt;
            return **v;
        };
        for (std::string_view name : { "dragThreshold", "slideTranslation" })
            if (auto v = read(name, Kind::Number))
                numbers[std::string(name)] = v->number;
        for (std::string_view name : { "musicPath", "dialogTestPath", "videoTestPath", "landscapeCloseSound",
                 "landscapeRotateSound", "landscapeOpenSound", "portraitCloseSound", "portraitRotateSound",
                 "portraitOpenSound" })
            if (auto v = read(name, Kind::Text))
                strings[std::string(name)] = v->text;
        if (auto v = read("textFormat", Kind::Text))
            text_format = v->text;
    }
    // A count of 1 shows that nothing else holds the builder, so its nodes can be moved out
    // without a script adding more.
    if (builder.use_count() != 1) {
        quelvara_base::log::warn(kTreeLog, "layout file error: the layout engine is still in use");
        return std::nullopt;
    }
    Nodes nodes = builder->take_nodes();
    std::unordered_map<std::string, std::size_t> first_of_name;
    // try_emplace keeps the first entry, so when nodes of different classes share a name the
    // lowest index becomes the target, the same choice as Gui::find makes. A name nobody has
    // leaves the animation without a target.
    for (std::size_t i = 0; i < nodes.size(); ++i)
        first_of_name.try_emplace(nodes[i].name, i);
    for (auto& node : nodes) {
        if (!node.target_name)
            continue;
        auto it = first_of_name.find(*node.target_name);
        node.target = it == first_of_name.end() ? std::nullopt : std::optional<std::size_t>(it->second);
    }
    Gui gui(files, std::move(nodes));
    gui.m_numbers = std::move(numbers);
    gui.m_strings = std::move(strings);
    gui.m_text_format = std::move(text_format);
    return gui;
}

// Searches in the order of creation, so children come before the parents that were built around
// them. The result is an index into the nodes, not a script id.
std::optional<std::size_t> Gui::find(std::string_view name) const
{
    for (std::size_t i = 0; i < m_nodes.size(); ++i)
        if (m_nodes[i].name == name)
            return i;
    return std::nullopt;
}

std::optional<std::string> Gui::string(std::string_view name) const
{
    auto it = m_strings.find(std::string(name));
    if (it == m_strings.end())
        return std::nullopt;
    // The values were stored as the script's raw bytes and are converted on each request, so
    // callers receive UTF-8.
    return quelvara_base::latin1_to_utf8(it->second);
}

std::optional<double> Gui::number(std::string_view name) const
{
    auto it = m_numbers.find(std::string(name));
    if (it == m_numbers.end())
        return std::nullopt;
    return it->second;
}

// Returns false and changes nothing when an index is out of range or the move would put a node
// under itself or one of its descendants. Otherwise the node becomes the last child of the new
// parent.
bool Gui::reparent(std::size_t node, std::size_t new_parent)
{
    if (node >= m_nodes.size() || new_parent >= m_nodes.size())
        return false;
    // Walk up from the new parent: meeting the node would close a cycle.
    std::optional<std::size_t> up = new_parent;
    // The step count ends the walk even if the parent links already formed a loop, since a proper
    // chain cannot be longer than the number of nodes.
    for (std::size_t steps = 0; up && *up < m_nodes.size() && steps <= m_nodes.size(); ++steps) {
        if (*up == node)
            return false;
        up = m_nodes[*up].parent;
    }
    add_child(m_nodes, new_parent, node);
    return true;
}

} // namespace quelvara4_engine::gui
