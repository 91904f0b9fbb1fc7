// GUI trees: sizes, positions and lists laid out for a screen, texts laid
// out again when they change, and the animations and auto-scrolling of a
// frame step.
#include "quelvara4_engine/gui/tree.h"

#include "quelvara_base/checked.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quelvara4_engine::gui {

// ---------------------------------------------------------------------------
// Layout

Vec2 Gui::size_of(std::size_t index, std::optional<Vec2> parent_size) const
{
    // An index outside the tree makes at() throw. A Units::Pixel node ignores parent_size; another
    // unit without a parent size leaves w and h at 0, unless a laid-out text fills them in below.
    Node const& node = m_nodes.at(index);
    float w = 0;
    float h = 0;
    if (node.size_type == Units::Pixel) {
        // A pixel size counts by its magnitude, so -32 gives a box 32 wide.
        w = std::fabs(node.size[0]);
        h = std::fabs(node.size[1]);
    } else if (parent_size) {
        w = (*parent_size)[0] * node.size[0];
        h = (*parent_size)[1] * node.size[1];
        float const r = node.ratio;
        float const s = node.safe_area_ratio;
        // The positive checks keep the divisions by h, r and s below defined. A node that fails
        // one of them keeps its plain share of the parent.
        if (w > 0 && h > 0 && r > 0 && s > 0 && node.ratio_mode != RatioMode::None) {
            float const a = w / h;
            if (node.ratio_mode == RatioMode::LetterBox) {
                // LetterBox shrinks one side so that the box has ratio r and still fits. A 200 x
                // 100 box has a = 2: r = 1 gives 100 x 100, r = 4 gives 200 x 50.
                if (r < a)
                    w = r * h;
                else
                    h = w / r;
            } else if (s <= a) {
                // Here the height is kept and the width follows from r alone, so the result may be
                // wider than the w taken from the parent.
                w = r * h;
            } else {
                // The factor equals a / s, so the width shrinks as the box gets narrower than the
                // safe ratio. With a 100 x 100 box, s = 1.25 and r = 1.5 the factor is 0.8 and the
                // width 120.
                auto const factor = static_cast<float>(1.0 - (double(s) - double(a)) / double(s));
                w = static_cast<float>(double(r) * double(h) * double(factor));
            }
        }
    }
    // Only Class::Text takes its height from the text. Class::ExtendedText keeps its own box,
    // which tick compares with the text height to decide on scrolling. A wrapped text keeps the
    // node's width, since that is the width it was wrapped to.
    if (node.cls == Class::Text && node.laid_out_text) {
        h = static_cast<float>(node.laid_out_text->height);
        if (node.single_line)
            w = static_cast<float>(node.laid_out_text->width);
    }
    return { w, h };
}

ListLayout list_layout(std::vector<Vec2> const& sizes, Vec3 direction, Vec3 minimum_margin, Vec3 maximum_margin,
    float width, float height)
{
    // The first pass measures the items without gaps, then the spare room is shared out, then the
    // second pass places them. Items 20 and 30 wide with direction 1 in a width of 100 and a
    // maximum margin of 0.2 have extent 50; the gap of 50 is cut to 20, the size is 70 and the
    // offsets are -25 and 20.
    std::size_t const n = sizes.size();
    Vec2 extent { 0, 0 };
    Vec2 cursor { 0, 0 };
    for (Vec2 const& s : sizes) {
        for (std::size_t a = 0; a < 2; ++a) {
            // On an axis with direction 0 the cursor stays at 0, so the extent is that of the
            // largest item.
            extent[a] = std::max(extent[a], cursor[a] + s[a]);
            cursor[a] = static_cast<float>(double(cursor[a]) + double(direction[a]) * double(s[a]));
        }
    }
    Vec2 const limits { width, height };
    Vec2 gap { 0, 0 };
    double const between = n == 0 ? 0.0 : double(n - 1);
    ListLayout out;
    for (std::size_t a = 0; a < 2; ++a) {
        // One item has no gap to share, and between would be 0 as a divisor. The margin limits may
        // still set a gap then, but multiplied by between it adds nothing to the size.
        if (n >= 2)
            gap[a] = static_cast<float>((double(limits[a]) - double(extent[a])) / between);
        float const most = limits[a] * maximum_margin[a];
        float const least = limits[a] * minimum_margin[a];
        if (gap[a] > most)
            gap[a] = most;
        else if (gap[a] < least)
            gap[a] = least;
        out.size[a] = static_cast<float>(double(extent[a]) + double(gap[a]) * between);
    }
    cursor = { 0, 0 };
    out.offsets.reserve(n);
    for (Vec2 const& s : sizes) {
        Vec2 offset {};
        for (std::size_t a = 0; a < 2; ++a) {
            // Offsets run from the centre of the list to the centre of the item, the form
            // update_node adds to a parent centre.
            offset[a] = cursor[a] + s[a] / 2 - out.size[a] / 2;
            cursor[a] = cursor[a] + direction[a] * s[a] + gap[a];
        }
        out.offsets.push_back(offset);
    }
    return out;
}

// Walks the tree from root, storing each visited node's size and centre. A parent is finished
// before its children are pushed, because they need its size and centre; a root outside the tree
// changes nothing.
void Gui::update_node(std::size_t root, std::optional<Vec2> parent_size, std::optional<Vec2> position_override,
    Vec2 parent_centre)
{
    struct Work {
        std::size_t node;
        std::optional<Vec2> parent_size;
        std::optional<Vec2> position_override;
        Vec2 parent_centre;
    };
    if (root >= m_nodes.size())
        return;
    // An explicit stack: a script may nest its nodes as deep as it likes.
    // Each node is laid out once at most, so even a damaged tree ends.
    std::vector<Work> stack { { root, parent_size, position_override, parent_centre } };
    std::size_t budget = m_nodes.size();
    while (!stack.empty() && budget-- > 0) {
        Work work = stack.back();
        stack.pop_back();
        auto [w, h] = size_of(work.node, work.parent_size);
        Node& node = m_nodes[work.node];
        Vec2 offset { 0, 0 };
        // The override is the offset list_layout gave to a list's child; it replaces the node's
        // own position and anchor.
        if (work.position_override) {
            offset = *work.position_override;
        } else if (node.position_type == Units::Percent) {
            if (work.parent_size) {
                auto const& p = *work.parent_size;
                // The offset is between centres, so 0.5 for both position and anchor centres the
                // node. In a parent 200 wide, a node 50 wide with position 0 and anchor 0 gets
                // -100 + 25 = -75, which puts its left edge on the parent's.
                offset[0] = p[0] * (node.position[0] - 0.5f) + w * (0.5f - node.anchor[0]);
                offset[1] = p[1] * (node.position[1] - 0.5f) + h * (0.5f - node.anchor[1]);
            }
        } else {
            offset = { node.position[0], node.position[1] };
        }
        Vec2 const centre { work.parent_centre[0] + offset[0], work.parent_centre[1] + offset[1] };
        node.laid_out_centre = centre;
        std::vector<std::size_t> const children = node.children;
        if (node.cls == Class::List) {
            std::vector<Vec2> sizes;
            sizes.reserve(children.size());
            // A child index outside the tree still gets a zero size, so that sizes and offsets
            // stay in step with children.
            for (std::size_t child : children)
                sizes.push_back(child < m_nodes.size() ? size_of(child, Vec2 { w, h }) : Vec2 { 0, 0 });
            auto list = list_layout(sizes, node.direction, node.minimum_margin, node.maximum_margin, w, h);
            m_nodes[work.node].laid_out_size = list.size;
            // Pushed in reverse, the first child is popped and laid out first.
            for (std::size_t i = children.size(); i-- > 0;)
                if (children[i] < m_nodes.size())
                    stack.push_back({ children[i], list.size, list.offsets[i], centre });
        } else {
            node.laid_out_size = { w, h };
            for (std::size_t i = children.size(); i-- > 0;)
                if (children[i] < m_nodes.size())
                    stack.push_back({ children[i], Vec2 { w, h }, std::nullopt, centre });
        }
    }
}

// Wraps to the width update_node stored, so that has to run first. A new text height reaches
// laid_out_size only through a further update_node, as size_of reads it.
void Gui::layout_texts(quelvara4_data::files::Q4Files const& files, text::FontCache& fonts)
{
    for (Node& node : m_nodes) {
        if (!is_text(node.cls))
            continue;
        std::int32_t const wrap = quelvara_base::to_i32(node.laid_out_size[0]);
        // Widths are compared as whole pixels, so a change within one pixel does not rebuild the
        // text. A node left without a layout is tried again only once text_dirty is set.
        bool const needed = node.text_dirty || (node.laid_out_text && node.laid_out_text->wrap_width != wrap);
        if (!needed)
            continue;
        node.text_dirty = false;
        text::Markup markup = text::parse_markup(node.text);
        std::shared_ptr<const text::Font> font;
        // The first font the markup names serves the whole text.
        if (!markup.fonts.empty())
            font = fonts.get(files, markup.fonts.front().file);
        if (font) {
            node.laid_out_text = text::build(*font, std::move(markup), { wrap, node.single_line, node.inter_line });
        } else {
            // Without a font the old layout is dropped, so size_of falls back to the node's own
            // size and tick does not scroll it.
            node.laid_out_text.reset();
        }
        node.font = std::move(font);
    }
}

// ---------------------------------------------------------------------------
// Animations

void Gui::apply(std::size_t animation_node, std::optional<anim::Vec4> const& value)
{
    // An animation without a value, or whose target is unset or outside the tree, leaves the nodes
    // as they are.
    if (!value || animation_node >= m_nodes.size())
        return;
    auto target = m_nodes[animation_node].target;
    if (!target || *target >= m_nodes.size())
        return;
    Node& t = m_nodes[*target];
    auto const& v = *value;
    switch (m_nodes[animation_node].cls) {
    case Class::AnchorAnim: t.anchor = { v[0], v[1], v[2] }; break;
    case Class::PositionAnim: t.position = { v[0], v[1], v[2] }; break;
    case Class::ColorAnim: {
        std::uint32_t packed = 0;
        // The first component goes into the lowest byte, and the cap at 255 keeps a large one from
        // spilling into the next. Components 255, 128, 0, 255 pack to 0xFF0080FF.
        for (std::size_t i = 0; i < 4; ++i)
            packed |= std::min<std::uint32_t>(quelvara_base::to_u32(v[i]), 255) << (8 * i);
        t.colour = packed;
        break;
    }
    // A rotation uses the fourth component alone.
    case Class::RotationAnim: t.rotation_angle = v[3]; break;
    default: break;
    }
}

void Gui::start(std::size_t index, double t)
{
    // Starting an animation that is already running does not restart it.
    if (index >= m_nodes.size() || !m_nodes[index].animation || m_nodes[index].animation->running)
        return;
    auto& a = *m_nodes[index].animation;
    a.running = true;
    a.start_time = t;
    // Sampling at once gives the target its first value without waiting for a tick. An animation
    // that finishes here is stopped and will not be in a tick's list.
    auto sample = a.value_at(t);
    a.current_value = sample.value;
    if (sample.finished)
        a.running = false;
    apply(index, sample.value);
}

void Gui::set_text(std::size_t index, std::string markup, double t)
{
    Node& node = m_nodes.at(index);
    node.text = std::move(markup);
    // The new text is only marked; layout_texts builds it. Until then the node keeps its old
    // layout.
    node.text_dirty = true;
    node.scroll_state.reset();
    node.scroll_offset = 0;
    // The scroll returns to the top and the delay counts anew from t, so both must be in the same
    // time unit.
    node.scroll_start = t + node.auto_scroll_delay;
}

std::vector<std::size_t> Gui::tick(double t)
{
    // Animations are stepped first and texts scrolled after. The result holds the nodes whose
    // animation ended in this step, in ascending index order.
    std::vector<std::size_t> finished;
    for (std::size_t i = 0; i < m_nodes.size(); ++i) {
        auto& animation = m_nodes[i].animation;
        if (!animation)
            continue;
        if (!animation->running) {
            apply(i, std::nullopt);
            continue;
        }
        // A time before the start is raised to it, so the animation holds its first value instead
        // of being sampled at a negative age.
        auto sample = animation->value_at(std::max(t, animation->start_time));
        animation->current_value = sample.value;
        if (sample.finished) {
            animation->running = false;
            finished.push_back(i);
        }
        apply(i, sample.value);
    }
    for (Node& node : m_nodes) {
        if (node.cls != Class::ExtendedText || !node.laid_out_text)
            continue;
        double const text_height = node.laid_out_text->height;
        double const box = node.laid_out_size[1];
        // Negating the whole test also sends a NaN box height here, along with an empty box and a
        // text that fits.
        if (!(box > 0 && box < text_height)) {
            node.scroll_offset = 0;
            continue;
        }
        if (!node.scroll_state) {
            if (t < node.scroll_start)
                continue;
            // The duration is the overflow in box heights divided by the speed. A text of 300 in a
            // box of 100 with auto_scroll_speed 500 takes 2 / 0.5 = 4 units of t. A speed of 0 or
            // less gives an endless duration, so the text stays at the top.
            double const speed = double(node.auto_scroll_speed) / 1000.0;
            double const duration = speed > 0 ? std::fabs(text_height / box - 1.0) / speed
                                              : std::numeric_limits<double>::infinity();
            // Counting from scroll_start rather than t means a late frame does not shift the
            // scroll. The offset itself first moves in a later tick.
            node.scroll_state = ScrollState { node.scroll_start, duration };
            continue;
        }
        double const duration = node.scroll_state->duration;
        double progress = 1.0;
        if (duration > 0)
            progress = std::clamp((t - node.scroll_state->start) / duration, 0.0, 1.0);
        // An infinite elapsed time over an infinite duration is NaN, which clamp passes through.
        if (std::isnan(progress))
            progress = 0;
        // At progress 1 the last line meets the bottom of the box: 300 in 100 ends at offset 200,
        // and the clamp keeps it there.
        node.scroll_offset = static_cast<float>(progress * (text_height - box));
    }
    return finished;
}

} // namespace quelvara4_engine::gui
