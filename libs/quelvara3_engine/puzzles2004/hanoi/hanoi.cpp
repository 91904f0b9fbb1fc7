// The towers of Hanoi puzzle: init, the frame, the click test and drawing.
#include "quelvara3_engine/puzzles2004/hanoi/hanoi.h"

#include "quelvara3_engine/puzzles2004/aff.h"

namespace quelvara3_engine::puzzles2004::hanoi {

namespace {
// Plays the puzzle as one click test per frame followed by a full redraw. init stacks the disks on
// the left peg; frame passes pointer and click to play, which changes the pegs and hands back a
// sound and variable names for frame to apply to the host. A lifted disk stays in its source peg
// until a valid drop, so the pegs hold all the disks at any time. Once the won or quit variable is
// set, frame neither plays nor draws.
constexpr std::string_view kPlacard = "placard.wav";
constexpr std::string_view kRefused = "sound500.wav";
constexpr std::string_view kWon = "HANOI_GAGNE";
constexpr std::string_view kQuit = "HANOI_QUIT";
} // namespace

std::unique_ptr<Hanoi> Hanoi::init(Host& host)
{
    auto h = std::make_unique<Hanoi>();
    for (auto const object : kDiskObjects)
        h->m_n += host.in_bag(object) ? 1 : 0;
    // Filled from the highest number down, so with three disks the peg reads 2, 1, 0: the smallest
    // at the front, which is the top.
    for (std::uint32_t d = h->m_n; d-- > 0;)
        h->m_pegs[0].push_back(static_cast<std::int32_t>(d));
    h->m_disk_bank = host.bank("hanoi.spr");
    h->m_button_bank = host.bank("hanoi_bout.spr");
    auto const [w, ht] = host.display_size();
    host.set_pointer(w / 2, ht / 2);
    host.set_var(kWon, 0);
    host.set_var(kQuit, 0);
    host.sfx_load(kPlacard);
    host.sfx_load(kRefused);
    return h;
}

void Hanoi::free(Host& host)
{
    m_disk_bank.reset();
    m_button_bank.reset();
    host.sfx_remove(kPlacard);
    host.sfx_remove(kRefused);
}

Outcome Hanoi::play(std::int32_t x, std::int32_t y, bool click)
{
    Outcome out;
    std::optional<std::size_t> over;
    // A negative coordinate becomes a huge unsigned value and so fails the upper bounds below.
    auto const ux = static_cast<std::uint32_t>(x);
    auto const uy = static_cast<std::uint32_t>(y);
    if (uy >= std::uint32_t(kPegTop) && uy <= std::uint32_t(kPegBottom)) {
        for (std::size_t p = 0; p < 3; ++p)
            if (ux >= std::uint32_t(kPegColumns[p][0]) && ux <= std::uint32_t(kPegColumns[p][1]))
                over = p;
    }
    m_hovering = over.has_value();
    m_hover = over.value_or(2);
    if (click && over) {
        auto& target = m_pegs[*over];
        if (m_holding) {
            auto& source = m_pegs[m_source];
            if (source.empty()) {
                m_holding = false;
                out.sound = kRefused;
            } else if (*over == m_source) {
                m_holding = false;
                out.sound = kPlacard;
            } else if (target.empty() || target.front() < source.front()) {
                // Disk 2 may go onto disk 1, because 1 < 2 means the disk below is larger. The
                // insert comes before the erase since it still reads the disk from the source peg.
                target.insert(target.begin(), source.front());
                source.erase(source.begin());
                m_holding = false;
                out.sound = kPlacard;
            } else {
                m_holding = false;
                out.sound = kRefused;
            }
        } else {
            // Only notes which disk is lifted; an empty peg leaves nothing held.
            m_holding = !target.empty();
            m_held = target.empty() ? 0 : target.front();
            m_source = *over;
            out.sound = kRefused;
        }
    } else if (click) {
        if (opaque(m_button_bank, 0, kQuitX, kQuitY, x, y))
            out.vars.push_back(kQuit);
        else
            m_holding = false;
    }
    // Tested on each call, click or not. A held disk still counts on its source peg, so the win
    // waits for the drop.
    if (m_pegs[0].empty() && m_pegs[1].empty() && m_n > 1)
        out.vars.push_back(kWon);
    return out;
}

void Hanoi::frame(Host& host)
{
    if (!host.script_prologue())
        return;
    if (host.var(kWon) != 0 || host.var(kQuit) != 0)
        return;
    auto const [x, y] = host.pointer();
    bool const click = host.click();
    if (click)
        host.set_click(false);
    auto const out = play(x, y, click);
    if (out.sound)
        host.sfx_play(*out.sound);
    for (auto const name : out.vars)
        host.set_var(name, 1);

    aff(host, "hanoi", m_disk_bank, 0, 0, 0, 1.0f);
    aff(host, "hanoi_bout", m_button_bank, 0, kQuitX, kQuitY, 1.0f);
    for (std::size_t p = 0; p < 3; ++p) {
        aff(host, "hanoi", m_disk_bank, 1, kPegX[p], kBaseY, 1.0f);
        if (!m_disk_bank)
            continue;
        auto const& peg = m_pegs[p];
        // Top row of the stack: three disks start at 500 - 60 = 440 and the lowest is drawn at
        // 480.
        std::int32_t row = kBaseY - kDiskHeight * static_cast<std::int32_t>(peg.size());
        for (std::size_t k = 0; k < peg.size(); ++k, row += kDiskHeight) {
            // The row still advances, so the disks under the lifted one keep their places.
            if (m_holding && p == m_source && k == 0)
                continue;
            aff(host, "hanoi", m_disk_bank, static_cast<std::uint32_t>(2 + peg[k]), kPegX[p], row, 1.0f);
        }
    }
    if (m_holding)
        aff(host, "hanoi", m_disk_bank, static_cast<std::uint32_t>(2 + m_held), x, y, 1.0f);
    else
        host.draw_pointer();
    host.flip();
}

} // namespace quelvara3_engine::puzzles2004::hanoi
