// The arrival set-up table of game 3's eleven places, one routine a place:
// each group of a row tests script variables and appends the commands that
// show or hide the place's objects and characters.
#include "quelvara3_engine/core/wam_setup.h"

#include "quelvara_base/log.h"
#include "quelvara_base/text.h"

#include <fmt/format.h>

#include <array>
#include <initializer_list>

namespace quelvara3_engine::core::wam_setup {

namespace {

// Turns a place's world file name and the script's variables into an ordered list of command
// strings. `commands` finds the place's row in one fixed table, wraps the variables in a `Setup`,
// lets the row's routine append to it, and then takes the finished list out. `is_place` searches
// the same table, so the two agree on what counts as a place. Order matters inside a row: some
// routines append a general command first and a more specific one for the same object later, so
// moving lines can change which command comes last.
constexpr std::string_view kWamSetupLog = "quelvara3_engine::wam_setup";

// How a row spells its verbs: most rows capitalise them, some write them in
// lower case.
struct Verbs {
    std::string_view show_object;
    std::string_view hide_object;
    std::string_view show_person;
    std::string_view hide_person;
};
constexpr Verbs kCaps { "ShowObjet", "HideObjet", "ShowPerso", "HidePerso" };
// One routine may use both spellings, as `hoggar` does, so choose the table per line and not per
// place.
constexpr Verbs kLower { "showobjet", "hideobjet", "showperso", "hideperso" };

// The list being built, with the three tests on one variable; a variable
// past the end of the table reads 0.
class Setup {
public:
    // Keeps a view of the variables, not a copy, so they must outlive the `Setup`.
    explicit Setup(std::span<const std::int32_t> vars)
        : m_vars(vars)
    {
    }

    std::int32_t var(std::size_t i) const { return i < m_vars.size() ? m_vars[i] : 0; }
    // `is1` and `zero` are not opposites. A variable holding 2 fails both and passes `set`, so
    // swapping one test for another changes the result for values other than 0 and 1.
    bool is1(std::size_t i) const { return var(i) == 1; }
    bool set(std::size_t i) const { return var(i) != 0; }
    bool zero(std::size_t i) const { return var(i) == 0; }

    void text(std::string_view command) { m_out.emplace_back(command); }
    void texts(std::initializer_list<std::string_view> commands)
    {
        for (auto c : commands)
            text(c);
    }
    void object(Verbs const& v, bool shown, std::string_view name) { verb(shown ? v.show_object : v.hide_object, name); }
    void person(Verbs const& v, bool shown, std::string_view name) { verb(shown ? v.show_person : v.hide_person, name); }
    // Copies the text into the list, so names formatted on the fly may be temporaries. "ShowObjet"
    // with "PAL_CERF" gives "(ShowObjet=PAL_CERF)"; a name may also carry a further argument after
    // a comma.
    void verb(std::string_view verb, std::string_view name) { m_out.push_back(fmt::format("({}={})", verb, name)); }

    // Moves the list out, so call it last.
    std::vector<std::string> take() { return std::move(m_out); }

private:
    std::span<const std::int32_t> m_vars;
    std::vector<std::string> m_out;
};

// ---- The rows ----

void paleo(Setup& s)
{
    // One variable hides all five objects together.
    bool const hearts_gone = s.is1(604);
    for (auto name : { "PAL_HERO_MORTE", "PAL_COEUR_CERF", "PAL_COEUR_AVROCH", "PAL_COEUR_CHEVAL", "PAL_COEUR_BOUQUETIN" })
        s.object(kCaps, !hearts_gone, name);
    // The two stumps follow different variables, 101 and 107, so neither, either or both can be
    // shown.
    s.object(kCaps, !s.is1(101), "PAL_SOUCHE");
    s.object(kCaps, s.is1(107), "PAL_SOUCHE2");
    s.object(kCaps, !s.is1(109), "PAL_CAILLOU");
    s.person(kCaps, !s.is1(111), "PAL_TIGRE");
    s.object(kCaps, !s.is1(112), "PAL_LEVIER");
    s.object(kCaps, !s.is1(613), "PAL_PERCHE");
    s.person(kCaps, s.is1(600) && s.zero(114), "PAL_LOUP_NOIR");
    s.object(kCaps, !s.is1(117), "PAL_CRANE");
    s.object(kCaps, !s.is1(614), "PAL_PROPULSEUR");
    s.object(kCaps, !s.is1(608), "PAL_CERF");
    s.object(kCaps, !s.is1(609), "PAL_AVROCH");
    s.object(kCaps, !s.is1(610), "PAL_CHEVAL");
    s.object(kCaps, !s.is1(611), "PAL_BOUQUETIN");
    // At 1 the row also issues a `SacADos` command for the same name, which `object` alone could
    // not produce.
    if (s.is1(615))
        s.texts({ "(HideObjet=PAL_LANCE)", "(SacADos=PAL_LANCE)" });
    else
        s.text("(ShowObjet=PAL_LANCE)");
}

void pmagi(Setup& s)
{
    // Variable 812 gates this group: at 0 its five objects are hidden whatever 156, 158 and 58
    // hold. The commands after the group are issued in both cases.
    if (s.set(812)) {
        // Exactly one of three objects is shown: the lamp while 158 is 0, PMA_CRANE once 158 is
        // set, PMA_SUPPORTCRANE once 156 is set as well. With 156 set but 158 at 0 it is still the
        // lamp.
        bool const skull = s.set(158);
        bool const on_stand = skull && s.set(156);
        s.object(kCaps, skull && !on_stand, "PMA_CRANE");
        s.object(kCaps, on_stand, "PMA_SUPPORTCRANE");
        s.object(kCaps, !skull, "PMA_LAMPE");
        s.object(kCaps, !s.set(58), "PMA_CHIFFON");
        s.text("(ShowObjet=PMA_TIRETTE)");
    } else {
        s.texts({ "(HideObjet=PMA_CRANE)", "(HideObjet=PMA_SUPPORTCRANE)", "(HideObjet=PMA_CHIFFON)", "(HideObjet=PMA_LAMPE)",
            "(HideObjet=PMA_TIRETTE)" });
    }
    s.object(kCaps, !s.set(154), "PMA_COBRAS");
    // Pairs variables 846 to 849 with 902 to 905. For k = 2, PMA_INDICE2 shows when 847 is 1 and
    // 903 is 0.
    for (std::size_t k = 1; k <= 4; ++k)
        s.object(kCaps, s.is1(845 + k) && s.zero(901 + k), fmt::format("PMA_INDICE{}", k));
    s.texts({ "(ShowObjet=PMA_LIENSLIGHT)", "(ShowObjet=PMA_ETOILESLIGHT)" });
}

void cfuner(Setup& s)
{
    s.object(kLower, !s.is1(46), "CHF_OISEAUBOIS");
    bool const open = s.is1(45);
    s.object(kLower, !open, "CHF_COUVERCLE01");
    s.object(kLower, open, "CHF_COUVERCLE02");
    s.person(kLower, open, "CHF_PSYCHOP");
}

void hoggar(Setup& s)
{
    s.object(kLower, s.set(416), "HOG_DISQUE_TOUPIE");
    if (s.set(13)) {
        s.texts({ "(hideobjet=CMP_MENBRANE)", "(hideobjet=HOG_ETOILE01)", "(hideobjet=HOG_ETOILE02)", "(hideobjet=HOG_ETOILE03)",
            "(hideobjet=HOG_ETOILE04)", "(hideobjet=HOG_ETOILE05)" });
    } else {
        s.text("(showobjet=CMP_MENBRANE)");
        // Stars 1 to 5 follow variables 420 to 424, and the names take two digits: k = 3 tests 422
        // for HOG_ETOILE03.
        for (std::size_t k = 1; k <= 5; ++k)
            s.object(kLower, s.is1(419 + k), fmt::format("HOG_ETOILE{:02}", k));
    }
    bool const boss = s.is1(15) && s.zero(10);
    for (auto name : { "HOG_BOSS", "HOG_GARDIEN03", "HOG_TOUAREGBLESSE" })
        s.person(kCaps, boss, name);
    bool const camp = s.is1(9) && s.zero(10);
    s.person(kCaps, camp, "CMP_BOSS");
    s.person(kCaps, camp, "CMP_GARDIEN03");
    // Comes after the `camp` commands so that it overrides them. With 9, 10 and 26 all at 1,
    // `camp` is false and hides both characters, then this shows them again.
    if (s.is1(25) || s.is1(26) || s.is1(27))
        s.texts({ "(ShowPerso=CMP_BOSS)", "(ShowPerso=CMP_GARDIEN03)" });
    // Must follow the two groups above: it replaces CMP_BOSS with CMP_BOSS2 even if they have just
    // shown him, and leaves CMP_GARDIEN03 as they set it.
    if (s.is1(28))
        s.texts({ "(HidePerso=CMP_BOSS)", "(ShowPerso=CMP_BOSS2)" });
    else
        s.text("(HidePerso=CMP_BOSS2)");
    s.person(kCaps, s.is1(10) && s.zero(27), "GRO_GARDIEN03");
    s.object(kLower, s.is1(6) && s.zero(8), "HOG_OBJ_CRANE");
    if (s.is1(425))
        s.texts({ "(ShowPerso=CMP_QUELVRE)", "(HidePerso=CMP_QUELVREFIGE)" });
    else
        s.texts({ "(ShowPerso=CMP_QUELVREFIGE)", "(HidePerso=CMP_QUELVRE)" });
    s.object(kLower, s.is1(21) && s.zero(22), "CMP_CLOCHE");
    s.object(kLower, s.is1(22) && s.zero(23), "CMP_TELECOMMANDE");

    // At most one map marker: the first of variables 400 to 404 that is 1.
    constexpr std::array<std::string_view, 5> kByVariable = { "BAGDAD", "BAGDADFIN", "PALEO", "PALEOFIN", "HOGGAR" };
    // The test order decides ties: with 401 and 402 both at 1, BAGDADFIN is chosen and PALEO
    // hidden. If none of the five is 1, every marker is hidden.
    std::string_view chosen;
    for (std::size_t k = 0; k < kByVariable.size() && chosen.empty(); ++k)
        if (s.is1(400 + k))
            chosen = kByVariable[k];
    for (std::string_view marker : { "HOGGAR", "BAGDAD", "BAGDADFIN", "PALEO", "PALEOFIN" })
        s.object(kCaps, marker == chosen, fmt::format("CMP_{}", marker));

    s.person(kCaps, !s.is1(30), "HOG_GARDIEN04");
    s.object(kCaps, !s.is1(31), "CMP_TORCHE_ELECTRIQUE");
    s.object(kCaps, !s.is1(32), "CMP_CLEF1");
    s.object(kCaps, !s.is1(34), "CMP_COUTEAU");
    bool const healed = s.is1(36);
    s.person(kCaps, !healed, "HOG_TOUAREGBL");
    s.person(kCaps, healed, "HOG_TOUAREGLI");
}

// One of the garden's three guards and the houri it keeps: the variables
// of the guard beaten, the houri freed, the houri inside and the guard
// awake, and the houri's colour in her names.
struct Guard {
    // These four are indices into the script's variables, each tested for nonzero. `jardin` fills
    // them by position, so their order here must match its braces.
    std::size_t beaten;
    std::size_t freed;
    std::size_t inside;
    std::size_t awake;
    std::string_view colour;
};

// Issues one guard's commands. The caller supplies the guard's own commands for the three cases,
// while the houri's are built here from her colour. A beaten guard takes precedence: `awake` is
// then not looked at.
void guard(Setup& s, Guard const& g, std::initializer_list<std::string_view> beaten, std::initializer_list<std::string_view> awake,
    std::initializer_list<std::string_view> asleep)
{
    std::string const outside = fmt::format("BAG_HOURIS{}_DEHORS", g.colour);
    std::string const inside = fmt::format("BAG_HOURIS{}_DEDANS", g.colour);
    if (s.set(g.beaten)) {
        s.texts(beaten);
        bool const freed = s.set(g.freed);
        s.person(kCaps, !freed, outside);
        // Needs `freed` set and the `inside` variable still 0. For the green houri, 128 and 805
        // set with 808 at 0 hide BAG_HOURISVERTE_DEHORS and show BAG_HOURISVERTE_DEDANS; once 808
        // is set too, both are hidden.
        s.person(kCaps, freed && !s.set(g.inside), inside);
    } else {
        // Until the guard is beaten, the houri stays outside whatever `freed` and `inside` hold.
        s.person(kCaps, true, outside);
        s.person(kCaps, false, inside);
        s.texts(s.set(g.awake) ? awake : asleep);
    }
}

void jardin(Setup& s)
{
    s.object(kCaps, s.set(803), "BAG_BANANE");
    s.object(kCaps, !s.set(127), "BAG_PERCHE");
    s.person(kCaps, !s.set(804), "BAG_SINGE");
    s.object(kCaps, s.set(125), "BAG_3BATONS");
    s.object(kCaps, !s.set(145), "BAG_BOULE_LAITEUSE");
    s.object(kCaps, s.set(148), "BAG_BOULE_LAITEUSEPOSEE");
    bool const lowered = s.set(144);
    s.object(kCaps, !lowered, "BAG_CAGE");
    s.object(kCaps, lowered, "BAG_CAGEBAISSEE");
    s.object(kCaps, lowered, "BAG_CORNESERRURE");

    guard(s, { 128, 805, 808, 129, "VERTE" }, { "(HidePerso=BAG_SOLDAT_BOIS)" },
        { "(ShowPerso=BAG_SOLDAT_BOIS)", "(PlayAnimp=BAG_SOLDAT_BOIS,2)" }, { "(HidePerso=BAG_SOLDAT_BOIS)" });
    // The pot shows both when this guard is beaten and when he is asleep; only the awake list
    // hides it and shows the soldier.
    guard(s, { 134, 806, 809, 135, "ROUGE" }, { "(ShowObjet=BAG_POT_TERRE)", "(HidePerso=BAG_SOLDAT_TERRE)" },
        { "(ShowPerso=BAG_SOLDAT_TERRE)", "(HideObjet=BAG_POT_TERRE)", "(PlayAnimp=BAG_SOLDAT_TERRE,2)" },
        { "(ShowObjet=BAG_POT_TERRE)", "(HidePerso=BAG_SOLDAT_TERRE)" });
    guard(s, { 139, 807, 810, 140, "BLEUE" }, { "(HidePerso=BAG_SOLDAT_PIERRE)", "(HideObjet=BAG_PIERRES_GARDE)" },
        { "(ShowPerso=BAG_SOLDAT_PIERRE)", "(ShowObjet=BAG_PIERRES_GARDE)", "(PlayAnimp=BAG_SOLDAT_PIERRE,2)" },
        { "(HidePerso=BAG_SOLDAT_PIERRE)", "(HideObjet=BAG_PIERRES_GARDE)" });
}

void ldmorts(Setup& s)
{
    s.object(kLower, !s.is1(85), "LDM_PLUMES");
    // Starts with all three frescoes hidden, then applies 80, 44 and 54 in that order, each later
    // step hiding the fresco before it. With all three at 1 only LDM_FRESQUE3 stays shown.
    s.texts({ "(HideObjet=LDM_FRESQUE1)", "(HideObjet=LDM_FRESQUE2)", "(HideObjet=LDM_FRESQUE3)" });
    if (s.is1(80))
        s.text("(ShowObjet=LDM_FRESQUE1)");
    if (s.is1(44))
        s.texts({ "(HideObjet=LDM_FRESQUE1)", "(ShowObjet=LDM_FRESQUE2)" });
    if (s.is1(54))
        s.texts({ "(ShowObjet=LDM_ANKHPR)", "(HideObjet=LDM_FRESQUE2)", "(ShowObjet=LDM_FRESQUE3)" });
    if (s.is1(87) && s.zero(69))
        s.texts({ "(showobjet=LDM_BALANCE_PR)", "(hideobjet=LDM_BALANCEPE)" });
    else
        s.texts({ "(showobjet=LDM_BALANCEPE)", "(hideobjet=LDM_BALANCE_PR)" });
    // Any nonzero 560 hides the fishermen and the fish; otherwise the fishermen show and the fish
    // waits for 87.
    if (s.set(560)) {
        s.texts({ "(hideperso=LDM_PECHEUR01)", "(hideperso=LDM_PECHEUR02)", "(hideobjet=LDM_POISSON2)" });
    } else {
        s.texts({ "(showperso=LDM_PECHEUR01)", "(showperso=LDM_PECHEUR02)" });
        s.object(kLower, s.is1(87), "LDM_POISSON2");
    }
    s.object(kLower, !s.is1(66), "LDM_ANKH");
    s.object(kLower, s.is1(54), "LDM_ANKHPR");
    if (s.is1(85)) {
        s.text("(hideobjet=LDM_PLUMES)");
        for (std::size_t k = 0; k < 10; ++k) {
            // Plumes 0 to 9 follow variables 535 to 544. With 538 at 1, k = 3 gives
            // "(showobjet=LDM_PLUME3,1)" and "(hideobjet=COF_PLUME3)".
            if (s.is1(535 + k)) {
                s.verb("showobjet", fmt::format("LDM_PLUME{},1", k));
                s.verb("hideobjet", fmt::format("COF_PLUME{}", k));
            } else {
                s.verb("showobjet", fmt::format("COF_PLUME{}", k));
            }
        }
    } else {
        // Has the last word on LDM_PLUMES while 85 is not 1: the command at the top of the routine
        // shows it, and this hides it again unless 76 is 1.
        s.object(kLower, s.is1(76), "LDM_PLUMES");
        for (std::size_t k = 0; k < 10; ++k)
            s.verb("hideobjet", fmt::format("COF_PLUME{}", k));
    }
    s.text("(showperso=CHF_PSYCHOP)");
}

void mmarchd(Setup& s)
{
    bool const opened = s.set(119);
    s.person(kCaps, !opened, "MMA_CHAT");
    s.object(kCaps, !opened, "MMA_COUVERCLE");
    s.object(kCaps, opened, "MMA_COUVERCLEOUVERT");
    s.object(kCaps, !s.set(123), "MMA_PIERRE");
    // The ladder and the balcony ladder have separate variables, so with 121 set and 124 at 0
    // neither is shown.
    s.object(kCaps, !s.set(121), "MMA_ECHELLE");
    s.object(kCaps, s.set(124), "MMA_ECHELLEBALCON");
    bool const broken = s.set(889);
    s.object(kCaps, !broken, "MMA_VASE");
    s.object(kCaps, broken, "MMA_VASEBRISE");
}

// For places that are known but need no commands: their rows keep `is_place` true and spare
// `commands` its warning.
void nothing(Setup&) { }

struct Row {
    // Must be written in lower case: the lookup lowers the asked name and then compares bytes.
    std::string_view key;
    // Called without a null check, so every row needs a routine.
    void (*build)(Setup&);
};

// One row a place, keyed by its world file name in lower case.
constexpr std::array<Row, 11> kRows { {
    { "rhea.wam", nothing },
    { "paleo.wam", paleo },
    { "pmagi.wam", pmagi },
    { "cfuner.wam", cfuner },
    { "hoggar.wam", hoggar },
    { "jardin.wam", jardin },
    { "ldmorts.wam", ldmorts },
    { "mmarchd.wam", mmarchd },
    { "couloir.wam", nothing },
    { "tourmagi.wam", nothing },
    { "interdim.wam", nothing },
} };

// Expects a name already in lower case; null means no such place.
Row const* row_of(std::string_view lower)
{
    for (auto const& row : kRows)
        if (row.key == lower)
            return &row;
    return nullptr;
}

} // namespace

bool is_place(std::string_view name) { return row_of(quelvara_base::ascii_lowercase(name)) != nullptr; }

std::vector<std::string> commands(std::string_view name, std::span<const std::int32_t> vars)
{
    std::string const lower = quelvara_base::ascii_lowercase(name);
    Row const* row = row_of(lower);
    if (!row) {
        quelvara_base::log::warn(kWamSetupLog, "{}: no CHANGEWAM commands (not a game place)", lower);
        return {};
    }
    Setup s(vars);
    row->build(s);
    return s.take();
}

} // namespace quelvara3_engine::core::wam_setup
