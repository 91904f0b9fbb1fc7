// The interdimension ("Interdim.wam"): the hub reached from three worlds.
// The jump lands in a random view of the hub; the dolphin offers subjects
// by the world the player came from, and the hub's bubbles show, sharp or
// blurred, the worlds and places reached so far.
#include "quelvara3_engine/hooks/places.h"

#include <array>

namespace quelvara3_engine::core::hooks::interdim {

namespace {

using quelvara_base::log::Level;

// Handles the jump into the hub, the dolphin's list of subjects and the bubbles. enter records the
// world left in flag 890, marks it in flag 890 + world, counts the marked worlds and then runs the
// commands that change place. On arrival view plays the dolphin's greeting in view 8 and, if flag
// 897 asks for it, lets hub rebuild subjects and bubbles from those flags. frame rebuilds the
// subjects again whenever flag 868 is set. All state lives in script flags, so the numbers must
// stay in step with the scripts that use them.
constexpr std::int64_t kOrigin = 890;     // world of the last jump; 890 + world: entered from it
constexpr std::int64_t kFromHoggar = 891, kFromBagdad = 893, kFromPaleo = 894;
constexpr std::int64_t kVisited = 892;    // how many of the three
constexpr std::int64_t kGreeted = 895;    // the dolphin has greeted the player
constexpr std::int64_t kHubSetUp = 897;   // the hub is set up on the next entry
constexpr std::int64_t kRefresh = 868;    // the dolphin's subjects are rebuilt
constexpr std::int64_t kAllWorlds = 25;
constexpr std::int64_t kEnd = 26;
constexpr std::int64_t kHoggarDone = 159, kBagdadDone = 866, kPaleoDone = 867;
constexpr std::int64_t kCouloirSolved = 873;
// Outside the landing range 2 to 7, so a jump does not drop the player straight into the greeting.
constexpr std::int32_t kDolphinView = 8;
constexpr std::int32_t kFirstLanding = 2, kLandings = 6; // views 2 to 7

// dolphin_subjects removes exactly these before offering any. A subject offered but not listed
// here would linger after its conditions ceased to hold.
constexpr std::array<std::string_view, 13> kSubjects {
    "HOGGAR", "BAGDAD", "PALEO", "COULOIR", "DAUPHIN", "CRANE", "VIEUX", "TARGUI", "OMEGA", "HUMANITE", "HEROINE", "EXPAND", "BOSS",
};

void offer_named(Hx& hx, std::string_view name, std::int64_t flag) { offer(hx, fmt::format("DIAL_INT_{}", name), flag); }

void hub(Hx& hx)
{
    hx.log(Level::Info, "PuzzleInterdim_Init : 1er Warp de interdim.wam");
    hx.log(Level::Info, "-- Interdimension init de depart");
    // Cleared at once, so later view entries leave the hub as it is until the flag is set again.
    hx.set_flag(kHubSetUp, 0);
    dolphin_subjects(hx);
    // Everything is hidden before one choice is shown, because an earlier visit may have left
    // another set on screen.
    for (auto const* c : { "(HideObjet=INT_BULLESNETTES)", "(HideObjet=INT_BULLESMOYENNES)", "(HideObjet=INT_BULLESFLOUES)",
             "(HideOBJET=INT_BULLENETFIN)", "(HideOBJET=INT_BULLEF2FIN)", "(HideOBJET=INT_BULLEF3FIN)" })
        hx.run(c);
    // One world entered shows FLOUES, two show MOYENNES, and any other count, normally three,
    // shows NETTES. Only that last case looks at flag 26 to pick the FIN bubble.
    switch (hx.flag(kVisited)) {
    case 1:
        hx.run("(ShowObjet=INT_BULLESFLOUES)");
        hx.run("(ShowOBJET=INT_BULLEF3FIN)");
        break;
    case 2:
        hx.run("(ShowObjet=INT_BULLESMOYENNES)");
        hx.run("(ShowOBJET=INT_BULLEF3FIN)");
        break;
    default:
        hx.run("(ShowObjet=INT_BULLESNETTES)");
        hx.run(hx.flag(kEnd) != 0 ? "(ShowOBJET=INT_BULLENETFIN)" : "(ShowOBJET=INT_BULLEF2FIN)");
        break;
    }
    for (auto const* c : { "(HideOBJET=INT_BULLENETCOMPLEXE)", "(HideOBJET=INT_BULLEFLOUCOMPLEXE)", "(HideOBJET=INT_BULLENETMARAIS)",
             "(HideOBJET=INT_BULLENETMAGICIEN)", "(HideOBJET=INT_BULLEF2MARAIS)", "(HideOBJET=INT_BULLEF2MAGICIEN)",
             "(HideOBJET=INT_BULLEF3MARAIS)", "(HideOBJET=INT_BULLEF3MAGICIEN)" })
        hx.run(c);
    std::int32_t const from = hx.flag(kOrigin);
    hx.run(from == 1 ? "(ShowOBJET=INT_BULLENETCOMPLEXE)" : "(ShowOBJET=INT_BULLEFLOUCOMPLEXE)");
    // Three degrees: NET for the world just left, F2 for one entered from before, F3 for one not
    // yet used. Coming from 4 with flag 893 at 1 shows NETMARAIS and F2MAGICIEN.
    if (from == 3)
        hx.run("(ShowOBJET=INT_BULLENETMAGICIEN)");
    else
        hx.run(hx.flag(kFromBagdad) == 1 ? "(ShowOBJET=INT_BULLEF2MAGICIEN)" : "(ShowOBJET=INT_BULLEF3MAGICIEN)");
    if (from == 4)
        hx.run("(ShowOBJET=INT_BULLENETMARAIS)");
    else
        hx.run(hx.flag(kFromPaleo) == 1 ? "(ShowOBJET=INT_BULLEF2MARAIS)" : "(ShowOBJET=INT_BULLEF3MARAIS)");
    hx.run("(HideOBJET=INT_BULLENETCOULOIR)");
    hx.run("(HideOBJET=INT_BULLEFLOUCOULOIR)");
    // Sharp only when coming from world 1 with flag 873 still 0; in all other cases blurred.
    hx.run(from == 1 && hx.flag(kCouloirSolved) == 0 ? "(ShowOBJET=INT_BULLENETCOULOIR)" : "(ShowOBJET=INT_BULLEFLOUCOULOIR)");
}

} // namespace

void enter(Hx& hx)
{
    // Taken before (monde=5) below, as the flags must record the world being left and not the
    // hub's own.
    std::uint32_t const w = hx.script.q3_state.world;
    hx.set_flag(kOrigin, static_cast<std::int32_t>(w));
    // The world number is unsigned: a huge one lands past the table and is skipped.
    hx.set_flag(kOrigin + static_cast<std::int64_t>(w), 1);
    // Summed wide: flags a save restored may hold anything.
    std::int64_t const visited = std::int64_t { hx.flag(kFromHoggar) } + hx.flag(kFromBagdad) + hx.flag(kFromPaleo);
    hx.set_flag(kVisited, static_cast<std::int32_t>(static_cast<std::uint32_t>(visited)));
    hx.run("(ChangeCD=7)");
    hx.run("(monde=5)");
    hx.run("(changewam=Interdim.wam)");
    hx.run("(AngleWarpX=0)");
    hx.run("(AngleWarpY=0)");
    // A random value of 13 gives 13 % 6 = 1, so view 3.
    hx.run(fmt::format("(vue={})", kFirstLanding + hx.game.script_rand() % kLandings));
    hx.run("(chapter=52)");
}

void offer(Hx& hx, std::string_view subject, std::int64_t flag)
{
    // Enabled in every case, since dolphin_subjects has just killed the subject; a non-zero flag
    // then disables it again.
    hx.run(fmt::format("(EnableSuj,INT_DAUPHIN,{})", subject));
    if (hx.flag(flag) != 0)
        hx.run(fmt::format("(DisableSuj,INT_DAUPHIN,{})", subject));
}

// Rebuilds the list from nothing, so it may be called at any time and as often as needed; the
// result depends only on the flags.
void dolphin_subjects(Hx& hx)
{
    for (auto name : kSubjects)
        hx.run(fmt::format("(KillSuj,INT_DAUPHIN,DIAL_INT_{})", name));
    std::int32_t const from = hx.flag(kOrigin);
    switch (from) {
    case 1:
        // Tested before flag 159, so the closing set replaces the ordinary one. OMEGA reads flag
        // 992 here and 994 below, so having it disabled earlier does not disable it now.
        if (hx.flag(kEnd) != 0) {
            offer_named(hx, "BOSS", 990);
            offer_named(hx, "TARGUI", 991);
            offer_named(hx, "OMEGA", 992);
            offer_named(hx, "HEROINE", 993);
        } else if (hx.flag(kHoggarDone) != 0) {
            offer_named(hx, "BOSS", 982);
            offer_named(hx, "DAUPHIN", 983);
            offer_named(hx, "CRANE", 984);
            offer_named(hx, "HEROINE", 985);
            offer_named(hx, "COULOIR", 986);
            offer_named(hx, "OMEGA", 994);
            if (hx.flag(kFromBagdad) != 0)
                offer_named(hx, "BAGDAD", 987);
            if (hx.flag(kFromPaleo) != 0)
                offer_named(hx, "PALEO", 988);
        }
        break;
    case 3:
        // From world 3 nothing is offered until flag 866 is set and another world has been entered
        // from. If both others have been, BAGDAD is offered twice with the same flag, which ends
        // in the same state. World 4 works alike with flag 867.
        if (hx.flag(kBagdadDone) != 0) {
            if (hx.flag(kFromHoggar) != 0) {
                offer_named(hx, "BAGDAD", 987);
                offer_named(hx, "HOGGAR", 986);
            }
            if (hx.flag(kFromPaleo) != 0) {
                offer_named(hx, "BAGDAD", 987);
                offer_named(hx, "PALEO", 988);
            }
        }
        break;
    case 4:
        if (hx.flag(kPaleoDone) != 0) {
            if (hx.flag(kFromHoggar) != 0) {
                offer_named(hx, "PALEO", 988);
                offer_named(hx, "HOGGAR", 986);
            }
            if (hx.flag(kFromBagdad) != 0) {
                offer_named(hx, "PALEO", 988);
                offer_named(hx, "BAGDAD", 987);
            }
        }
        break;
    default:
        // The subjects are already killed by now, so an unexpected origin leaves the dolphin with
        // none of them.
        hx.log(Level::Warn, fmt::format("InitDialDauphin : Monde de provenance pour l'interdimension mal initialisé ({})", from));
        break;
    }
}

void view(Hx& hx)
{
    if (hx.view() == kDolphinView) {
        // Cut animation 1 plays on the first meeting and 2 on later ones; animation 2 of PlayAnimP
        // follows in both cases.
        if (hx.flag(kGreeted) != 0) {
            hx.run("(PlayCutAnimP=INT_DAUPHIN,2)");
        } else {
            hx.set_flag(kGreeted, 1);
            hx.run("(PlayCutAnimP=INT_DAUPHIN,1)");
        }
        hx.run("(PlayAnimP=INT_DAUPHIN,2)");
    }
    if (hx.flag(kHubSetUp) == 1)
        hub(hx);
}

void frame(Hx& hx)
{
    if (hx.flag(kRefresh) != 0) {
        // Cleared along with the rebuild, so one request costs one rebuild and not one per frame.
        hx.set_flag(kRefresh, 0);
        dolphin_subjects(hx);
    }
    // The three flags may be set in any order and in other places; the test runs each frame in the
    // hub, and setting flag 25 again does no harm.
    if (hx.flag(kHoggarDone) != 0 && hx.flag(kBagdadDone) != 0 && hx.flag(kPaleoDone) != 0)
        hx.set_flag(kAllWorlds, 1);
    hx.consume_click();
}

} // namespace quelvara3_engine::core::hooks::interdim
