// Game 3's place hooks: the view entry, the zone click and the frame, each
// dispatched by the place file name and the view; the game's entries lend
// the script to them.
#include "quelvara3_engine/hooks/dispatch.h"

#include "quelvara3_engine/hooks/places.h"
#include "quelvara_base/text.h"

namespace quelvara3_engine::core {

namespace {

// Chooses the place logic for a view entry, a zone click and a frame, by lower-cased place name
// and view number. The view and click entries do nothing when is_2004() holds; otherwise they lend
// the script and pair it with the game in an Hx. A click is stored in the puzzles' zone record,
// from which frame later passes a copy to the place's step; zeroing the stored value afterwards
// keeps the next frame from handling it again. Entry hooks also prepare state that frame tests,
// such as hoggar_armed, so a view's entry has to come before its frames.
bool in(std::int32_t v, std::int32_t first, std::int32_t last) { return v >= first && v <= last; }

// Opening the jewel case from the garden.
constexpr std::string_view kJewelCaseZone = "BAG_ZONE_ECRIN";
constexpr std::int64_t kJewelCaseAllowed = 144, kJewelCaseOpened = 131;

} // namespace

// ---- The game's entries ----

void Game::view_hook()
{
    if (is_2004())
        return;
    // The comparison ignores case because the jump asks for "Interdim.wam" with a capital, while
    // other names arrive in their own spelling.
    m_sway_on = quelvara_base::ascii_iequals(m_wam_name, "interdim.wam");
    with_script([this](Script& s, host::Host&) { view_hook_with(s); });
}

// Does the entry work with a script the caller already holds; view_hook is the way in for callers
// that must borrow it first.
void Game::view_hook_with(Script& script)
{
    if (is_2004())
        return;
    m_sway_on = quelvara_base::ascii_iequals(m_wam_name, "interdim.wam");
    hooks::Hx hx { *this, script };
    hooks::view_entry(hx);
}

void Game::zone_hook(std::int32_t kind, std::int32_t value, std::string_view name)
{
    if (is_2004())
        return;
    // Stored before any place logic runs, and for zones of every place: the frame steps read this
    // record through zone_rec, not the arguments of this call.
    m_puzzles.zone = hooks::ClickedZone { kind, value, std::string(name) };
    with_script([&](Script& s, host::Host&) {
        hooks::Hx hx { *this, s };
        std::string const place = hx.place();
        if (place == "hoggar.wam" && hx.view() == 1)
            hooks::hoggar::toupie_throw(hx, name);
        // Needs flag 144 at 1 and flag 131 still at 0. The branch sets 131, so later clicks on the
        // zone fail this test.
        if (place == "jardin.wam" && name == kJewelCaseZone && hx.flag(kJewelCaseAllowed) == 1 && hx.flag(kJewelCaseOpened) == 0) {
            hx.start_screen(Screen::Ecrin);
            hx.set_flag(kJewelCaseOpened, 1);
        }
    });
}

void Game::start_screen(Screen screen)
{
    with_script([&](Script& s, host::Host&) {
        hooks::Hx hx { *this, s };
        hx.start_screen(screen);
    });
}

namespace hooks {

namespace {

// Flags and objects of the frame hook.
constexpr std::int64_t kUnicornBoard = 147;
constexpr std::int64_t kInterdimJump = 900, kInterdimDone = 901;
// 891 and 893 are also the flags interdim::enter sets on a jump from world 1 or 3 (890 + world);
// 117 lies outside that row.
constexpr std::int64_t kHoggarSkull = 891, kPmagiSkull = 893, kPaleoSkull = 117;

} // namespace

void view_entry(Hx& hx)
{
    // Reset on every entry and before the place hooks, so that the 85 set for view 10 of pmagi.wam
    // overrides it and does not last into the next view.
    hx.run("(LIMITEANGLEWARPY=70)");
    auto& p = hx.puzzles();
    // Disarmed first, then armed again only for views 1 to 3 of hoggar.wam; both the throw and the
    // top's frame step refuse to work while it is false.
    p.hoggar_armed = false;
    std::string const place = hx.place();
    std::int32_t const v = hx.view();
    if (place == "hoggar.wam" && in(v, 1, 3)) {
        p.hoggar_armed = true;
        p.in_interdim = false;
    } else if (place == "cfuner.wam" && in(v, 1, 4)) {
        cfuner::view(hx);
        p.in_interdim = false;
    } else {
        other_view(hx, place, v);
        // Written after other_view, so the entry hooks called there start with the value left by
        // the previous entry.
        hx.puzzles().in_interdim = place == "interdim.wam";
    }
    ldmorts::coffer_entry(hx);
}

void other_view(Hx& hx, std::string_view place, std::int32_t v)
{
    if (place == "rhea.wam") {
        rhea::view(hx);
    } else if (place == "paleo.wam" && (v == 4 || v == 26 || in(v, 1, 2) || in(v, 5, 11))) {
        if (v == 4)
            paleo::view_hunt(hx);
        else if (v == 26)
            paleo::view_tiger(hx);
        else if (in(v, 1, 2))
            paleo::view_wolves(hx);
        else
            paleo::view_altar(hx);
    } else if (place == "pmagi.wam" && v == 10) {
        // The star room looks further up and down than any other view.
        hx.run("(LIMITEANGLEWARPY=85)");
        pmagi::view_stars(hx);
    } else if (place == "pmagi.wam" && (in(v, 11, 12) || in(v, 111, 112))) {
        pmagi::view_rooms(hx, v);
    } else if (place == "jardin.wam") {
        jardin::view(hx, v);
    } else if (place == "ldmorts.wam" && (in(v, 2, 4) || v == 20)) {
        ldmorts::view_chest(hx);
    } else if (place == "ldmorts.wam" && in(v, 7, 10)) {
        // Drops a click made before this entry, so that the first frame of views 7 to 10 does not
        // take it for one of its own.
        hx.consume_click();
        ldmorts::view_isis(hx);
    } else if (place == "ldmorts.wam" && v == 11) {
        ldmorts::view_fisherman(hx);
    } else if (place == "mmarchd.wam") {
        mmarchd::view(hx);
    } else if (place == "couloir.wam") {
        couloir::view(hx);
    } else if (place == "tourmagi.wam") {
        tourmagi::view(hx);
    } else if (place == "interdim.wam") {
        interdim::view(hx);
    }
}

void frame(Hx& hx)
{
    // Both are read once. If a later step jumps to the interdimension, step 7 still runs for the
    // place in which the frame began.
    std::string const place = hx.place();
    std::int32_t const v = hx.view();
    auto& p = hx.puzzles();

    // 1. The place's own step.
    if (place == "hoggar.wam") {
        if (in(v, 1, 3) && p.hoggar_armed)
            hoggar::frame(hx);
    } else if (place == "cfuner.wam") {
        if (v == 1)
            cfuner::frame(hx);
    } else if (place == "ldmorts.wam") {
        if (v == 3 || v == 4 || v == 20) {
            // zone_rec returns a copy, so the step sees the click's value even though the stored
            // one is zeroed just after. The same pairing recurs for the other places.
            ldmorts::frame_chest(hx, hx.zone_rec());
            hx.consume_click();
        } else if (v == 10) {
            ldmorts::frame_isis(hx, hx.zone_rec());
            hx.consume_click();
        } else if (v == 11) {
            ldmorts::frame_fisherman(hx, hx.zone_rec());
            hx.consume_click();
        }
    } else if (place == "paleo.wam") {
        if (v == 22 || v == 25 || v == 31 || v == 32 || in(v, 27, 29) || in(v, 35, 44) || in(v, 48, 51)) {
            paleo::frame_common(hx);
        } else if (v == 4) {
            paleo::frame_hunt(hx, hx.zone_rec());
            hx.consume_click();
        } else if (v == 26) {
            paleo::frame_common(hx);
            paleo::frame_tiger(hx, hx.zone_rec());
            hx.consume_click();
        } else if (in(v, 1, 2)) {
            paleo::frame_wolves(hx, hx.zone_rec());
            hx.consume_click();
        } else if (in(v, 5, 8)) {
            // The altar's entry hook covers views 5 to 11, but its frame step only 5 to 8.
            paleo::frame_altar(hx, hx.zone_rec());
            hx.consume_click();
        }
    }

    // 2. The unicorn board.
    if (hx.flag(kUnicornBoard) == 1)
        hx.start_screen(Screen::Licorne);

    // 3. The maps and the scarab, opened by the object in hand.
    auto const held = [&](std::string_view object) { return hx.in_hand() == hx.obj(object); };
    if (held("LDM_CARTELIEUX")) {
        hx.start_screen(Screen::Carte);
        hx.empty_hand();
    }
    if (held("BAG_MAP_TOUR")) {
        hx.start_screen(Screen::CarteTour);
        hx.empty_hand();
    }
    if (held("CHF_ECRIN_SCARABEE")) {
        hx.start_screen(Screen::Scarabee);
        hx.empty_hand();
    }

    // 4. The jump into the interdimension, or the skull of Baghdad.
    if (hx.flag(kInterdimJump) == 1) {
        hx.empty_hand();
        hx.enter_interdimension();
        hx.set_flag(kInterdimJump, 0);
        hx.set_flag(kInterdimDone, 1);
    } else if (hx.flag(kInterdimDone) == 0) {
        bool skull = false;
        if (held("HOG_OBJ_CRANE"))
            skull = hx.flag(kHoggarSkull) != 0;
        else if (held("PMA_CRANE"))
            skull = hx.flag(kPmagiSkull) != 0;
        else if (held("PAL_CRANE"))
            skull = hx.flag(kPaleoSkull) != 0;
        // A skull in hand opens the screen only if its own flag is set; otherwise it simply stays
        // in the hand.
        if (skull) {
            hx.start_screen(Screen::CraneBagdad);
            hx.empty_hand();
        }
    }

    // 5. The remote control.
    if (held("CMP_TELECOMMANDE") || held("BAG_TELECOMMANDE") || held("PAL_TELECOMMANDE")) {
        hx.start_screen(Screen::Telecommande);
        hx.empty_hand();
    }

    // 6. The omega.
    if (held("CMP_OMEGA")) {
        hx.enter_interdimension();
        hx.empty_hand();
    }

    // 7. The places whose step runs last.
    other_frame_last(hx, place);
}

void other_frame_last(Hx& hx, std::string_view place)
{
    auto& p = hx.puzzles();
    if (place == "mmarchd.wam") {
        mmarchd::frame(hx, hx.zone_rec());
        hx.consume_click();
        p.in_tourmagi = false;
    } else if (place == "jardin.wam") {
        jardin::frame(hx, hx.view());
        // "tourmagi.wam" and "interdim.wam" are the names handled here with 12 characters. A new
        // place of that length must be added inside this branch, since the last else never sees
        // it.
        p.in_tourmagi = false;
    } else if (place.size() == 12) {
        if (place == "tourmagi.wam") {
            tourmagi::frame(hx, hx.zone_rec());
            hx.consume_click();
            // Set after the step, which therefore still finds the value of the previous frame and
            // can tell its first frame from the following ones.
            p.in_tourmagi = true;
        } else {
            p.in_tourmagi = false;
        }
        // No consume_click here because interdim::frame does it itself.
        if (place == "interdim.wam")
            interdim::frame(hx);
    } else {
        p.in_tourmagi = false;
        if (place == "pmagi.wam") {
            pmagi::frame(hx, hx.zone_rec());
            hx.consume_click();
        } else if (place == "couloir.wam") {
            // The step decides: when it returns false the click keeps its value and is offered
            // again on the next frame.
            if (couloir::frame(hx, hx.zone_rec()))
                hx.consume_click();
        } else if (place == "rhea.wam") {
            rhea::frame(hx, hx.zone_rec());
            hx.consume_click();
        }
    }
}

} // namespace hooks

} // namespace quelvara3_engine::core
