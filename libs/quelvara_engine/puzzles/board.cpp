// The footprint, counts, refusal cursor and host shared by the boards.
#include "quelvara_engine/puzzles/board.h"

namespace quelvara_engine::puzzle {

// The host is held by reference and must outlive this object.
BoardIo::BoardIo(PuzzleHost& host, std::vector<std::string> sound_names)
    : m_host(host), m_sound_names(std::move(sound_names))
{
}

void BoardIo::play_sound(std::int32_t n)
{
    if (n >= 0 && std::size_t(n) < m_sound_names.size())
        m_host.play_sound(m_sound_names[std::size_t(n)], 0);
}

void BoardIo::draw_sprite(char bank, std::int32_t x, std::int32_t y, std::int32_t n)
{
    m_host.draw_from(bank, n, x, y);
}

void BoardIo::draw_background()
{
    m_host.draw_background();
}

void BoardIo::load_picture(std::int32_t n)
{
    // Pictures 1 to 4 are kept in slots 0 to 3.
    if (n >= 1 && n <= 4 && std::size_t(n - 1) < m_host.pictures.size() && !m_host.pictures[std::size_t(n - 1)].empty())
        m_host.current_picture = std::size_t(n - 1);
}

// `Fit::Refused` changes nothing. The class is read from the low five bits, but `mark` replaces
// the whole byte. Each position must lie within the map, as it is used here without a size check.
void mark_footprint(ByteVec& map, std::vector<std::size_t> const& footprint, Fit fit, std::uint8_t mark)
{
    if (fit == Fit::OnBoard) {
        for (std::size_t at : footprint)
            if (std::uint8_t v = map[at] & 31u; v >= 1 && v <= 4)
                map[at] = mark;
    } else if (fit == Fit::OnGround) {
        for (std::size_t at : footprint)
            if ((map[at] & 31u) == 0)
                map[at] = mark;
    }
}

// A number without a coverage gives an empty footprint. Pixels off the 640 by 480 screen are
// dropped, so a piece partly outside is judged by its visible part alone.
std::vector<std::size_t> cells(std::vector<Coverage> const& coverages, std::int32_t n, std::int32_t x, std::int32_t y)
{
    std::vector<std::size_t> out;
    if (n < 0 || std::size_t(n) >= coverages.size())
        return out;
    auto const& c = coverages[std::size_t(n)];
    bool corner = false;
    for (std::size_t k = 0; k < c.xs.size() && k < c.ys.size(); ++k) {
        std::int32_t const px = x + c.xs[k], py = y + c.ys[k];
        if (px < 0 || px > 639 || py < 0 || py > 479)
            continue;
        std::size_t const at = std::size_t(py) * 640 + std::size_t(px);
        // 307198 is (638, 479), from 479 * 640 + 638. A footprint that covers it loses 307199, the
        // last pixel; this waits until after the loop, so the order of the coverage does not
        // matter.
        corner = corner || at == 307198;
        out.push_back(at);
    }
    if (corner)
        std::erase(out, std::size_t(307199));
    return out;
}

std::array<std::uint16_t, 32> class_counts(ByteVec const& map, std::vector<std::size_t> const& footprint)
{
    std::array<std::uint16_t, 32> counts {};
    for (std::size_t at : footprint)
        if (at < map.size())
            ++counts[map[at] & 31u];
    return counts;
}

std::int16_t most_frequent(std::array<std::uint16_t, 32> const& counts)
{
    std::size_t best = 0;
    for (std::size_t v = 1; v < counts.size(); ++v)
        if (counts[v] > counts[best])
            best = v;
    return static_cast<std::int16_t>(best);
}

// Returns the whole byte, unlike `class_counts`, which masks it. Off the side the position wraps:
// on a 307,200-byte map (650, 0) reads (10, 1), and (-1, 0) reads 307,199.
std::uint8_t class_at(ByteVec const& map, std::int32_t x, std::int32_t y)
{
    if (map.empty())
        return 0;
    std::int64_t const n = static_cast<std::int64_t>(map.size());
    std::int64_t at = (std::int64_t(x) + 640 * std::int64_t(y)) % n;
    if (at < 0)
        at += n;
    return map[std::size_t(at)];
}

bool start_refusal(Refusal& refusal)
{
    if (refusal.frame == 2)
        return false;
    refusal = { 2, 2, 1 };
    return true;
}

// Returns the frame from before the step. Rising from 2, the calls give 2, 3, 4, 3, 2, 1, 0, then
// nothing for the stored -1. Each fall below 0 raises the phase; at 5 it goes back to 0 with the
// frame at -1, so `start_refusal` can start again.
std::optional<std::int16_t> refusal_frame(Refusal& refusal)
{
    auto const f = static_cast<std::int16_t>(refusal.frame);
    auto const frame = static_cast<std::int16_t>(f + static_cast<std::int16_t>(refusal.step));
    refusal.frame = static_cast<std::uint16_t>(frame);
    if (frame == 4) {
        refusal.step = static_cast<std::uint16_t>(-1);
    } else if (frame < 0) {
        refusal.phase = static_cast<std::uint16_t>(refusal.phase + 1);
        refusal.step = 1;
    }
    if (refusal.phase == 5)
        refusal.phase = 0;
    if (f >= 0)
        return f;
    return std::nullopt;
}

} // namespace quelvara_engine::puzzle
