// Fuzz target: the 3D edition's GUI text markup and entities, then the
// text laid out (wrapped and on one line), turned into quads and drawn; and
// a kerning map filled from the second piece of the input (16-byte pairs),
// asked for every pair of bytes of the text and checked to stay a
// red-black tree. The font the text is laid out with is built once per
// process (its dense kerning table costs 65,536 look-ups), with kerning
// pairs of extreme values (infinities, not-a-number, huge and negative).
#include "fuzz_input.h"

#include "quelvara4_engine/gui/markup.h"
#include "quelvara4_engine/gui/text.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

namespace text = quelvara4_engine::gui::text;
namespace kernmap = quelvara4_engine::gui::kernmap;

std::vector<quelvara4_data::font::Kerning> pairs_of(std::span<const std::uint8_t> kerning_bytes)
{
    std::vector<quelvara4_data::font::Kerning> pairs;
    for (std::size_t at = 0; at + 16 <= kerning_bytes.size() && pairs.size() < 65536; at += 16) {
        quelvara4_data::font::Kerning k;
        std::memcpy(&k.first, kerning_bytes.data() + at, 4);
        std::memcpy(&k.second, kerning_bytes.data() + at + 4, 4);
        std::memcpy(&k.x, kerning_bytes.data() + at + 8, 4);
        std::memcpy(&k.y, kerning_bytes.data() + at + 12, 4);
        pairs.push_back(k);
    }
    return pairs;
}

text::Font make_font()
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<quelvara4_data::font::Kerning> const pairs {
        { 'A', 'B', -1.5f, 2.0f },
        { 'F', 'B', -1.5f, 2.0f },
        { 'A', 'V', -3.0f, 0.0f },
        { ' ', 'x', 1e30f, -1e30f },
        { 'W', 'o', inf, -inf },
        { 'o', 'W', nan, nan },
        { 0xFF, 0, -2e9f, 2e9f },
        { 0, 0xFF, 0.25f, -0.25f },
        { '<', 'b', -inf, inf },
    };
    std::vector<quelvara4_data::font::Glyph> glyphs(256);
    for (std::uint32_t c = 0; c < 256; ++c) {
        auto& g = glyphs[c];
        g.width = static_cast<float>(c % 7);
        g.height = static_cast<float>(c % 11);
        g.bearing_x = static_cast<float>(c % 3) - 1.0f;
        g.bearing_y = static_cast<float>(c % 9);
        g.advance = static_cast<float>(c % 5) + 0.5f;
        g.atlas_x = static_cast<float>(c % 16) * 4.0f - 2.0f;
        g.atlas_y = static_cast<float>(c / 16) * 4.0f;
    }
    std::vector<std::uint8_t> alpha(64 * 64);
    for (std::size_t i = 0; i < alpha.size(); ++i)
        alpha[i] = static_cast<std::uint8_t>(i * 37);
    return text::Font::from_parts(std::move(glyphs), kernmap::KernTable(kernmap::KernMap::from_pairs(pairs)),
        std::move(alpha), 64, 64, 9, 3, 12);
}

text::Font const& font()
{
    static text::Font const built = make_font();
    return built;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    quelvara_fuzz::quiet_logs();
    auto pieces = quelvara_fuzz::split_files(quelvara_fuzz::bytes_of(data, size));
    if (pieces.empty())
        return 0;
    std::string_view markup_bytes(reinterpret_cast<char const*>(pieces[0].data()), pieces[0].size());
    (void)text::unescape(markup_bytes);
    (void)text::format(markup_bytes, "%s");
    (void)text::atoi(markup_bytes, 7);
    auto markup = text::parse_markup(markup_bytes);

    if (pieces.size() > 1) {
        auto const map = kernmap::KernMap::from_pairs(pairs_of(pieces[1]));
        for (std::size_t k = 1; k < pieces[0].size(); ++k)
            (void)map.find({ pieces[0][k - 1], pieces[0][k] });
        if (!map.black_height())
            std::abort();
    }

    auto const& font = ::font();
    std::int32_t wrap = pieces[0].empty() ? 40 : static_cast<std::int32_t>(pieces[0][0]) - 64;
    std::vector<std::uint32_t> frame(48 * 32, 0x00102030);
    for (bool single : { false, true }) {
        auto layout = text::build(font, markup, { wrap, single, 1.5f });
        for (auto const& line : layout.lines)
            (void)text::line_quads(font, layout, line);
        text::draw(frame, 48, 32, font, layout, -3, 2, std::nullopt, 0xC0FFFFFF);
        text::draw(frame, 48, 32, font, layout, 5, -4, quelvara4_engine::PixelBox { 2, 30, -5, 20 }, 0xFF8080FF);
    }
    return 0;
}
