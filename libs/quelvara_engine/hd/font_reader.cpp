// FreeType behind the font reader: faces are opened from memory, outlines
// are read unscaled and unhinted, and coverage comes from FreeType's
// anti-aliasing rasteriser on our own scaled copy of the outline.
#include "quelvara_engine/hd/font_reader.h"

#include "quelvara_base/checked.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_ADVANCES_H
#include FT_BITMAP_H

#include <cmath>
#include <cstring>

namespace quelvara_engine::hd {

// Opens one face with a FreeType library of its own and answers questions about it until the
// reader is destroyed. parse settles the vertical metrics once, and coverage later divides by
// their difference to scale a glyph. Outlines pass from the face's glyph slot through the pen
// callbacks into steps, which outline turns into curves. Although most methods are const, glyph
// loads overwrite that one slot, so a reader must not be used by two threads at once. set_hinting
// leaves its size in the face and has to succeed before hinted_outline gives anything.
struct FontReader::Handles {
    FT_Library library = nullptr;
    FT_Face face = nullptr;

    // The face goes first, because FT_Done_FreeType destroys the faces still open in its library.
    // The null checks cover handles that parse abandons half built.
    ~Handles()
    {
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }
};

FontReader::FontReader(std::unique_ptr<Handles> handles) : m_handles(std::move(handles)) { }
// Defaulted here, where Handles is complete, as unique_ptr needs the full type to delete it. A
// moved-from reader holds null handles, so methods that reach the face must not be called on it.
FontReader::FontReader(FontReader&&) noexcept = default;
FontReader& FontReader::operator=(FontReader&&) noexcept = default;
FontReader::~FontReader() = default;

std::optional<FontReader> FontReader::parse(std::span<const std::uint8_t> bytes, std::uint32_t index)
{
    // FreeType takes the bits above the low 16 of a face index as a variation font's named
    // instance, so only plain face numbers pass.
    if (bytes.empty() || index > 0xFFFF)
        return std::nullopt;
    auto handles = std::make_unique<Handles>();
    if (FT_Init_FreeType(&handles->library) != 0)
        return std::nullopt;
    if (FT_New_Memory_Face(handles->library, bytes.data(), static_cast<FT_Long>(bytes.size()), static_cast<FT_Long>(index), &handles->face) != 0) {
        // The destructor must then release the library alone, whatever the failed call left here.
        handles->face = nullptr;
        return std::nullopt;
    }
    FT_Face face = handles->face;
    if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0)
        return std::nullopt;
    FontReader reader(std::move(handles));
    reader.m_units_per_em = face->units_per_EM;
    // These stand for a face that has neither of the tables looked up below.
    reader.m_ascender = face->ascender;
    reader.m_descender = face->descender;
    auto const* hhea = static_cast<TT_HoriHeader const*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    auto const* os2 = static_cast<TT_OS2 const*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // Bit 7 of fsSelection is the font's request to use its typographic metrics; version 0xFFFF is
    // FreeType's mark for an absent OS/2 table.
    if (os2 && os2->version != 0xFFFF && (os2->fsSelection & (1u << 7)) != 0) {
        reader.m_ascender = os2->sTypoAscender;
        reader.m_descender = os2->sTypoDescender;
    } else if (hhea) {
        reader.m_ascender = hhea->Ascender;
        reader.m_descender = hhea->Descender;
    }
    // Descenders are normally negative: 800 and -200 give a height of 1000. Coverage divides by
    // this height, so zero or less cannot be accepted.
    if (reader.m_ascender - reader.m_descender <= 0)
        return std::nullopt;
    return reader;
}

std::optional<std::vector<std::uint8_t>> FontReader::table(char const (&tag)[5]) const
{
    FT_ULong const t = FT_MAKE_TAG(tag[0], tag[1], tag[2], tag[3]);
    FT_ULong length = 0;
    // With no buffer and a length of 0, FreeType only reports the table's size.
    if (FT_Load_Sfnt_Table(m_handles->face, t, 0, nullptr, &length) != 0)
        return std::nullopt;
    std::vector<std::uint8_t> bytes(length);
    // A table that is present but empty returns an empty vector, not none. A second call with
    // length 0 would merely ask for the size again.
    if (length != 0 && FT_Load_Sfnt_Table(m_handles->face, t, 0, bytes.data(), &length) != 0)
        return std::nullopt;
    return bytes;
}

namespace {

// Expects at most U+10FFFF, the highest value a surrogate pair can give. U+00E9 takes the two-byte
// branch: 0xC0 | 3 and 0x80 | 0x29 give C3 A9.
void append_utf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// A name record's text, when its encoding is one we read: UTF-16BE for the
// Unicode and Windows Unicode platforms, single bytes for Mac Roman (only its
// ASCII half is needed to compare family names).
std::optional<std::string> decode_name(FT_SfntName const& name)
{
    std::string out;
    bool const utf16 = name.platform_id == TT_PLATFORM_APPLE_UNICODE
        || (name.platform_id == TT_PLATFORM_MICROSOFT && (name.encoding_id == TT_MS_ID_UNICODE_CS || name.encoding_id == TT_MS_ID_UCS_4 || name.encoding_id == TT_MS_ID_SYMBOL_CS));
    if (utf16) {
        // Testing i + 1 drops an odd last byte and also copes with a length of 0, where
        // subtracting from the unsigned length would wrap.
        for (FT_UInt i = 0; i + 1 < name.string_len; i += 2) {
            char32_t c = static_cast<char32_t>(name.string[i] << 8 | name.string[i + 1]);
            if (c >= 0xD800 && c < 0xDC00 && i + 3 < name.string_len) {
                char32_t const low = static_cast<char32_t>(name.string[i + 2] << 8 | name.string[i + 3]);
                if (low >= 0xDC00 && low < 0xE000) {
                    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                    c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                    // Steps over the low half; the loop's own increment steps over the high one.
                    i += 2;
                }
            }
            append_utf8(out, c);
        }
        return out;
    }
    if (name.platform_id == TT_PLATFORM_MACINTOSH && name.encoding_id == TT_MAC_ID_ROMAN) {
        // Bytes from 0x80 up become U+FFFD, so a name containing them still decodes but does not
        // match its real spelling.
        for (FT_UInt i = 0; i < name.string_len; ++i)
            append_utf8(out, name.string[i] < 0x80 ? name.string[i] : 0xFFFD);
        return out;
    }
    return std::nullopt;
}

} // namespace

std::vector<std::string> FontReader::names(std::uint16_t name_id) const
{
    std::vector<std::string> out;
    FT_UInt const count = FT_Get_Sfnt_Name_Count(m_handles->face);
    for (FT_UInt i = 0; i < count; ++i) {
        FT_SfntName name;
        // A record that cannot be read is passed over without ending the search. Names repeated
        // for several platforms or languages are all kept.
        if (FT_Get_Sfnt_Name(m_handles->face, i, &name) != 0 || name.name_id != name_id)
            continue;
        if (auto text = decode_name(name))
            out.push_back(std::move(*text));
    }
    return out;
}

// The lookup goes through the face's active character map; FreeType selects a Unicode one on
// opening when the font has it.
std::uint32_t FontReader::glyph_id(char32_t c) const { return FT_Get_Char_Index(m_handles->face, c); }

std::int32_t FontReader::advance(std::uint32_t glyph) const
{
    FT_Fixed advance = 0;
    // Without scaling the result is in plain font units, not 16.16 fixed point, so no shift is
    // needed. A failure gives 0, the same as a glyph of no width.
    if (FT_Get_Advance(m_handles->face, glyph, FT_LOAD_NO_SCALE, &advance) != 0)
        return 0;
    return static_cast<std::int32_t>(advance);
}

namespace {

// An outline's pen steps, with coordinates times `unit`: 1 for font units,
// 1/64 for the 26.6 pixels of a scaled outline.
struct PenSteps {
    std::vector<PenStep> steps;
    float unit = 1.0f;
    // True once a contour has begun, until the end of the outline; it tells whether a Close is
    // owed.
    bool open = false;

    float at(FT_Pos v) const { return static_cast<float>(v) * unit; }
};

// FreeType does not report the end of a contour, so the next move closes the one before it.
// Returning 0 lets the decomposition go on; any other value would abort it.
int pen_move(FT_Vector const* to, void* user)
{
    auto& d = *static_cast<PenSteps*>(user);
    if (d.open)
        d.steps.push_back({ PenStep::Kind::Close, {} });
    d.steps.push_back({ PenStep::Kind::Move, { d.at(to->x), d.at(to->y) } });
    d.open = true;
    return 0;
}

int pen_line(FT_Vector const* to, void* user)
{
    auto& d = *static_cast<PenSteps*>(user);
    d.steps.push_back({ PenStep::Kind::Line, { d.at(to->x), d.at(to->y) } });
    return 0;
}

int pen_quad(FT_Vector const* control, FT_Vector const* to, void* user)
{
    auto& d = *static_cast<PenSteps*>(user);
    d.steps.push_back({ PenStep::Kind::Quad, { d.at(control->x), d.at(control->y), d.at(to->x), d.at(to->y) } });
    return 0;
}

int pen_cubic(FT_Vector const* c1, FT_Vector const* c2, FT_Vector const* to, void* user)
{
    auto& d = *static_cast<PenSteps*>(user);
    d.steps.push_back({ PenStep::Kind::Cubic, { d.at(c1->x), d.at(c1->y), d.at(c2->x), d.at(c2->y), d.at(to->x), d.at(to->y) } });
    return 0;
}

// The glyph loaded with the flags, as pen steps; none when it cannot be
// loaded or is no outline.
std::optional<std::vector<PenStep>> load_steps(FT_Face face, std::uint32_t glyph, FT_Int32 flags, float unit)
{
    if (FT_Load_Glyph(face, glyph, flags) != 0)
        return std::nullopt;
    if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return std::nullopt;
    // Zeroing also clears the shift and delta fields, so the callbacks receive the coordinates
    // unaltered.
    FT_Outline_Funcs funcs {};
    funcs.move_to = pen_move;
    funcs.line_to = pen_line;
    funcs.conic_to = pen_quad;
    funcs.cubic_to = pen_cubic;
    PenSteps d;
    d.unit = unit;
    if (FT_Outline_Decompose(&face->glyph->outline, &funcs, &d) != 0)
        return std::nullopt;
    // No move follows the last contour, so its Close is added here. A blank glyph such as a space
    // opens none and yields an empty list, not a failure.
    if (d.open)
        d.steps.push_back({ PenStep::Kind::Close, {} });
    return std::move(d.steps);
}

} // namespace

std::vector<Curve> FontReader::outline(std::uint32_t glyph) const
{
    auto steps = load_steps(m_handles->face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP, 1.0f);
    if (!steps)
        return {};
    // Curves run from the pen's last point; a move only places the pen.
    std::vector<Curve> curves;
    float x = 0;
    float y = 0;
    for (auto const& step : *steps) {
        auto const& p = step.points;
        switch (step.kind) {
        case PenStep::Kind::Move:
            x = p[0];
            y = p[1];
            break;
        case PenStep::Kind::Line:
            curves.push_back({ Curve::Kind::Line, { x, y, p[0], p[1] } });
            x = p[0];
            y = p[1];
            break;
        case PenStep::Kind::Quad:
            curves.push_back({ Curve::Kind::Quad, { x, y, p[0], p[1], p[2], p[3] } });
            x = p[2];
            y = p[3];
            break;
        case PenStep::Kind::Cubic:
            curves.push_back({ Curve::Kind::Cubic, { x, y, p[0], p[1], p[2], p[3], p[4], p[5] } });
            x = p[4];
            y = p[5];
            break;
        // FreeType has already drawn back to the contour's start point, so no closing curve is
        // added.
        case PenStep::Kind::Close:
            break;
        }
    }
    return curves;
}

// A width of 0 means the same as the height. Zero pixels are refused here because FreeType would
// quietly take them as 1. The unscaled loads in outline, advance and coverage ignore this size.
bool FontReader::set_hinting(std::uint16_t pixels)
{
    return pixels != 0 && FT_Set_Pixel_Sizes(m_handles->face, 0, pixels) == 0;
}

std::optional<std::vector<PenStep>> FontReader::hinted_outline(std::uint32_t glyph) const
{
    FT_Face face = m_handles->face;
    if (face->size == nullptr || face->size->metrics.x_ppem == 0)
        return std::nullopt;
    // The autohinter is kept out, so a font without instructions is not reshaped by it. The scaled
    // points are in 26.6 format: 640 becomes 10 pixels.
    return load_steps(face, glyph, FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP | FT_LOAD_NO_AUTOHINT, 1.0f / 64.0f);
}

std::optional<Coverage> FontReader::coverage(std::uint32_t glyph, float scale_x, float scale_y, float pen_x, float pen_y) const
{
    FT_Face face = m_handles->face;
    // The points are changed in place below, so each call starts from a fresh load.
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
        return std::nullopt;
    if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE || face->glyph->outline.n_points == 0)
        return std::nullopt;
    FT_Outline& outline = face->glyph->outline;
    float const em = static_cast<float>(m_ascender - m_descender);
    float const fx = scale_x / em;
    float const fy = scale_y / em;
    // Font units to 26.6 pixels, the pen's position added, y still up.
    for (short i = 0; i < outline.n_points; ++i) {
        FT_Vector& p = outline.points[i];
        float const x = (static_cast<float>(p.x) * fx + pen_x) * 64.0f;
        // The pen's y counts downwards and the outline's upwards, hence the subtraction. With a
        // height of 1000, a scale of 24 and the pen at y 30, a point 500 units up gives (12 - 30)
        // * 64 = -1152, which is pixel row 18.
        float const y = (static_cast<float>(p.y) * fy - pen_y) * 64.0f;
        p.x = quelvara_base::saturate_cast<FT_Pos>(std::round(x));
        p.y = quelvara_base::saturate_cast<FT_Pos>(std::round(y));
    }
    FT_BBox box;
    // The control box encloses the control points, so it holds the whole curve but may leave empty
    // pixels at its edges.
    FT_Outline_Get_CBox(&outline, &box);
    // Integer division truncates towards zero, so negative values need their own branch: -70 has
    // floor -2 and ceiling -1, where plain division gives -1 for both.
    auto floor_px = [](FT_Pos v) { return static_cast<std::int64_t>(v >= 0 ? v / 64 : -((-v + 63) / 64)); };
    auto ceil_px = [](FT_Pos v) { return static_cast<std::int64_t>(v >= 0 ? (v + 63) / 64 : -((-v) / 64)); };
    std::int64_t const x0 = floor_px(box.xMin);
    std::int64_t const x1 = ceil_px(box.xMax);
    std::int64_t const y0 = floor_px(box.yMin);
    std::int64_t const y1 = ceil_px(box.yMax);
    std::int64_t const w = x1 - x0;
    std::int64_t const h = y1 - y0;
    // A glyph larger than any window is not drawn.
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384)
        return std::nullopt;
    Coverage out;
    out.left = static_cast<std::int32_t>(x0);
    out.top = static_cast<std::int32_t>(-y1);
    out.width = static_cast<std::int32_t>(w);
    out.height = static_cast<std::int32_t>(h);
    // The rasteriser draws onto the buffer without clearing it, so uncovered pixels keep this 0.
    out.values.assign(static_cast<std::size_t>(w * h), 0);
    // Moving by whole pixels brings the box to the bitmap's origin and leaves the fractions that
    // shape the anti-aliasing unchanged.
    FT_Outline_Translate(&outline, -x0 * 64, -y0 * 64);
    FT_Bitmap bitmap;
    FT_Bitmap_Init(&bitmap);
    bitmap.rows = static_cast<unsigned>(h);
    bitmap.width = static_cast<unsigned>(w);
    // A positive pitch puts the top row first, matching the y-down result, and its equality with
    // the width leaves no padding between rows.
    bitmap.pitch = static_cast<int>(w);
    // The buffer belongs to the result; FreeType only borrows it, so the bitmap needs no release.
    bitmap.buffer = out.values.data();
    bitmap.num_grays = 256;
    bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
    if (FT_Outline_Get_Bitmap(m_handles->library, &outline, &bitmap) != 0)
        return std::nullopt;
    return out;
}

} // namespace quelvara_engine::hd
