// The spider web's files: the layout "pz_araig/toile.vue" that places the
// web's views, and the models each stage loads.
#include "quelvara2_engine/engine/puzzles/web/web.h"

#include "quelvara2_engine/camera/precision.h"

#include "quelvara_formats/c_number.h"

#include <algorithm>
#include <string_view>

#include <fmt/format.h>

namespace quelvara2_engine::engine::web {

namespace {

// Turns the layout's bytes into view positions and fills the model table for the current stage.
// read_vue gets the bytes from the host, parse_vue walks them with find and atof_skip, and the
// result replaces points, which position() indexes by view number minus 201. load_files works
// apart from this: it reads stage, so that must be set first, and its loaded flag tells entry
// whether models still need loading.
constexpr std::string_view kVueFile = "pz_araig/toile.vue";
constexpr std::string_view kRecord = "frame";
// The rotation every record carries before its position.
constexpr std::string_view kIdentity = "1 0 0 0 1 0 0 0 1";

bool is_space(std::uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(std::uint8_t c) { return c >= '0' && c <= '9'; }
// Letters count, so atof_skip passes a whole word such as 1e5 in one go, although its value stops
// at the 1.
bool is_token(std::uint8_t c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '.'; }

std::optional<std::size_t> find(std::span<const std::uint8_t> bytes, std::string_view what, std::size_t from)
{
    // Offsets past the end give none, so parse_vue can add lengths to a match without checking
    // them first.
    if (from >= bytes.size())
        return std::nullopt;
    auto it = std::search(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end(), what.begin(), what.end(),
        [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); });
    if (it == bytes.end())
        return std::nullopt;
    return static_cast<std::size_t>(it - bytes.begin());
}

std::vector<Slot> stage_slots(std::int32_t stage, bool has_grasshopper)
{
    switch (stage) {
    case 1:
        return { Slot::SmallWalk, Slot::SmallStand, Slot::Caterpillar };
    case 2:
        return { Slot::SmallWalk, Slot::SmallStand, Slot::Grasshopper };
    case 3:
        return { Slot::BigWalk, Slot::BigStand, Slot::BigThreat, Slot::BigStunned, Slot::Skull, Slot::Feather, Slot::Sword };
    // Stage 4, the one other stage load_files lets through: the grasshopper is left out once the
    // player carries it.
    default:
        if (has_grasshopper)
            return { Slot::SmallWalk, Slot::SmallStand };
        return { Slot::SmallWalk, Slot::SmallStand, Slot::Grasshopper };
    }
}

} // namespace

// ---- The layout

std::pair<double, std::size_t> atof_skip(std::uint8_t fpu, std::span<const std::uint8_t> bytes, std::size_t pos)
{
    std::size_t const n = bytes.size();
    std::size_t i = std::min(pos, n);
    while (i < n && is_space(bytes[i]))
        ++i;
    // The token: a sign, digits, and a '.' with the digits after it; no exponent.
    std::size_t const start = i;
    if (i < n && (bytes[i] == '+' || bytes[i] == '-'))
        ++i;
    while (i < n && is_digit(bytes[i]))
        ++i;
    if (i < n && bytes[i] == '.') {
        ++i;
        while (i < n && is_digit(bytes[i]))
            ++i;
    }
    std::string_view const token(reinterpret_cast<char const*>(bytes.data()) + start, i - start);
    double const value = camera::Fpu(fpu).narrow(quelvara_formats::c_number::strtod(token));

    // The skip starts again at pos, not at the end of the number. For "12.5 7" at 0 the result is
    // 12.5 and 5, the offset of the 7. With a space at pos it would stop at the number just read,
    // hence parse_vue's step over one separator.
    std::size_t next = std::min(pos, n);
    while (next < n && is_token(bytes[next]))
        ++next;
    while (next < n && !is_token(bytes[next]))
        ++next;
    return { value, next };
}

VueLayout parse_vue(std::uint8_t fpu, std::span<const std::uint8_t> bytes)
{
    VueLayout out;
    if (bytes.size() <= 4)
        return out;
    auto record = find(bytes, kRecord, 0);
    while (record && out.points.size() < kWebViews) {
        auto [number, k] = atof_skip(fpu, bytes, *record + kRecord.size() + 1);
        // The number written is only checked; the k-th record places view 201 + k.
        if (!(number >= 201.0 && number <= 265.0))
            out.messages.push_back(fmt::format("fill_coord_warps() err num_warp({:.6f})", number));
        auto matrix = find(bytes, kIdentity, k);
        // Without the rotation the position cannot be located, so parsing ends here and the points
        // already read are kept.
        if (!matrix) {
            out.messages.push_back(fmt::format("fill_coord_warps() err '[' Point {} ", out.points.size()));
            break;
        }
        auto [x, p1] = atof_skip(fpu, bytes, *matrix + kIdentity.size() + 1);
        auto [y, p2] = atof_skip(fpu, bytes, p1);
        auto [z, p3] = atof_skip(fpu, bytes, p2);
        out.points.push_back(Vec3 { static_cast<float>(x), static_cast<float>(y), static_cast<float>(z) });
        record = find(bytes, kRecord, p3);
    }
    return out;
}

void Web::read_vue(WebHost& host)
{
    std::uint8_t const fpu = host.fpu();
    auto bytes = host.read_3d(kVueFile);
    if (!bytes) {
        host.fatal("Fichier introuvable:pz_araig\\toile.vue");
        return;
    }
    auto layout = parse_vue(fpu, *bytes);
    // Messages do not hold back the points; a view past the end of a short list gets the zero
    // position.
    for (auto const& m : layout.messages)
        host.fatal(m);
    points = std::move(layout.points);
}

// ---- The models

void Web::load_files(WebHost& host)
{
    if (stage < 1 || stage > 4) {
        loaded = true;
        return;
    }
    for (Slot slot : stage_slots(stage, stage == 4 && host.in_bag("SAUTERELLE"))) {
        auto const index = static_cast<std::size_t>(slot);
        auto model = host.load_model(slot);
        // A missing model ends the loading with loaded still false, so the next walk onto the web
        // tries again. With the mode already 1 the web is switched off, which also drops the
        // models loaded so far.
        if (!model) {
            host.warn(fmt::format("Fichier 3d inexistant ( pz_araig\\{} )", kSlotFiles[index].file));
            if (host.mode() == 1)
                switch_off(host);
            return;
        }
        // Stage 3 alone loads this slot; position() uses the height for view 199.
        if (slot == Slot::BigStunned)
            web_height = model->frames;
        models[index] = std::move(*model);
    }
    loaded = true;
}

} // namespace quelvara2_engine::engine::web
