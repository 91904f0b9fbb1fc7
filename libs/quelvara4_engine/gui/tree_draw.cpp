// GUI trees: drawing a laid-out tree on the canvas, routing the pointer
// through its buttons, feeding its visible state to the frame key, and the
// pictures of GUI files.
#include "quelvara4_engine/gui/tree.h"

#include "quelvara4_engine/draw/picture.h"

#include "quelvara4_data/image.h"

#include "quelvara_data/files.h"

#include "quelvara_base/checked.h"
#include "quelvara_base/file_notice.h"
#include "quelvara_base/log.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace quelvara4_engine::gui {

namespace {

// Slots hold node indices, not pointers, and nothing here checks them against the tree, so code
// that follows one has to compare it with the node count first.
std::optional<std::size_t> slot(Node const& n, Slot s) { return n.slots[static_cast<std::size_t>(s)]; }

// The state layout a button or checkbox shows.
std::optional<std::size_t> state_layout(Node const& n)
{
    // A checkbox takes its layout strictly by state number, with no fallback: when that slot is
    // empty it shows no state layout.
    auto up = slot(n, Slot::Up);
    auto down = slot(n, Slot::Down);
    auto disabled = slot(n, Slot::Disabled);
    auto over = slot(n, Slot::RollOver);
    if (n.cls == Class::Checkbox) {
        switch (n.checkbox_state) {
        case 0: return up;
        case 1: return down;
        case 2: return disabled;
        default: return over;
        }
    }
    // A button falls back to a layout it has. Disabled tries the disabled slot, then down, then
    // up, so a button with only an up layout shows that one in every state.
    switch (n.button_state) {
    case 0: return up;
    case 1: return down ? down : up;
    case 2: return disabled ? disabled : down ? down : up;
    default: return over ? over : up;
    }
}

bool in_state_slots(Node const& n, std::size_t child)
{
    // The hit zone is left out on purpose of this list, so a hit zone among the children is still
    // drawn like an ordinary child. An empty slot never equals an index, so unset slots match
    // nothing.
    for (Slot s : { Slot::Up, Slot::Down, Slot::Disabled, Slot::RollOver })
        if (slot(n, s) == child)
            return true;
    return false;
}

// The children a node draws, in drawing order.
std::vector<std::size_t> drawn_children(Node const& n)
{
    // Only buttons and checkboxes are filtered. Their state layouts may also stand among the
    // children, and drawing all of those would put every state on top of the others. The one shown
    // goes first, so the remaining children are drawn over it.
    if (!is_button(n.cls))
        return n.children;
    std::vector<std::size_t> out;
    if (auto shown = state_layout(n))
        out.push_back(*shown);
    for (std::size_t child : n.children)
        if (!in_state_slots(n, child))
            out.push_back(child);
    return out;
}

// Feeds the value's bytes lowest first on any machine, so the same state gives the same byte
// stream: a 32-bit 3 is fed as 3, 0, 0, 0.
template<class T>
void feed_le(quelvara_base::FunctionRef<void(std::span<const std::uint8_t>)> feed, T value)
{
    std::uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    if constexpr (std::endian::native == std::endian::big)
        std::reverse(std::begin(bytes), std::end(bytes));
    feed(bytes);
}

} // namespace

// ---------------------------------------------------------------------------
// Pictures

namespace {

constexpr std::string_view kPicturesLog = "quelvara4_engine::gui";

// Why a picture read whole cannot be shown, in the player's words and the
// decoder's.
struct Refusal {
    quelvara_base::Trouble trouble = quelvara_base::Trouble::NotValid;
    std::string reason;
};

// Turns encoded bytes into four-byte texels, or into a refusal that tells a file cut short from
// one that was never a valid picture. The callers choose whether to drop that reason or show it.
std::expected<package::Picture, Refusal> decode_or_refuse(std::span<const std::uint8_t> bytes)
{
    using quelvara4_data::image::Error;
    auto image = quelvara4_data::image::starts_as_png(bytes) ? quelvara4_data::image::decode_png(bytes) : quelvara4_data::image::decode_jpeg(bytes);
    if (!image) {
        // Only a chunk of a whole PNG signature or a JPEG segment that runs
        // past the end says the copy stopped early; any other refusal is
        // data of another kind.
        constexpr std::uint8_t kPngSignature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
        // The size test has to come first: the comparison reads eight bytes and would run past the
        // end of a shorter span.
        bool const whole_signature = bytes.size() >= 8 && std::equal(std::begin(kPngSignature), std::end(kPngSignature), bytes.begin());
        auto const jpeg = image.error().jpeg;
        bool const cut = (image.error().error == Error::PngChunkPastEnd && whole_signature)
            || (image.error().error == Error::Jpeg
                && (jpeg == quelvara4_data::jpeg::JpegError::Truncated || jpeg == quelvara4_data::jpeg::JpegError::TruncatedSegment));
        return std::unexpected(Refusal { cut ? quelvara_base::Trouble::Cut : quelvara_base::Trouble::NotValid, image.error().message });
    }
    // The copy below knows only one to four channels. Its default case copies four bytes per
    // pixel, so a higher or zero count must not reach it.
    if (image->channels < 1 || image->channels > 4)
        return std::unexpected(Refusal { quelvara_base::Trouble::NotValid, "a picture of no known channel layout" });
    // The width is widened before the multiplication. With a 64-bit size_t, 70000 by 70000 gives
    // 4,900,000,000, which 32-bit arithmetic would wrap.
    std::size_t const count = std::size_t(image->width) * image->height;
    std::size_t const channels = image->channels;
    // The loop reads count * channels bytes without further checks, so a short buffer has to be
    // refused here. Surplus bytes are ignored.
    if (image->pixels.size() < count * channels)
        return std::unexpected(Refusal { quelvara_base::Trouble::NotValid, "fewer pixels than the picture's size" });
    package::Picture picture;
    picture.width = image->width;
    picture.height = image->height;
    picture.texels.resize(count * 4);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t const* s = image->pixels.data() + i * channels;
        std::uint8_t* d = picture.texels.data() + i * 4;
        // One channel is grey, two are grey with alpha, three are colour and four are colour with
        // alpha. A missing alpha becomes 255, opaque. A two-channel pixel 90, 40 becomes 90, 90,
        // 90, 40.
        switch (channels) {
        case 1: d[0] = d[1] = d[2] = s[0]; d[3] = 255; break;
        case 2: d[0] = d[1] = d[2] = s[0]; d[3] = s[1]; break;
        case 3: d[0] = s[0]; d[1] = s[1]; d[2] = s[2]; d[3] = 255; break;
        default: std::memcpy(d, s, 4); break;
        }
    }
    return picture;
}

} // namespace

// Drops the refusal's reason and posts no notice; a caller that wants the player told goes through
// read_picture.
std::optional<package::Picture> decode_picture(std::span<const std::uint8_t> bytes)
{
    auto picture = decode_or_refuse(bytes);
    if (!picture)
        return std::nullopt;
    return std::move(*picture);
}

void tell_picture(std::string_view path, quelvara_base::Trouble trouble, std::string_view reason)
{
    // The notice logs itself the first time; a page laid out again asks
    // again, which says no more.
    constexpr std::string_view kNotShown = "the picture is not shown";
    // A reason is put before the fixed words, as in "not a PNG picture; the picture is not shown".
    // Without one the fixed words stand alone.
    quelvara_base::post_notice(quelvara_base::FileNotice::game_file(std::string(path), trouble,
        reason.empty() ? std::string(kNotShown) : fmt::format("{}; {}", reason, kNotShown)));
}

std::optional<quelvara_data::ByteVec> read_picture_file(quelvara4_data::files::Q4Files const& files, std::string_view path)
{
    auto bytes = files.read(path);
    // A failed read has two outcomes: when the source can name a reason, the player is told; when
    // it gives none, the file counts as absent and only a log line is written.
    if (!bytes) {
        // One the game does not have is left out as the original leaves it.
        if (auto reason = quelvara_data::unreadable_reason(*files.source(), path))
            tell_picture(path, quelvara_base::trouble_of(*reason));
        else
            quelvara_base::log::warn(kPicturesLog, "no picture {}", path);
        return std::nullopt;
    }
    // An empty file reads successfully, so it is caught here and told as empty instead of reaching
    // the decoder and being told as invalid data.
    if (bytes->empty()) {
        tell_picture(path, quelvara_base::Trouble::Empty);
        return std::nullopt;
    }
    return bytes;
}

std::optional<package::Picture> read_picture(quelvara4_data::files::Q4Files const& files, std::string_view path,
    PictureFormats formats)
{
    using quelvara_base::Trouble;
    // A failure here has already been told or logged by read_picture_file, so this returns without
    // a second notice.
    auto const bytes = read_picture_file(files, path);
    if (!bytes)
        return std::nullopt;
    auto picture = [&]() -> std::expected<package::Picture, Refusal> {
        // The format is checked before decoding, so a valid JPEG is refused where only PNG is
        // taken. Both kinds of refusal leave the lambda in one form and share the notice below.
        if (formats == PictureFormats::PngOnly && !quelvara4_data::image::starts_as_png(*bytes))
            return std::unexpected(Refusal { Trouble::NotValid, "not a PNG picture" });
        return decode_or_refuse(*bytes);
    }();
    if (picture)
        return std::move(*picture);
    // A picture that is there but cannot be shown leaves its place empty on
    // the page: the player is told of the file and why.
    tell_picture(path, picture.error().trouble, picture.error().reason);
    return std::nullopt;
}

// A path that resolves to nothing is read as given, so that a folder or a
// FIFO in the picture's place is told as what it is.
std::optional<package::Picture> load_picture(quelvara4_data::files::Q4Files const& files, std::string_view path)
{
    return read_picture(files, resolve(files, path).value_or(std::string(path)));
}

std::optional<package::Picture> load_picture_in(quelvara4_data::files::Q4Files const& files, std::string_view path,
    std::string_view language)
{
    // As in load_picture, an unresolved path is read as given, so the notice or log line names the
    // path that was asked for.
    return read_picture(files, resolve_in(files, path, language).value_or(std::string(path)));
}

package::Picture const* MapPainter::picture(std::string_view path)
{
    auto it = m_pictures->find(path);
    // A path never loaded and a path whose loading failed look the same to the caller: both give
    // null.
    if (it == m_pictures->end() || !it->second)
        return nullptr;
    // The pointer leads into the map's own entry, so it holds only while that entry stays in the
    // map unchanged.
    return &*it->second;
}

// ---------------------------------------------------------------------------
// Drawing

void Gui::draw_on(std::size_t index, canvas::Canvas& canvas, Painter& painter) const
{
    if (index >= m_nodes.size())
        return;
    std::uint32_t colour = kWhite;
    auto up = m_nodes[index].parent;
    // Gathers the colours of the ancestors only, since draw_node applies the node's own. The step
    // limit ends the walk even if the parent links form a loop.
    for (std::size_t steps = 0; up && *up < m_nodes.size() && steps < m_nodes.size(); ++steps) {
        colour = modulate(colour, m_nodes[*up].colour);
        up = m_nodes[*up].parent;
    }
    // No clip is passed: the clip boxes of ancestors do not apply when drawing starts at an inner
    // node.
    draw_node(index, canvas, painter, std::nullopt, colour);
}

void Gui::draw_node(std::size_t root, canvas::Canvas& canvas, Painter& painter, std::optional<PixelBox> root_clip,
    std::uint32_t root_colour) const
{
    // Each entry carries the clip and colour inherited from its parent, so siblings cannot affect
    // one another.
    struct Work {
        std::size_t node;
        std::optional<PixelBox> clip;
        std::uint32_t colour;
    };
    if (root >= m_nodes.size())
        return;
    auto const [cw, ch] = canvas.size();
    double const W = cw;
    double const H = ch;
    std::vector<Work> stack { { root, root_clip, root_colour } };
    // Each node is drawn once at most, so even a damaged tree ends.
    std::size_t budget = m_nodes.size();
    while (!stack.empty() && budget-- > 0) {
        Work work = stack.back();
        stack.pop_back();
        Node const& node = m_nodes[work.node];
        // Skipping before the children are pushed hides the whole subtree, not just this node.
        if (!node.visible)
            continue;
        std::uint32_t const colour = modulate(work.colour, node.colour);
        double const w = node.laid_out_size[0];
        double const h = node.laid_out_size[1];
        double const cx = node.laid_out_centre[0];
        double const cy = node.laid_out_centre[1];
        // Layout centres are offsets from the screen's centre, while the canvas counts from the
        // top-left. On an 800 pixel wide canvas, a centre of -100 and a width of 200 give x = 400
        // - 100 - 100 = 200.
        layout::Rect const rect { W / 2 + cx - w / 2, H / 2 + cy - h / 2, w, h };
        std::optional<PixelBox> clip = work.clip;
        if (node.cls == Class::Clip || node.cls == Class::ExtendedText) {
            std::int64_t left = quelvara_base::to_i64(rect.x + 0.5);
            // The right edge uses the left edge before it is raised to 0. With left at -20 and a
            // width of 100, right is 80; clamping left first would wrongly widen the box to 100.
            std::int64_t const right = std::min<std::int64_t>(left + quelvara_base::to_i64(w), cw);
            std::int64_t const bottom_raw = std::int64_t(ch) - quelvara_base::to_i64(H - (rect.y + h) - 0.5);
            std::int64_t const bottom = std::min<std::int64_t>(bottom_raw, ch);
            // The top comes from the unclamped bottom for the same reason. On a canvas 600 high, a
            // raw bottom of 650 and a height of 200 give a top of 450, not 400.
            std::int64_t top = bottom_raw - quelvara_base::to_i64(h);
            left = std::max<std::int64_t>(left, 0);
            top = std::max<std::int64_t>(top, 0);
            PixelBox own { left, right, top, bottom };
            // Nested clips can only shrink. Boxes that do not meet give a left past the right, or
            // a top past the bottom, rather than no clip at all.
            if (clip)
                own = { std::max(own.left, clip->left), std::min(own.right, clip->right), std::max(own.top, clip->top),
                    std::min(own.bottom, clip->bottom) };
            clip = own;
        }
        if (is_text(node.cls) && node.laid_out_text && node.font) {
            // On an odd canvas size half the width ends in .5, and the extra half brings the
            // origin back to a whole pixel: for 801 and a floored offset of -50, 400.5 - 50 + 0.5
            // = 351.
            double const x = std::round(W / 2 + std::floor(cx - w / 2) + (cw % 2 ? 0.5 : 0.0));
            // The scroll offset is subtracted, so a growing offset moves the text up while the
            // clip box stays where it is.
            double const y = std::round(H / 2 + std::floor(cy - h / 2 - double(node.scroll_offset)) + (ch % 2 ? 0.5 : 0.0));
            canvas.text(*node.font, *node.laid_out_text, quelvara_base::to_i64(x), quelvara_base::to_i64(y), clip, colour);
        }
        // The painter is asked for a video before the image is tested, so a sprite without an
        // image can still show one. A video that was drawn replaces the picture.
        if (node.cls == Class::Sprite && !painter.video(*this, work.node, canvas, rect) && node.image) {
            if (auto const* picture = painter.picture(*node.image)) {
                if (node.rotation_angle != 0) {
                    canvas.rotated(*picture, rect, colour, node.rotation_angle);
                } else if (node.size_type == Units::Percent) {
                    canvas.picture(*picture, { rect.x + 0.5, rect.y + 0.5, w, h }, clip, colour);
                } else {
                    // For pixel-sized sprites the centre's fraction is cut toward zero before half
                    // the size is taken off. With W = 800, cx = -10.7 and w = 100, x is 400 - 10 -
                    // 50 = 340.
                    layout::Rect const at { W / 2 + std::trunc(cx) - w / 2, H / 2 + std::trunc(cy) - h / 2, w, h };
                    canvas.picture(*picture, at, clip, colour);
                }
            }
        }
        auto children = drawn_children(node);
        // The stack hands back the last entry first, so pushing in reverse draws the first child
        // and its subtree before the next sibling, leaving later siblings on top.
        for (std::size_t i = children.size(); i-- > 0;)
            if (children[i] < m_nodes.size())
                stack.push_back({ children[i], clip, colour });
    }
}

// Walks all children rather than only the drawn ones, so images of button states listed there are
// gathered before those states are shown. Paths are appended to the output and may repeat.
void Gui::pictures(std::size_t root, std::vector<std::string>& out) const
{
    if (root >= m_nodes.size())
        return;
    std::vector<std::size_t> stack { root };
    for (std::size_t budget = m_nodes.size(); !stack.empty() && budget-- > 0;) {
        Node const& node = m_nodes[stack.back()];
        stack.pop_back();
        if (!node.visible)
            continue;
        if (node.image)
            out.push_back(*node.image);
        for (std::size_t i = node.children.size(); i-- > 0;)
            if (node.children[i] < m_nodes.size())
                stack.push_back(node.children[i]);
    }
}

// Disabled buttons are listed too; the pointer methods decide what to do with them. Those methods
// walk this list backwards, so descendants come before their ancestors and later siblings before
// earlier ones.
void Gui::buttons(std::size_t root, std::vector<std::size_t>& out) const
{
    if (root >= m_nodes.size())
        return;
    std::vector<std::size_t> stack { root };
    for (std::size_t budget = m_nodes.size(); !stack.empty() && budget-- > 0;) {
        std::size_t const index = stack.back();
        stack.pop_back();
        Node const& node = m_nodes[index];
        if (!node.visible)
            continue;
        if (is_button(node.cls))
            out.push_back(index);
        for (std::size_t i = node.children.size(); i-- > 0;)
            if (node.children[i] < m_nodes.size())
                stack.push_back(node.children[i]);
    }
}

// ---------------------------------------------------------------------------
// The pointer

bool Gui::inside(std::size_t button, double width, double height, double x, double y) const
{
    Node const& b = m_nodes[button];
    auto zone = slot(b, Slot::HitZone);
    // A button with a hit zone is tested by that node's box alone; without one, its own laid-out
    // box counts. Layout must have run first, as the sizes start at zero.
    Node const& hit = zone && *zone < m_nodes.size() ? m_nodes[*zone] : b;
    double const w = hit.laid_out_size[0];
    double const h = hit.laid_out_size[1];
    double const left = width * 0.5 + double(hit.laid_out_centre[0]) - w * 0.5;
    double const top = height * 0.5 + double(hit.laid_out_centre[1]) - h * 0.5;
    // The left and top edges belong to the box, the right and bottom edges do not, so of two
    // buttons that touch only one takes the shared edge. A box of zero size is never hit.
    return left <= x && x < left + w && top <= y && y < top + h;
}

void Gui::hover(std::size_t root, double width, double height, bool& taken, double x, double y)
{
    std::vector<std::size_t> list;
    buttons(root, list);
    for (std::size_t i = list.size(); i-- > 0;) {
        Node& b = m_nodes[list[i]];
        if (!b.enable || b.cls == Class::Checkbox)
            continue;
        bool const in = inside(list[i], width, height, x, y);
        // A button held down follows the pointer: down while it is over the button, up while it is
        // outside. It neither needs nor claims the roll-over.
        if (b.pressed) {
            // The pressed flag stays set when the pointer leaves, so coming back shows the button
            // down again.
            b.button_state = in ? 1 : 0;
        } else if (in && !taken) {
            // The first free button in the backward walk claims the roll-over, and the others go
            // back to up. Since the flag is passed by reference, trees hovered later with it see
            // the claim as well.
            b.button_state = 3;
            taken = true;
        } else {
            b.button_state = 0;
        }
    }
}

bool Gui::press(std::size_t root, double width, double height, double x, double y)
{
    std::vector<std::size_t> list;
    buttons(root, list);
    for (std::size_t i = list.size(); i-- > 0;) {
        if (!inside(list[i], width, height, x, y))
            continue;
        Node& b = m_nodes[list[i]];
        // Only an enabled plain button goes down. A checkbox changes on release instead.
        if (b.enable && b.cls == Class::Button) {
            b.pressed = true;
            b.button_state = 1;
        }
        // A hit button stops the press even when it is disabled, so nothing beneath reacts. With
        // click_pass_through the search goes on, and one press can put several buttons down.
        if (!b.click_pass_through)
            return true;
    }
    return false;
}

Release Gui::release(std::size_t root, double width, double height, double x, double y)
{
    std::vector<std::size_t> list;
    buttons(root, list);
    // This pass has to finish before the activation search, which tests the released flag set
    // here. A button left before the release returns to up, and the search below then skips it as
    // not inside.
    for (std::size_t index : list) {
        Node& b = m_nodes[index];
        if (!b.pressed)
            continue;
        b.pressed = false;
        b.released = true;
        b.button_state = inside(index, width, height, x, y) ? 3 : 0;
    }
    Release out;
    std::optional<std::size_t> first;
    bool stopped = false;
    for (std::size_t i = list.size(); i-- > 0 && !stopped;) {
        std::size_t const index = list[i];
        if (!inside(index, width, height, x, y))
            continue;
        Node& b = m_nodes[index];
        bool activated = false;
        if (b.cls == Class::Checkbox) {
            // A checkbox needs no earlier press on it: a release inside switches state 0 to 1 and
            // 1 to 0.
            b.checkbox_state = b.checkbox_state == 0 ? 1 : 0;
            activated = true;
        } else {
            // A button activates only if the press also began on it, since only pressed buttons
            // were marked released above.
            activated = b.enable && b.released;
        }
        if (activated && !first)
            first = index;
        if (b.click_pass_through)
            continue;
        // The button that stops the search is reported if it activated, otherwise the first
        // pass-through one that did. If A passes clicks through and activates above an unpressed
        // B, the result is taken, with A activated.
        out = Release { true, activated ? std::optional<std::size_t>(index) : first };
        stopped = true;
    }
    if (!stopped)
        out = Release { false, first };
    // Clears every node, not just the listed ones, so a button hidden while held does not stay
    // pressed into the next click.
    for (Node& n : m_nodes) {
        n.pressed = false;
        n.released = false;
    }
    return out;
}

// ---------------------------------------------------------------------------
// The frame key

void Gui::hash_into(std::size_t root, quelvara_base::FunctionRef<void(std::span<const std::uint8_t>)> feed) const
{
    if (root >= m_nodes.size())
        return;
    std::vector<std::size_t> stack { root };
    for (std::size_t budget = m_nodes.size(); !stack.empty() && budget-- > 0;) {
        Node const& node = m_nodes[stack.back()];
        stack.pop_back();
        // The visibility byte is fed even for a hidden node, so hiding or showing changes the key;
        // nothing beneath a hidden node is fed.
        feed_le<std::uint8_t>(feed, node.visible ? 1 : 0);
        if (!node.visible)
            continue;
        // The counts fed ahead of the anchor, position and colour give the number of items or
        // bytes that follow.
        feed_le<std::uint64_t>(feed, 3);
        // Floats are fed by their bit patterns, so any change of the stored value changes the fed
        // bytes, without rounding.
        for (float v : node.anchor)
            feed_le(feed, std::bit_cast<std::uint32_t>(v));
        feed_le<std::uint64_t>(feed, 3);
        for (float v : node.position)
            feed_le(feed, std::bit_cast<std::uint32_t>(v));
        feed_le<std::uint64_t>(feed, 4);
        feed_le(feed, node.colour);
        feed_le(feed, node.checkbox_state);
        feed_le(feed, std::bit_cast<std::uint32_t>(node.rotation_angle));
        feed_le<std::uint64_t>(feed, node.image ? 1 : 0);
        if (node.image) {
            feed(std::span(reinterpret_cast<std::uint8_t const*>(node.image->data()), node.image->size()));
            // The closing byte marks where the image path ends, as its length is not fed. The text
            // further down has its length fed first instead.
            feed_le<std::uint8_t>(feed, 0xFF);
        }
        feed_le<std::uint64_t>(feed, node.button_state);
        feed_le(feed, std::bit_cast<std::uint32_t>(node.scroll_offset));
        feed_le<std::uint64_t>(feed, node.text.size());
        feed(std::span(reinterpret_cast<std::uint8_t const*>(node.text.data()), node.text.size()));
        feed_le<std::uint8_t>(feed, node.laid_out_text ? 1 : 0);
        // All children are walked, including button states not shown at the moment, so a change
        // inside one of those also changes the key.
        for (std::size_t i = node.children.size(); i-- > 0;)
            if (node.children[i] < m_nodes.size())
                stack.push_back(node.children[i]);
    }
}

} // namespace quelvara4_engine::gui
