// The crossing game: lanes, jumps, rides, deaths, stage changes and drawing.
#include "quelvara3_engine/puzzles2004/frogger/frogger.h"

#include "quelvara2_data/tga.h"
#include "quelvara3_engine/puzzles2004/aff.h"
#include "quelvara_base/checked.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace quelvara3_engine::puzzles2004::frogger {

using quelvara_base::to_i32;

// The order is the bank index: init loads entry k into banks[k] and bank_name looks the name up by
// the same index, so a moved entry has to move with its constant (kFrog, kLimRight and the rest).
std::array<std::string_view, kBankCount> const kBankFiles {
    "F_Vr1.spr", "F_BAR_D.spr", "F_BAR_G.spr", "F_MUR_G.spr", "F_LIM_D.spr", "F_vi.spr", "F_S1.spr", "F_S2.spr", "F_S3.spr",
    "F_S4.spr", "F_JA.spr", "F_qu.spr", "F_FL.spr", "F_E1.spr", "F_E2.spr", "F_E3.spr", "F_E4.spr",
};

namespace {

constexpr std::string_view kWonVar = "FROG_GAGNE";
constexpr std::string_view kQuitVar = "FROG_QUIT";
constexpr std::string_view kDeath = "frog_mort.wav";
constexpr std::string_view kJump = "frog_saute.wav";
constexpr std::array<std::string_view, 4> kSymbolVars { "FROG_PREMIER_SYMB", "FROG_DEUXIEME_SYMB", "FROG_TROISIEME_SYMB",
    "FROG_QUATRIEME_SYMB" };

std::int32_t half_width(BankRef const& bank)
{
    if (!bank)
        return 0;
    auto const info = bank->info(0);
    return info ? info->width / 2 : 0;
}

std::uint32_t sprite_count(BankRef const& bank) { return bank ? bank->count() : 0; }

// trunc(sqrt(trunc(dx² + dy²))) in the precision of T.
template<class T>
std::int64_t span(T dx, T dy)
{
    // Both roundings go down: 10 and 10 give 200, whose root 14.14 becomes 14. Traffic is measured
    // in float and the symbols in double.
    T const square = dx * dx + dy * dy;
    auto const whole = quelvara_base::saturate_cast<std::int64_t>(square);
    return quelvara_base::saturate_cast<std::int64_t>(std::sqrt(static_cast<T>(whole)));
}

std::string_view bank_name(std::size_t index)
{
    auto const file = kBankFiles[index];
    return file;
}

} // namespace

// Four stages in one flat list, from the start lane (y 530) up to the exit above the screen (y
// -20); stage_lane relies on this layout. Negative speeds run to the left. Kinds below 10 kill on
// contact and the others carry the frog.
std::vector<Lane> lanes()
{
    struct StageSpeeds {
        float a, b;
        bool extra;
    };
    constexpr std::array<StageSpeeds, 4> kStages { { { 30, 60, false }, { 30, 60, false }, { 50, 60, true }, { 60, 70, true } } };
    std::vector<Lane> out;
    for (auto const& st : kStages) {
        auto const obj = [](float x, float speed, std::int32_t kind, float phase) { return Obj { x, 0.0f, speed, kind, phase, 0 }; };
        std::array<Lane, kLanesPerStage> block {};
        block[0] = { {}, 530, kSafe };
        block[1] = { { obj(600, -st.a, 1, 0), obj(110, -st.a, 1, 1) }, 470, kRoad };
        block[2] = { { obj(750, st.a, 0, 0), obj(100, st.a, 0, 1) }, 430, kRoad };
        block[3] = { { obj(150, -st.b, 20, 0), obj(450, -st.b, 20, 1) }, 350, kWater };
        block[4] = { { obj(0, st.b, 21, 0), obj(500, st.b, 21, 2) }, 310, kWater };
        block[5] = { { obj(400, -90, 1, 0), obj(700, -90, 1, 1) }, 230, kRoad };
        block[6] = { { obj(300, 90, 0, 0), obj(600, 90, 0, 1) }, 190, kRoad };
        if (st.extra) {
            block[5].objects.push_back(obj(50, -90, 1, 0));
            block[5].objects.push_back(obj(520, -90, 1, 1));
            block[6].objects.push_back(obj(450, 90, 0, 0));
            block[6].objects.push_back(obj(100, 90, 0, 1));
        }
        block[7] = { { obj(550, -120, 20, 0), obj(300, -120, 20, 1) }, 110, kWater };
        block[8] = { { obj(200, 120, 21, 0), obj(400, 120, 21, 2) }, 70, kWater };
        block[9] = { {}, 15, kSafe };
        block[10] = { {}, -20, kSafe };
        for (auto& l : block) {
            for (auto& o : l.objects)
                o.y = l.y;
            out.push_back(std::move(l));
        }
    }
    return out;
}

// ---- Start and end ----

std::shared_ptr<const Backdrop> Frogger::load_bg(Host& host, std::int32_t n) const
{
    auto const bytes = host.read(fmt::format("map/IF{}.tga", n));
    if (!bytes)
        return nullptr;
    auto const sized = [&](auto const& tga) {
        if (tga.width == 800 && tga.height == 600 && tga.pixels.size() == kSurfacePixels)
            return true;
        host.warn(fmt::format("map\\IF{}.tga: not loaded", n));
        return false;
    };
    // The picture is parsed at the depth of the surface, because blit_rows draws nothing when the
    // pixel types differ.
    if (host.surface().is32()) {
        auto tga = quelvara2_data::tga::Tga32::parse(*bytes);
        if (!tga || !sized(*tga))
            return nullptr;
        return std::make_shared<const Backdrop>(std::move(tga->pixels));
    }
    auto tga = quelvara2_data::tga::Tga::parse(*bytes);
    if (!tga || !sized(*tga))
        return nullptr;
    return std::make_shared<const Backdrop>(std::move(tga->pixels));
}

std::unique_ptr<Frogger> Frogger::init(Host& host)
{
    auto f = std::make_unique<Frogger>();
    // The lanes come first, since the frog's start height is lane 0's y, and the banks come before
    // the half widths taken from them.
    f->lane_list = lanes();
    for (std::size_t k = 0; k < f->symbols.size(); ++k)
        f->symbols[k].stage = static_cast<std::int32_t>(k + 1);
    f->y = f->from_y = to_i32(f->lane_list[0].y);
    for (std::size_t k = 0; k < kBankCount; ++k)
        f->banks[k] = host.bank(kBankFiles[k]);
    // Slot 0 is the stage on screen and slot 1 the one that scrolls in after it; step shifts them
    // at the end of a scroll.
    f->backgrounds[0] = f->load_bg(host, 1);
    f->backgrounds[1] = f->load_bg(host, 2);
    if (f->banks[kFrog] && f->banks[kFrog]->info(0))
        f->frog_half = half_width(f->banks[kFrog]);
    if (f->banks[kS1] && f->banks[kS1]->info(0))
        f->symbol_half = half_width(f->banks[kS1]);
    for (auto& l : f->lane_list) {
        for (auto& o : l.objects) {
            if (o.kind == 0 || o.kind == 2)
                o.half = half_width(f->banks[kLimRight]);
            else if (o.kind == 1 || o.kind == 3)
                o.half = half_width(f->banks[kWallLeft]);
            else
                o.half = half_width(f->banks[kBoatRight]);
        }
    }
    auto const [w, h] = host.display_size();
    host.set_pointer(w / 2, h / 2);
    host.sfx_load(kDeath);
    host.sfx_load(kJump);
    host.set_var("FROG_DEBUT", 1);
    host.set_var(kWonVar, 0);
    host.set_var(kQuitVar, 0);
    return f;
}

void Frogger::quit_reset()
{
    stage = 1;
    lane = 0;
    jumping = leaving = scrolling = false;
}

void Frogger::free(Host& host)
{
    for (auto& b : banks)
        b.reset();
    for (auto& b : backgrounds)
        b.reset();
    quit_reset();
    host.sfx_remove(kDeath);
    host.sfx_remove(kJump);
}

// ---- Lanes ----

Lane const* Frogger::stage_lane(std::int32_t index) const
{
    if (index < 0 || index >= static_cast<std::int32_t>(kLanesPerStage))
        return nullptr;
    // The stage is clamped to 1..4 and gives the block, so lane 5 of stage 3 is entry 2 *
    // kLanesPerStage + 5. A lane number outside the stage gives null, which lane_y turns into 0.
    auto const block = static_cast<std::size_t>(std::clamp(stage - 1, 0, 3));
    auto const at = block * kLanesPerStage + static_cast<std::size_t>(index);
    return at < lane_list.size() ? &lane_list[at] : nullptr;
}

Lane* Frogger::stage_lane(std::int32_t index)
{
    return const_cast<Lane*>(std::as_const(*this).stage_lane(index));
}

float Frogger::lane_y(std::int32_t index) const
{
    auto const* l = stage_lane(index);
    return l ? l->y : 0.0f;
}

// ---- Moves ----

void Frogger::die(Host& host)
{
    // Takes a life and puts the frog back on the start lane; the remaining time is not touched.
    // Callers test the quit variable afterwards, since losing the last life sets it and the frame
    // has to end there.
    host.sfx_play(kDeath);
    lives -= 1;
    jumping = false;
    x = 400;
    y = to_i32(lane_y(0));
    from_x = x;
    from_y = y;
    jump_progress = 0.0f;
    lane = 0;
    if (lives < 1) {
        stage = 1;
        leaving = scrolling = false;
        host.set_var(kQuitVar, 1);
    }
}

void Frogger::up(Host& host)
{
    // Both heights are read before lane changes: leaving sets lane to 0, but the jump still has to
    // end at the lane above.
    float const here = lane_y(lane);
    float const next = lane_y(lane + 1);
    // A y of 20 or less means lane 9 (y 15), where this jump would leave the stage. Stages 1 to 3
    // ask for their own symbol. Stage 4 needs its variable to read 3; picking up the fourth symbol
    // sets it to 1, which is not enough.
    if (y <= 20) {
        bool may_leave = false;
        if (stage == 4)
            may_leave = host.var("FROG_QUATRIEME_SYMB") == 3;
        else if (stage >= 1 && stage <= 3)
            may_leave = symbols[static_cast<std::size_t>(stage - 1)].taken != 0;
        if (!may_leave)
            return;
        leaving = true;
        // Lane 0 has no objects, so nothing hits the frog on its way out, and it is the lane where
        // the next stage begins.
        lane = 0;
    } else {
        lane += 1;
    }
    direction = 0;
    jumping = true;
    to_x = x;
    // Moves by the distance between the lanes: from lane 0 to lane 1, 530 + 470 - 530 = 470.
    to_y = to_i32(static_cast<float>(y) + next - here);
    from_x = x;
    from_y = y;
    host.sfx_play(kJump);
}

void Frogger::down(Host& host)
{
    // Stops the frog on the start lane at 530, before lane could become negative; the lane above
    // is at 470.
    if (y >= 510)
        return;
    float const here = lane_y(lane);
    lane -= 1;
    to_x = x;
    to_y = to_i32(static_cast<float>(y) - here + lane_y(lane));
    direction = 1;
    jumping = true;
    from_x = x;
    from_y = y;
    host.sfx_play(kJump);
}

void Frogger::sideways(Host& host, std::int32_t dx, std::int32_t dir)
{
    direction = dir;
    jumping = true;
    from_x = x;
    from_y = y;
    to_x = x + dx;
    to_y = y;
    host.sfx_play(kJump);
}

// 0 lets frame draw, 1 ends the frame without drawing, 2 reports the quit button so that frame
// also clears the click. The order inside matters: traffic moves before the ride, the ride before
// the contact test, and the boats are tried before the water.
int Frogger::step(Host& host)
{
    if (host.var(kWonVar) != 0 || host.var(kQuitVar) != 0)
        return 1;
    float const dt = host.frame_time();
    // The first call charges no time. Later, time_lost takes the seconds spent loading a
    // background off the frame: with dt 0.35 and 0.30 lost, 0.05 is charged.
    if (!started)
        started = true;
    else
        time_left -= dt - time_lost;
    if (time_left <= 1e-5f) {
        time_left = 0.0f;
        quit_reset();
        host.set_var(kQuitVar, 1);
        return 1;
    }
    auto const [w, h] = host.display_size();
    auto const [px, py] = host.pointer();
    if (host.click() && opaque(banks[kQuit], 0, 720, 575, px, py)) {
        quit_reset();
        host.set_var(kQuitVar, 1);
        return 2;
    }
    // A scroll takes two seconds. Until it ends, input, traffic and contacts are skipped, while
    // the 0 still gets the frame drawn.
    if (scrolling) {
        scroll_progress += dt * 0.5f;
        if (scroll_progress >= 1.0f) {
            scroll_progress = 0.0f;
            scrolling = false;
            direction = 0;
            jumping = true;
            y = from_y = h;
            to_y = to_i32(lane_y(0));
            double const t0 = host.clock();
            // stage was already raised when the frog landed, so stage + 1 is the picture for the
            // next scroll; stage 4 has none. The load is timed so that the next step can take it
            // off the game clock and the jump.
            backgrounds[0] = backgrounds[1];
            backgrounds[1] = stage < 4 ? load_bg(host, stage + 1) : nullptr;
            time_lost = static_cast<float>(host.clock() - t0);
        }
        return 0;
    }
    if (!jumping) {
        enum class Move { None, Up, Down, Left, Right } move = Move::None;
        if (host.click()) {
            auto const& arrows = banks[kArrows];
            if (opaque(arrows, 0, 770, 575, px, py))
                move = Move::Down;
            else if (opaque(arrows, 3, 769, 575, px, py))
                move = Move::Up;
            else if (opaque(arrows, 2, 765, 575, px, py))
                move = Move::Left;
            else if (opaque(arrows, 1, 775, 575, px, py))
                move = Move::Right;
            host.set_click(false);
        }
        auto const act = [&](Move m) {
            switch (m) {
            case Move::Up:
                up(host);
                break;
            case Move::Down:
                down(host);
                break;
            case Move::Left:
                // The limit leaves room for the whole jump: from 41 it ends at 1, from 40 it is
                // refused.
                if (x > 40)
                    sideways(host, -40, 2);
                break;
            case Move::Right:
                if (x < w - 40)
                    sideways(host, 40, 3);
                break;
            case Move::None:
                break;
            }
        };
        act(move);
        if (!jumping) {
            switch (host.key_code()) {
            case 109:
                act(Move::Up);
                break;
            case 111:
                act(Move::Left);
                break;
            case 112:
                act(Move::Right);
                break;
            case 114:
                act(Move::Down);
                break;
            default:
                break;
            }
        }
        // A jump leaves the boat; otherwise the ride below would go on pulling the frog along.
        if (jumping)
            riding = false;
    }
    if (jumping) {
        // A jump takes a quarter of a second. time_lost has now been taken off both the game clock
        // and the jump, so it is cleared here.
        jump_progress += (dt - time_lost) * 4.0f;
        time_lost = 0.0f;
        if (jump_progress < 1.0f) {
            if (direction == 0 || direction == 1)
                y = to_i32(static_cast<float>(from_y) + jump_progress * static_cast<float>(to_y - from_y));
            else
                x = to_i32(static_cast<float>(from_x) + jump_progress * static_cast<float>(to_x - from_x));
        } else {
            // Lands on the exact target, so rounding does not carry over into the next jump.
            x = from_x = to_x;
            y = from_y = to_y;
            jump_progress = 0.0f;
            jumping = false;
            // The landing that leaves a stage raises stage before the scroll starts. After stage 4
            // there is no scroll: the win is recorded and the frame ends.
            if (leaving) {
                leaving = false;
                scrolling = true;
                stage += 1;
                if (stage == 5) {
                    stage = 1;
                    lane = 0;
                    jumping = scrolling = false;
                    won = true;
                    host.set_var(kWonVar, 1);
                    return 1;
                }
            }
            if (lane == 2 && stage == 1)
                host.set_var("FROG_TRAVERSE_UNE_RUE", 1);
        }
    }
    // Traffic.
    float const width = static_cast<float>(w);
    for (std::int32_t k = 0; k < static_cast<std::int32_t>(kLanesPerStage); ++k) {
        auto* l = stage_lane(k);
        if (!l)
            continue;
        for (auto& o : l->objects) {
            // The wrap distance is the screen plus a whole object, so the object disappears fully
            // before it returns on the far side: with width 800 and half 50, 860 becomes -40.
            float const period = width + 2.0f * static_cast<float>(o.half);
            if (!std::isfinite(o.x))
                o.x = 0.0f;
            for (int guard = 0; period > 0.0f && guard < 1000; ++guard) {
                if (o.speed > 0.0f && o.x > width + static_cast<float>(o.half))
                    o.x -= period;
                else if (o.speed < 0.0f && o.x < -static_cast<float>(o.half))
                    o.x += period;
                else
                    break;
            }
            o.x += o.speed * dt;
        }
    }
    if (riding) {
        float boat_x = 0.0f;
        if (ride_lane < lane_list.size() && ride_obj < lane_list[ride_lane].objects.size())
            boat_x = lane_list[ride_lane].objects[ride_obj].x;
        // Adds the whole pixels the boat has moved since ride_ref_x was noted: 100 to 103 carries
        // the frog by 3. The contact test below renews ride_ref_x while the frog is on the boat.
        x = x + (to_i32(boat_x) - ride_ref_x);
        if (x > w || x < 0) {
            riding = false;
            die(host);
            if (host.var(kQuitVar) != 0)
                return 1;
        }
    }
    if (auto const* l = stage_lane(lane)) {
        auto const lane_at = static_cast<std::size_t>(l - lane_list.data());
        for (std::size_t k = 0; k < l->objects.size(); ++k) {
            auto const& o = l->objects[k];
            float const dx = static_cast<float>(x) - o.x;
            float const dy = static_cast<float>(y) - o.y;
            auto const d = span(dx, dy);
            // A jump sets lane to its target at the start, so distance alone could kill the frog
            // while it is still well short of the traffic. The height test prevents this: with
            // frog_half 20 the frog has to be within 30 of the object's y.
            if (o.kind < 10) {
                if (d <= frog_half + o.half && std::llabs(to_i32(dy)) < 1.5f * static_cast<float>(frog_half)) {
                    die(host);
                    if (host.var(kQuitVar) != 0)
                        return 1;
                    // The frog is back at the start by now; the other objects of its old lane no
                    // longer concern it.
                    break;
                }
            } else if (d <= o.half && !jumping) {
                riding = true;
                ride_lane = lane_at;
                ride_obj = k;
                ride_ref_x = to_i32(o.x);
            }
        }
    }
    // Runs after the boats have been tried: a frog that has landed on water without a ride drowns.
    if (!jumping && !riding) {
        if (auto const* l = stage_lane(lane); l && l->kind == kWater) {
            die(host);
            if (host.var(kQuitVar) != 0)
                return 1;
        }
    }
    // stage counts as the next one from the landing on, while the frog still stands at the top of
    // the old picture, so symbols wait until the scroll ends.
    if (!scrolling && !leaving) {
        for (std::size_t k = 0; k < symbols.size(); ++k) {
            auto& s = symbols[k];
            if (s.stage != stage || s.taken != 0)
                continue;
            double const dx = double(s.x) - double(x);
            double const dy = double(s.y) - double(y);
            if (span(dx, dy) <= frog_half + symbol_half) {
                s.taken = 1;
                host.set_var(kSymbolVars[k], 1);
            }
        }
    }
    return 0;
}

// ---- Frame and drawing ----

void Frogger::frame(Host& host)
{
    if (!host.script_prologue())
        return;
    auto const result = step(host);
    if (result == 1)
        return;
    // draw clears the click on an ordinary frame; here it has to be done separately because draw
    // is not reached.
    if (result == 2) {
        host.set_click(false);
        return;
    }
    draw(host);
}

namespace {

// Copies picture rows first..last to the surface from row `to`, black
// source pixels left out.
void blit_rows(core::px::Surface& surface, Backdrop const* picture, std::int32_t first, std::int32_t last, std::int32_t to)
{
    if (!picture)
        return;
    core::px::on_pixels(surface, [&](auto pixels) {
        using P = typename decltype(pixels)::value_type;
        auto const* source = std::get_if<std::vector<P>>(picture);
        if (!source || pixels.size() < kSurfacePixels || source->size() < kSurfacePixels)
            return;
        for (std::int32_t row = first; row <= last; ++row) {
            std::int32_t const target = to + (row - first);
            if (row < 0 || row >= 600 || target < 0 || target >= 600)
                continue;
            P const* in = source->data() + static_cast<std::size_t>(row) * kSurfaceWidth;
            P* out = pixels.data() + static_cast<std::size_t>(target) * kSurfaceWidth;
            for (std::size_t c = 0; c < kSurfaceWidth; ++c)
                if (in[c] != 0)
                    out[c] = in[c];
        }
    });
}

} // namespace

void Frogger::draw(Host& host)
{
    float const dt = host.frame_time();
    auto const put = [&](std::size_t bank, std::int32_t n, std::int32_t px, std::int32_t py) {
        if (n >= 0)
            aff(host, bank_name(bank), banks[bank], static_cast<std::uint32_t>(n), px, py, 1.0f);
    };
    auto& surface = host.surface();
    if (!scrolling) {
        blit_rows(surface, backgrounds[0].get(), 0, 599, 0);
    } else {
        // The old picture slides down by t rows and the last t rows of the new one fill the gap:
        // at progress 0.25, t is 150, old rows 0..449 start at 150 and new rows 450..599 at 0.
        // With t 0 one new row is still drawn.
        std::int32_t const t = to_i32(scroll_progress * 600.0f);
        blit_rows(surface, backgrounds[0].get(), 0, 599 - t, t);
        blit_rows(surface, backgrounds[1].get(), t == 0 ? 599 : 600 - t, 599, 0);
    }
    if (!scrolling) {
        auto const block = static_cast<std::size_t>(std::clamp(stage - 1, 0, 3));
        auto const emblem = kE1 + block;
        auto const count = sprite_count(banks[emblem]);
        emblem_anim += 0.5f * dt;
        if (emblem_anim >= static_cast<float>(count))
            emblem_anim = 0.0f;
        put(emblem, to_i32(emblem_anim), 0, 30);
        // The second emblem is one picture ahead, wrapping at the end: with 4 pictures and
        // emblem_anim 3.2 it shows 0. The test keeps the remainder from dividing by zero.
        if (count != 0)
            put(emblem, static_cast<std::int32_t>(static_cast<std::uint32_t>(to_i32(emblem_anim + 1.0f)) % count), 0, 270);
        for (std::int32_t k = 0; k < static_cast<std::int32_t>(kLanesPerStage); ++k) {
            auto* l = stage_lane(k);
            if (!l)
                continue;
            for (auto& o : l->objects) {
                std::size_t const bank = o.kind == 0 ? kLimRight : o.kind == 1 ? kWallLeft : o.kind == 20 ? kBoatLeft : kBoatRight;
                o.anim += dt;
                if (o.anim >= static_cast<float>(sprite_count(banks[bank])))
                    o.anim = 0.0f;
                put(bank, to_i32(o.anim), to_i32(o.x), to_i32(o.y));
            }
        }
        if (stage >= 1 && stage <= 4) {
            auto& s = symbols[static_cast<std::size_t>(stage - 1)];
            std::size_t const bank = stage <= 2 ? kS4 : kS1;
            // A symbol blinks with picture 0, half a second on and half a second off, until it is
            // taken; then picture 1 stays.
            if (s.taken != 0) {
                aff(host, bank_name(bank), banks[bank], 1, to_i32(s.x), to_i32(s.y), s.opacity);
            } else {
                s.blink_timer -= dt;
                if (s.blink_timer < 0.0f) {
                    s.blink_timer = 0.5f;
                    s.blink_on = !s.blink_on;
                }
                if (s.blink_on)
                    aff(host, bank_name(bank), banks[bank], 0, to_i32(s.x), to_i32(s.y), s.opacity);
            }
        }
    }
    frog_anim += 3.0f * dt;
    if (frog_anim >= static_cast<float>(sprite_count(banks[kFrog])))
        frog_anim = 0.0f;
    put(kFrog, to_i32(frog_anim), x, y);
    for (std::int32_t i = 0; i < lives; ++i)
        put(kLifeBank, 0, 275 + 26 * i, 575);
    // One gauge picture for every 20 seconds used: with 200 left of 300 it is picture 5. The lower
    // limit covers a time above 300.
    put(kGaugeBank, std::max(0, to_i32((300.0f - time_left) * 0.05f)), 130, 575);
    // These positions match the hit tests in step and have to change together with them.
    put(kQuit, 0, 720, 575);
    put(kArrows, 1, 775, 575);
    put(kArrows, 3, 769, 575);
    put(kArrows, 0, 770, 575);
    put(kArrows, 2, 765, 575);
    host.draw_pointer();
    host.flip();
    host.set_click(false);
}

} // namespace quelvara3_engine::puzzles2004::frogger
