// Game 3's subtitles and end-of-frame texts: the language's texts loaded on
// first use, the subtitle set by the place hooks and films, and the prints
// of a frame's end.
#include "quelvara3_engine/core/game.h"

#include "quelvara_base/checked.h"

namespace quelvara3_engine::core {

namespace {

using text::TextBox;

// Collects the texts a frame ends with as a list of `TextPrint` values, then draws that list on
// the surface in order, later prints over earlier ones. The place hooks' subtitle is stored by
// `c_subtitle_set` and read by `flip_plan`, which falls back to the voice captions when there are
// no subtitle bytes. Both setting a subtitle and drawing a plan go through `texts`, so whichever
// comes first loads the language's texts.
constexpr std::int32_t kBottom = TextBox::Bottom;

} // namespace

std::vector<TextPrint> subtitle_prints(Subtitle const& subtitle)
{
    std::uint32_t const colour = std::uint32_t(subtitle.rgb[0]) << 16 | std::uint32_t(subtitle.rgb[1]) << 8 | subtitle.rgb[2];
    if (subtitle.style == Subtitle::Style::Centred)
        return { TextPrint { subtitle.text, TextBox { 10, 10, 35, 25, TextBox::Centre, kBottom }, colour, text::Special } };
    // The shadow must come first, since the coloured text is drawn over it.
    return {
        TextPrint { subtitle.text, TextBox { 9, 11, 36, 4, TextBox::Left, kBottom }, 0x000000, text::Default },
        TextPrint { subtitle.text, TextBox { 10, 10, 35, 5, TextBox::Left, kBottom }, colour, text::Default },
    };
}

void caption_prints(std::size_t k, std::vector<std::uint8_t> text, std::array<std::int32_t, 3> const& colour, std::vector<TextPrint>& out)
{
    // The height depends on the slot number and not on how many captions show: slot 2 is raised by
    // 30, and stays there when the slots below it empty.
    std::int32_t const up = 15 * static_cast<std::int32_t>(k);
    // Masking keeps a component outside 0 to 255 from spilling into its neighbour: 256 counts as
    // 0.
    std::uint32_t const rgb = (static_cast<std::uint32_t>(colour[0]) & 255) << 16 | (static_cast<std::uint32_t>(colour[1]) & 255) << 8
        | (static_cast<std::uint32_t>(colour[2]) & 255);
    out.push_back({ text, TextBox { 9, 11, 36, 4 + up, TextBox::Left, kBottom }, 0x000000, text::Default });
    out.push_back({ std::move(text), TextBox { 10, 10, 35, 5 + up, TextBox::Left, kBottom }, rgb, text::Default });
}

text::Texts const& Game::texts()
{
    // The language is read at this first load; a later change of the configuration does not
    // replace texts already held.
    if (!m_subtitles.texts)
        m_subtitles.texts = text::Texts::load(m_files, m_startup.text_language());
    return *m_subtitles.texts;
}

std::vector<TextPrint> Game::flip_plan()
{
    // This is more than a query: the voice slots are passed for writing, and those whose sound has
    // stopped are cleared while the captions are planned.
    return frame_prints(m_startup.config.sub_title_on, m_subtitles.current, m_sounds.voices,
        [this](std::string const& name) { return sfx_playing(name); });
}

void Game::flip_texts()
{
    // The 2004 dialogue line comes first, so that a subtitle lies over it.
    auto plan = is_2004() && m_startup.config.sub_title_on ? dialog_line_2004() : std::vector<TextPrint> {};
    for (auto& print : flip_plan())
        plan.push_back(std::move(print));
    // Leaving here avoids loading the texts for a frame with nothing to print, and avoids the
    // surface's writable accessors, which renew its stamp even without a write.
    if (plan.empty())
        return;
    text::Texts const& t = texts();
    auto const w = static_cast<std::int32_t>(std::min<std::uint64_t>(m_view_w, INT32_MAX));
    auto const h = static_cast<std::int32_t>(std::min<std::uint64_t>(m_view_h, INT32_MAX));
    for (auto const& print : plan) {
        if (auto* p32 = m_surface.p32())
            t.print(*p32, w, h, print.kind, print.text, print.box, print.colour);
        else if (auto* p16 = m_surface.p16())
            t.print(*p16, w, h, print.kind, print.text, print.box, print.colour);
    }
}

void Game::c_subtitle_set(std::int32_t group, std::int32_t line, std::uint32_t colour)
{
    // Red is the low byte here, the reverse of a print's colour: 0x0000FF is stored as { 255, 0, 0
    // } and later printed as 0xFF0000.
    std::uint8_t const red = colour & 255, green = colour >> 8 & 255, blue = colour >> 16 & 255;
    tr(fmt::format("text {} {}", group, line));
    tr(fmt::format("sub set {} {} {} 0", red, green, blue));
    // A line that is not found removes the previous subtitle, so an old text does not stay under a
    // new request.
    if (auto const* found = texts().dial_asked(group, line))
        m_subtitles.current = Subtitle { *found, Subtitle::Style::Plain, { red, green, blue } };
    else
        m_subtitles.current.reset();
}

void Game::c_subtitle_clear()
{
    tr("sub clear");
    m_subtitles.current.reset();
}

void Game::tr_flip()
{
    // No frame-summary function is ever installed.
    tr("flip -");
}

} // namespace quelvara3_engine::core
