// Game 3's and the 2004 edition's command set, their world routines, waits
// and puzzle scan, and their starts and save restores.
#include "quelvara2_engine/script/script.h"

#include "quelvara2_engine/script/precision.h"
#include "quelvara_base/log.h"
#include "quelvara_base/text.h"
#include "quelvara_formats/c_number.h"

#include <algorithm>

namespace quelvara2_engine::script {

namespace dn = quelvara2_data::defnames;
using host::AnimOp;
using host::FollowerOp;
using host::PuzzleOp;

namespace {
// Carries out script commands for two games, with is_2004 choosing between them where they differ.
// A command arrives as a variable's index and the offset of its operator; set_variables_q3 acts on
// it through the host or the script's state and returns where reading goes on. In game 3, flags
// 1000, 1010 and 1020 plus the world number (1 to 5) remember each world's view, place and
// chapter, which load_vue_monde reads back. Starts and restores load a chapter and then walk its
// init section through init_walk_once, while commands that must wait suspend the script with a
// position to resume from.
constexpr char kQ3Log[] = "quelvara2_engine::script";
// Bounds init_walk_2004 when the init section of each chapter moves on to another: the 1001st
// restart fails instead of looping for good.
constexpr std::size_t kMaxInitRestarts = 1000;

// The order is data: place_index stores a position from this list in a flag that game 3 saves, and
// load_vue_monde turns it back into a file name. Reordering would send old saves to other places,
// and a longer list needs the bound of 13 there raised.
constexpr std::array<std::string_view, 14> kPlaces {
    "ankh", "cfuner", "check", "couloir", "hoggar", "interdim", "jardin",
    "ldmorts", "mmarchd", "paleo", "pmagi", "pyram", "rhea", "tourmagi",
};

bool is_digit(std::uint8_t c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A film line's frame rate: its "fps=" piece, 15 frames a second without one.
std::int32_t film_rate(std::string_view text)
{
    for (auto piece : quelvara_base::split_words_if(text, [](char c) {
             return c == '(' || c == ')' || c == '\t' || c == ' ' || c == ',' || c == ';';
         })) {
        // In "12,fps=25)" the piece is "fps=25" and gives 25. Blanks also split, so "fps = 25"
        // leaves a piece without its equals sign and the rate stays 15.
        if (piece.size() >= 3 && quelvara_base::ascii_iequals(piece.substr(0, 3), "fps")) {
            auto eq = piece.find('=');
            if (eq != std::string_view::npos)
                return quelvara_formats::c_number::atoi(piece.substr(eq + 1));
        }
    }
    return 15;
}

// The case and the .wam ending do not matter: "Paleo.WAM" gives 9. An unlisted name gives -1,
// which load_vue_monde later refuses.
std::int32_t place_index(std::string_view wam)
{
    auto lower = quelvara_base::ascii_lowercase(wam);
    std::string_view base = lower;
    if (base.ends_with(".wam"))
        base.remove_suffix(4);
    for (std::size_t i = 0; i < kPlaces.size(); ++i)
        if (kPlaces[i] == base)
            return static_cast<std::int32_t>(i);
    return -1;
}

// Digits, underscores and blanks are dropped, so "DISQUE_1" becomes "disque".
std::string letters_lower(std::string_view s)
{
    std::string out;
    for (char c : s)
        if (is_letter(c))
            out.push_back(quelvara_base::ascii_lower(c));
    return out;
}
} // namespace

// ---- Command set ----

Step Script::set_variables_q3(Host& host, bool in_cmd, std::size_t o, std::size_t id)
{
    // o is the operator's offset and v the first character of the value. The branches below are
    // tried in order and the first match returns, so a special case has to stand before the
    // general one. id must lie within vars, as slot refers straight into it.
    auto const v = o + 1;
    auto const line_end = after_cr(in_cmd, o);
    auto& slot = vars[id];
    auto named = [&](std::string_view name) { return is_var(id, name); };
    auto is = [&](std::size_t k) { return keys[k] == id; };
    auto b = buffer(in_cmd);
    // Gives the buffer's size when there is no comma.
    auto first_comma_after = [&](std::size_t from) {
        while (from < b.size() && b[from] != ',')
            ++from;
        return from;
    };
    auto name_end = [&](std::size_t from) {
        while (from < b.size() && (is_letter(static_cast<char>(b[from])) || is_digit(b[from]) || b[from] == '_'))
            ++from;
        return from;
    };
    // Numbers after the first: skip the previous one's digits, then the
    // bytes up to the next digit (a 0 byte stops), and read a C integer.
    auto next_numbers = [&](std::size_t count, std::int32_t* out) {
        // For (PLAYVOICE=3,10,20,30,40) this starts on the 3, already read as the first number,
        // and the loop then delivers 10, 20, 30 and 40.
        std::size_t p = v;
        while (p < b.size() && (b[p] == ' ' || b[p] == '\t' || b[p] == '+' || b[p] == '-'))
            ++p;
        for (std::size_t i = 0; i < count; ++i) {
            while (p < b.size() && is_digit(b[p]))
                ++p;
            while (p < b.size() && b[p] != 0 && !is_digit(b[p]))
                ++p;
            out[i] = c_int(in_cmd, p);
        }
    };

    // The file name runs from the equals sign to the closing bracket. A failed load still returns
    // this line's end, with ok false.
    if (is(key::ChangeWam) || named("CHANGEWAM")) {
        std::size_t eq = o;
        while (eq < b.size() && b[eq] != '=')
            ++eq;
        return { load_wam_q3(host, text_until(in_cmd, eq + 1, ")")), line_end };
    }
    // This stands before the command tests, so ++ on a command's variable, such as the view's,
    // changes the stored number and does not run the command. The sum is unsigned so that
    // 2147483647 plus one wraps to the lowest value instead of overflowing a signed integer.
    if (has(in_cmd, o, "++") || has(in_cmd, o, "--")) {
        auto delta = byte(in_cmd, o) == '+' ? 1u : static_cast<std::uint32_t>(-1);
        slot = static_cast<std::int32_t>(static_cast<std::uint32_t>(slot) + delta);
        return { true, line_end };
    }
    if (is_2004 && has(in_cmd, o, "+=")) {
        std::int32_t d = 0;
        if (is_digit(byte(in_cmd, o + 2))) {
            d = c_int(in_cmd, o + 2);
        } else {
            // The operand may be another variable or NumFramePerso with a character in brackets.
            // The word stops at the opening bracket, so the character's name starts at k + 1, and
            // the frame is asked of the host at that moment. An unknown word adds 0.
            std::string word;
            std::size_t k = o + 2;
            while (k < b.size() && b[k] != '(' && b[k] != ')' && b[k] != ',' && b[k] != 0) {
                word.push_back(quelvara_base::ascii_upper(static_cast<char>(b[k])));
                ++k;
            }
            auto found = defnames.id(dn::kVariables, word);
            if (found && *found == keys[key::NumFramePerso])
                d = host.perso_frame_2004(id_of(dn::kCharacters, in_cmd, k + 1));
            else if (found && *found < vars.size())
                d = vars[*found];
        }
        slot = static_cast<std::int32_t>(static_cast<std::uint32_t>(slot) + static_cast<std::uint32_t>(d));
        return { true, line_end };
    }
    if (is_2004 && has(in_cmd, o, "-=")) {
        slot = static_cast<std::int32_t>(static_cast<std::uint32_t>(slot) - static_cast<std::uint32_t>(c_int(in_cmd, o + 2)));
        return { true, line_end };
    }

    // Read for every command, including those whose value is text; these take their text from v
    // and leave n alone.
    auto n = c_int(in_cmd, v);
    // The angle limit commands store 999 as -1, the value the starts also give LimiteAngleWarpX.
    auto limit_n = n == 999 ? -1 : n;

    // A question mark as value starts no film and falls through to the plain assignment at the
    // end.
    if (is(key::Cinema) && byte(in_cmd, v) != '?')
        return { true, cinema(host, in_cmd, o, n, is_2004) };
    if (is_2004 && (named("INITPUZZLE") || named("STARTPUZZLE") || named("FINPUZZLE"))) {
        auto op = named("INITPUZZLE") ? PuzzleOp::Init : named("STARTPUZZLE") ? PuzzleOp::Start : PuzzleOp::Fin;
        host.puzzle_2004_with_script(op, text_until(in_cmd, v, ")"), *this);
        // Only Start suspends, and only for a line of the chapter itself. The host receives the
        // whole script, so resume_pos is set after the call to make this line's end the position
        // kept.
        if (op == PuzzleOp::Start) {
            if (!in_cmd) {
                suspended = true;
                suspended_companion = true;
            }
        }
        resume_pos = line_end;
        return { true, line_end };
    }
    if (named("ANGLEMONS") || named("ANGLEDAME"))
        return { true, line_end };
    if (is(key::AngleWarpX) || is(key::AngleWarpY) || is(key::AngleWarpXNow) || is(key::AngleWarpYNow)) {
        auto d = n;
        // Values from 500 up encode negative angles: 530 becomes -30, while 499 stays as it is.
        if (is_2004 && is(key::AngleWarpY) && n > 499)
            d = 500 - n;
        auto r = q3::deg_to_rad_q3(precision, d);
        // Entries 0 and 1 hold the yaw and pitch the script works from, 2 and 3 the arrival angles
        // of the next view. The plain commands set one angle and copy the other across, so that
        // the arrival pair is complete; the Now commands turn the camera at once and leave the
        // arrival pair alone.
        if (is(key::AngleWarpX)) {
            view_limits[0] = r;
            view_limits[2] = r;
            view_limits[3] = view_limits[1];
        } else if (is(key::AngleWarpY)) {
            view_limits[1] = r;
            view_limits[2] = view_limits[0];
            view_limits[3] = r;
        } else if (is(key::AngleWarpXNow)) {
            view_limits[0] = r;
            host.turn_now(1, r);
        } else {
            view_limits[1] = r;
            host.turn_now(0, r);
        }
        return { true, line_end };
    }
    // One number sets a symmetric range: 40 gives a minimum of -40 and a maximum of 40.
    if (is_2004 && is(key::LimiteAngleWarpX)) {
        set_var("LIMITEANGLEWARPXMIN", -limit_n);
        set_var("LIMITEANGLEWARPXMAX", limit_n);
        slot = limit_n;
        return { true, line_end };
    }
    // Setting either bound also updates the common limit, so the two forms do not drift apart
    // there.
    if (is_2004 && (named("LIMITEANGLEWARPXMIN") || named("LIMITEANGLEWARPXMAX"))) {
        set_key(key::LimiteAngleWarpX, limit_n);
        slot = limit_n;
        return { true, line_end };
    }
    if (is(key::LimiteAngleWarpX) || is(key::LimiteAngleWarpY)) {
        slot = limit_n;
        return { true, line_end };
    }
    if (is(key::Sacados)) {
        // The negation prefix takes four characters from o + 1, which puts the object's name at o
        // + 5.
        if (at_ci(in_cmd, v))
            bag_remove(id_of(dn::kObjects, in_cmd, o + 5));
        else
            bag_take(host, in_cmd, v);
        return { true, line_end };
    }
    if (named("PERSOJOUEUR")) {
        quelvara_base::log::info(kQ3Log, "PersoJoueur: {}", line_text(in_cmd, v));
        return { true, line_end };
    }
    if (is(key::Chapter)) {
        // The flag is written after the change and from saved_chapter, not from n, so it records
        // the chapter the script then holds. load_vue_monde returns to it.
        auto r = change_chapter(host, n);
        if (!is_2004)
            if (auto w = world_slot())
                set_flag(1020 + static_cast<std::int64_t>(*w), saved_chapter);
        return r;
    }
    if (is(key::Vue)) {
        set_vue(host, n);
        return { true, line_end };
    }
    if (named("LOADVUEMONDE"))
        return load_vue_monde(host);
    // Only notes the view and whether the world has it; nothing is entered here.
    if (is(key::NextVue)) {
        next_view_known = host.has_view(n);
        next_view = n;
        slot = n;
        return { true, line_end };
    }
    // Accepted without effect; returning here also keeps the plain assignment at the end from
    // storing the value.
    if (is(key::Disable) || is(key::Sujet))
        return { true, line_end };
    if (is(key::KillSuj) || is(key::DisableSuj) || is(key::EnableSuj) || (is_2004 && named("CREATESUJ"))) {
        // key::Count stands for CREATESUJ, which has no key of its own here.
        auto which = is(key::KillSuj) ? key::KillSuj : is(key::DisableSuj) ? key::DisableSuj : is(key::EnableSuj) ? key::EnableSuj : key::Count;
        subjects_command(host, in_cmd, v, which);
        return { true, line_end };
    }
    if (is(key::ClearSuj)) {
        auto c = id_of(dn::kCharacters, in_cmd, v);
        // An id outside 0 to 255 is ignored.
        if (c >= 0 && c <= 255)
            subjects.set_count(static_cast<std::uint32_t>(c), 0);
        return { true, line_end };
    }
    if (is(key::Dial))
        return { true, is_2004 ? dial_2004(host, in_cmd, o) : dial_q3(host, in_cmd, o) };
    if (is_2004 && named("PLAYERNAME")) {
        // Without an answer from the host the variable keeps its value.
        if (auto a = host.player_name_2004(text_until(in_cmd, v, ";")))
            slot = *a;
        return { true, line_end };
    }
    if (is_2004 && (named("ENABLEZONE") || named("DISABLEZONE"))) {
        host.zone_by_name_2004(text_until(in_cmd, v, ")"), named("ENABLEZONE"));
        return { true, line_end };
    }
    if (is_2004 && named("SPRPLEINECRAN")) {
        auto text = text_until(in_cmd, v, ")");
        auto trimmed = quelvara_base::trim_ascii(text);
        // A text that starts with 0 is passed on as no name at all.
        if (trimmed.starts_with('0'))
            host.spr_plein_ecran_2004(std::nullopt);
        else
            host.spr_plein_ecran_2004(trimmed);
        return { true, line_end };
    }
    if (is_2004 && named("VUEANGLES")) {
        // The switch is off just while set_vue enters the view, and is turned on afterwards
        // whatever it was before.
        host.view_turn_2004(false);
        set_vue(host, n);
        host.view_turn_2004(true);
        return { true, line_end };
    }
    if (is_2004 && named("CHANGETYPEOBJET")) {
        auto object = id_of(dn::kObjects, in_cmd, v);
        host.change_click_kind_2004(object, 2, c_int(in_cmd, first_comma_after(o) + 1));
        return { true, line_end };
    }
    if (is_2004 && named("DISABLEWARP")) {
        host.disable_warp_2004(n != 0);
        return { true, line_end };
    }
    if (is_2004 && named("CLEARSUIVEURS")) {
        // CLEARSUIVEURS=0 does nothing.
        if (n != 0)
            host.followers_2004(FollowerOp::Clear, "");
        return { true, line_end };
    }
    if (is_2004) {
        constexpr std::array<std::pair<std::string_view, FollowerOp>, 4> kFollowers { {
            { "ADDSUIVEUR", FollowerOp::Add },
            { "KILLSUIVEUR", FollowerOp::Kill },
            { "ENABLESUIVEUR", FollowerOp::Enable },
            { "DISABLESUIVEUR", FollowerOp::Disable },
        } };
        for (auto const& [name, op] : kFollowers)
            if (named(name)) {
                host.followers_2004(op, text_until(in_cmd, v, ";"));
                return { true, line_end };
            }
    }
    if (named("PLAYSOUND")) {
        if (is_2004)
            host.play_sound_2004(text_until(in_cmd, v, ")"));
        else
            host.new_sound(fmt::format("sound{:03}.apc", n));
        return { true, line_end };
    }
    if (named("PLAYVOICE")) {
        std::array<std::int32_t, 5> numbers {};
        numbers[0] = n;
        next_numbers(4, numbers.data() + 1);
        if (is_2004)
            host.play_voice_2004(numbers);
        else
            host.play_voice(numbers);
        return { true, line_end };
    }
    if (is(key::StopSound)) {
        if (is_2004)
            host.stop_sound_2004(text_until(in_cmd, v, ")"));
        else
            warn("SetVariables() : STOPSOUND a faire", "");
        return { true, line_end };
    }
    if (is(key::LoadMusik) || is(key::DelMusik))
        return { true, line_end };
    if (is(key::StartMusik) || (is_2004 && named("FADEMUSIK"))) {
        auto text = line_text(in_cmd, v);
        // The name kept is cut to 255 characters, while the host gets the whole text.
        music_name = text.substr(0, 255);
        // Restored after the host call, so starting or fading music neither adds nor loses a
        // pending click.
        bool saved = click_pending;
        if (!is(key::StartMusik))
            host.fade_music_2004(text);
        else if (is_2004)
            host.start_music_2004(text);
        else
            (void)host.start_music(text);
        click_pending = saved;
        return { true, line_end };
    }
    if (is(key::StopMusik)) {
        if (is_2004)
            host.stop_music_2004(line_text(in_cmd, v));
        else
            host.stop_music();
        return { true, line_end };
    }
    if (is_2004 && named("TANGAGEWARP")) {
        std::array<std::int32_t, 6> numbers {};
        // With 0 as the first number the six others stay 0; otherwise they are the six that follow
        // it.
        if (n != 0)
            next_numbers(6, numbers.data());
        host.tangage_warp_2004(n, numbers);
        return { true, line_end };
    }
    // Starts from the yaw and pitch left by the AngleWarp commands, so these have to come before
    // it in the script. The command does not wait; WAITFORRECALAGE does.
    if (named("INITRECALAGE")) {
        (void)host.init_recalage(view_limits[0], view_limits[1]);
        return { true, line_end };
    }
    if (named("DISPLAY")) {
        host.display();
        return { true, line_end };
    }
    if (named("WAITFORRECALAGE")) {
        q3_state.wait_recalage = true;
        suspend_unless(in_cmd, line_end);
        return { true, line_end };
    }
    if (is(key::DeposeObj)) {
        warn("SetVariables() : DEPOSEOBJ a faire", "");
        slot = n;
        return { true, line_end };
    }
    if (is(key::HidePerso) || is(key::HideObjet)) {
        std::int32_t kind = is(key::HidePerso) ? 1 : 2;
        auto sprite = id_of(kind == 1 ? dn::kCharacters : dn::kObjects, in_cmd, v);
        auto end = name_end(v);
        // A comma straight after the name sets the last argument of hide; what follows the comma
        // is not read here.
        hide(host, sprite, kind, byte(in_cmd, end) == ',');
        return { true, after_cr(in_cmd, end) };
    }
    if (is(key::ShowPerso)) {
        auto c = id_of(dn::kCharacters, in_cmd, v);
        auto end = name_end(v);
        // The frame is optional: "NAME,12" shows frame 12, a bare name frame 0. The search stops
        // at the line's end so that a comma on a later line is not taken.
        std::int32_t frame = 0;
        for (std::size_t k = end; k < b.size() && b[k] != '\r' && b[k] != 0; ++k)
            if (b[k] == ',') {
                frame = c_int(in_cmd, k + 1);
                break;
            }
        show(host, c, 1, frame);
        return { true, after_cr(in_cmd, end) };
    }
    if (is(key::ShowObjet)) {
        show(host, id_of(dn::kObjects, in_cmd, v), 2, 0);
        return { true, line_end };
    }
    if (is(key::LoadAnim))
        return { true, line_end };
    for (auto k : { key::PlayAnimP, key::PlayAnimO, key::ContinueAnim, key::StopAnim, key::GotoFramePerso,
             key::GotoFrameObjet, key::AnimTheFrame, key::AddFramePerso, key::AddFrameObjet })
        if (is(k))
            return { true, anim_command(host, in_cmd, o, k) };
    bool cut_p = named("PLAYCUTANIMP");
    bool sup_p = named("SUPFRAMEPERSO");
    bool wait_p = named("WAITFORFINANIMP");
    if (cut_p || named("PLAYCUTANIMO") || sup_p || named("SUPFRAMEOBJET") || wait_p || named("WAITFORFINANIMO")) {
        // These six commands share one form, a name and then a number after the first comma; kind
        // 1 selects the character table and 2 the object table.
        std::int32_t kind = (cut_p || sup_p || wait_p) ? 1 : 2;
        auto sprite = id_of(kind == 1 ? dn::kCharacters : dn::kObjects, in_cmd, v);
        auto comma = first_comma_after(o);
        auto m = c_int(in_cmd, comma + 1);
        if (named("PLAYCUTANIMP") || named("PLAYCUTANIMO")) {
            // The cut comes first, then the sprite is hidden and shown again with the same number
            // as its frame.
            host.anim_cut(kind, sprite, m);
            hide(host, sprite, kind, false);
            show(host, sprite, kind, m);
            return { true, line_end };
        }
        if (named("SUPFRAMEPERSO") || named("SUPFRAMEOBJET")) {
            host.anim(AnimOp { host::kAnimSupFrame, 0, kind, sprite, m });
            return { true, after_cr(in_cmd, comma + 1) };
        }
        // The wait is recorded with kind, sprite and number before the script is suspended, as
        // these three values identify what it waits for.
        q3_state.wait_anim = true;
        q3_state.wait_anim_values = { static_cast<std::uint32_t>(kind), static_cast<std::uint32_t>(sprite), static_cast<std::uint32_t>(m) };
        suspend_unless(in_cmd, line_end);
        return { true, line_end };
    }
    if (named("UNANIMATE") || named("ANIMATE")) {
        warn("SetVariables() : %s non porté", named("ANIMATE") ? "ANIMATE" : "UNANIMATE");
        return { true, line_end };
    }
    if (named("WAITFORFLAG")) {
        q3_state.wait_flag = true;
        q3_state.wait_flag_number = static_cast<std::uint32_t>(n);
        suspend_unless(in_cmd, line_end);
        return { true, line_end };
    }
    if (is(key::Exit)) {
        quelvara_base::log::info(kQ3Log, "SetVariables: EXIT : QvlMain_FlagQuit=true");
        host.exit_credits();
        slot = n;
        // Returning the buffer's end instead of the line's leaves the caller no further command to
        // read.
        return { true, b.size() };
    }
    if (is_2004 && is(key::Credits)) {
        host.credits();
        suspend_unless(in_cmd, line_end);
        slot = n;
        return { true, line_end };
    }
    if (is(key::ObjetEnMain)) {
        // A leading 0 empties the hand. Otherwise game 3 takes the object as named, while the 2004
        // edition first requires it in the bag and keeps the hand unchanged if it is not there.
        if (byte(in_cmd, v) == '0') {
            slot = 0;
            empty_hand();
        } else {
            auto object = id_of(dn::kObjects, in_cmd, v);
            bool held = std::ranges::any_of(bag, [&](BagEntry const& e) { return e.object == object; });
            if (!is_2004 || held)
                hold(object);
            else
                quelvara_base::log::warn(kQ3Log, "QvlInterfaceJeu_SetObjetEnMain() : id invalide ({}).", object);
        }
        return { true, line_end };
    }
    if (named("SAVE")) {
        host.quick_save(n, *this);
        return { true, line_end };
    }
    if (named("LOAD")) {
        host.quick_load(n, *this);
        // The buffer is fetched again because the load receives this script and can replace its
        // chapter; b describes the buffer from before the call.
        return { true, buffer(in_cmd).size() };
    }
    if (!is_2004 && is(key::Monde)) {
        slot = n;
        q3_state.world = static_cast<std::uint32_t>(n);
        // The bag belongs to the world and is rebuilt from flags. Flag 1100 + k holds the world in
        // which object k is carried, and the low byte of flag 1500 + k goes into the entry: with
        // flag 1107 at 2, entering world 2 puts object 7 in the bag. World 0 leaves the bag empty.
        // The host is told last, when the bag and hand already match the new world.
        bag.clear();
        if (n != 0)
            for (std::int32_t k = 0; k < 400; ++k)
                if (flag_value(1100 + k) == n)
                    bag.push_back(BagEntry { k, n, static_cast<std::uint8_t>(flag_value(1500 + k) & 0xff) });
        hand_sprite = 0;
        hand_changed = false;
        (void)host.set_monde(n);
        return { true, line_end };
    }
    if (is(key::ChangeCd)) {
        if (is_2004)
            host.change_cd_2004(n);
        else if (disc_swap)
            host.change_cd_q3(n);
        else
            slot = n;
        return { true, line_end };
    }
    // A variable that no branch above claimed is simply stored. A new command needs its branch
    // before this point.
    slot = n;
    return { true, line_end };
}

// ---- Films and dialogues ----

std::size_t Script::cinema(Host& host, bool in_cmd, std::size_t o, std::int32_t n, bool is_2004)
{
    auto line_end = after_cr(in_cmd, o);
    // The 2004 host gets the text from the operator on, game 3's the number and the rate:
    // (CINEMA=12,fps=25) asks for film 12 at 25.
    bool started = is_2004 ? host.play_cinema_2004(line_text(in_cmd, o))
                           : host.play_cinema(n, film_rate(line_text(in_cmd, o + 1)));
    // Pending clicks are dropped whether or not the film starts, but the script is suspended only
    // for a film that did.
    click_pending = false;
    click_pending_after = false;
    click_state = 0;
    if (started)
        suspend_unless(in_cmd, line_end);
    return line_end;
}

// The dialogue is a number or a variable holding one. Letters are removed before the number is
// read, so "12,voixoff)" gives 12; a result of 0 makes the value be looked up as a variable name,
// and an unknown name gives dialogue 0.
std::size_t Script::dial_q3(Host& host, bool in_cmd, std::size_t o)
{
    auto v = o + 1;
    auto line_end = after_cr(in_cmd, o);
    auto text = line_text(in_cmd, v);
    std::string digits;
    for (char c : text)
        if (!is_letter(c))
            digits.push_back(c);
    auto d = quelvara_formats::c_number::atoi(digits);
    if (d == 0) {
        auto found = defnames.find(dn::kVariables, view(in_cmd, v));
        d = found && *found < vars.size() ? vars[*found] : 0;
    }
    bool voice_over = text.find("voixoff") != std::string::npos;
    suspend_unless(in_cmd, line_end);
    // True means that no dialogue started, so the clicked character and the subject are reset
    // here.
    if (host.dial_start_q3(d, voice_over)) {
        set_key(key::ClicPerso, 0);
        set_key(key::Sujet, -2);
    }
    return line_end;
}

// The text goes to the host unparsed, with the suspension requested first.
std::size_t Script::dial_2004(Host& host, bool in_cmd, std::size_t o)
{
    auto line_end = after_cr(in_cmd, o);
    suspend_unless(in_cmd, line_end);
    host.dial_2004(line_text(in_cmd, o + 1));
    return line_end;
}

// ---- Flag items of the 2004 edition ----

std::size_t Script::set_flag_2004(bool in_cmd, std::size_t p, std::int32_t k)
{
    auto b = buffer(in_cmd);
    auto line_end = after_cr(in_cmd, p);
    std::size_t op = p;
    while (op < b.size() && b[op] != '+' && b[op] != '-' && b[op] != '=')
        ++op;
    if (op >= b.size())
        return line_end;
    auto c = byte(in_cmd, op + 1);
    auto first = b[op];
    std::optional<std::int64_t> result;
    auto current = static_cast<std::int64_t>(flag_value(k));
    if (first == '+' && c == '+')
        result = current + 1;
    else if (first == '+' && c == '=')
        result = current + c_int(in_cmd, op + 2);
    else if (first == '-' && c == '-')
        result = current - 1;
    else if (first == '-' && c == '=')
        result = current - c_int(in_cmd, op + 2);
    else if (first == '=' && is_digit(c))
        result = c_int(in_cmd, op + 1);
    if (!result)
        return line_end;
    if (k < 0 || static_cast<std::size_t>(k) >= flags.size()) {
        warn("SetVariables: flag hors table", std::to_string(k));
        return line_end;
    }
    // The sum is made in 64 bits and cut to the low 32 here, so it wraps rather than overflowing.
    flags[static_cast<std::size_t>(k)] = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(*result)));
    return line_end;
}

// ---- Worlds of game 3 ----

bool Script::load_wam_q3(Host& host, std::string const& name)
{
    if (!host.load_wam(name)) {
        stop = true;
        return false;
    }
    wam_name = name;
    if (is_2004)
        return true;
    // Set before wam_commands is called, because that call is given the flags.
    set_flag(897, quelvara_base::ascii_lowercase(name) == "interdim.wam" ? 1 : 0);
    run_commands_saved(host, host.wam_commands(name, flags));
    // Read after the file's commands have run, so a world change among them counts. In world 2,
    // "paleo.wam" stores 9 in flag 1012. Outside worlds 1 to 5 the script fails although the file
    // has been loaded.
    auto w = q3_state.world;
    if (w >= 1 && w <= 5) {
        set_flag(1010 + static_cast<std::int64_t>(w), place_index(name));
        return true;
    }
    fail(fmt::format("Vous vous foutez de moi ? - {} (monde {})", "Changewam", w));
    return false;
}

// Brings back the current world as it was left. For world 2 it reads the place from flag 1012, the
// view from 1002 and the chapter from 1022, in that order, since a view can be entered only once
// its world file is loaded.
Step Script::load_vue_monde(Host& host)
{
    auto w = q3_state.world;
    if (w < 1 || w > 5) {
        fail(fmt::format("Vous vous foutez de moi ? - {} (monde {})", "LoadVueMonde", w));
        return { false, 0 };
    }
    auto i = flag_value(1010 + static_cast<std::int64_t>(w));
    if (i < 0 || i > 13) {
        fail(fmt::format("LoadVueMonde: pas de wam pour le monde {}", w));
        return { false, 0 };
    }
    if (!load_wam_q3(host, std::string(kPlaces[static_cast<std::size_t>(i)]) + ".wam"))
        return { false, 0 };
    set_vue(host, flag_value(1000 + static_cast<std::int64_t>(w)));
    return change_chapter(host, flag_value(1020 + static_cast<std::int64_t>(w)));
}

// Keeps the view that load_vue_monde will return to; the 2004 edition has no such record.
void Script::note_world_view(std::int32_t v)
{
    if (is_2004)
        return;
    auto w = q3_state.world;
    if (w >= 1 && w <= 5)
        set_flag(1000 + static_cast<std::int64_t>(w), v);
    else
        fail(fmt::format("Vous vous foutez de moi ? - {} (monde {})", "Vue", w));
}

// Runs the first /puz section whose condition holds, at most one per call, and keeps label up to
// date on the way to it.
void Script::puz_scan_2004(Host& host)
{
    std::size_t k = 0;
    while (k < chapter_len && !error) {
        if (label_at(k))
            label = c_int(false, k + 1);
        if (chapter_has(k, "/puz")) {
            auto c = eval_condition(host, k + 4);
            if (c.ok) {
                // The condition returns the position of the carriage return, so + 2 lands on the
                // first line of the section.
                run_section(host, c.pos + 2);
                return;
            }
        }
        // Comment lines are skipped whole, so a /puz inside one is not tried.
        if (at(k) == '#') {
            while (k < chapter_len && at(k) != '\r')
                ++k;
            k += 2;
            continue;
        }
        ++k;
    }
}

// ---- Starts ----

bool Script::boot_q3(Host& host)
{
    flags.assign(kFlagsQ3, 0);
    subjects.reset_q3();
    set_key(key::LimiteAngleWarpY, 70);
    set_key(key::LimiteAngleWarpX, -1);
    set_key(key::NearW77, 6);
    // The world flags are defined for worlds 1 to 5 only, so a valid world is needed before the
    // init section runs.
    q3_state.world = 1;
    click_pending = false;
    click_state = 0;
    set_key(key::Chapter, saved_chapter);
    resume_pos = kNoPosition;
    if (!load_chapter(host, static_cast<std::uint8_t>(saved_chapter & 0xff))) {
        fail(fmt::format("chapitre {} introuvable", saved_chapter));
        return false;
    }
    if (is_2004)
        return true;
    return init_walk_once(host);
}

// Clears flags, bag and subjects but, unlike new_game_2004_at, keeps the variables apart from
// GAMEOVER. The clearing comes first because the chapter command itself writes flags.
bool Script::new_game_q3(Host& host)
{
    std::fill(flags.begin(), flags.end(), 0);
    set_var("GAMEOVER", 0);
    bag.clear();
    subjects.reset_q3();
    run_command(host, "(chapter=600)");
    close_interrupt(host);
    return !error;
}

bool Script::new_game_2004_at(Host& host, std::int32_t c)
{
    subjects.reset_q3();
    bag.clear();
    shown.clear();
    // Emptied before the keys are set below, which would otherwise be lost.
    std::fill(vars.begin(), vars.end(), 0);
    std::fill(flags.begin(), flags.end(), 0);
    set_key(key::LimiteAngleWarpY, 50);
    set_key(key::LimiteAngleWarpX, -1);
    set_key(key::Chapter, c);
    saved_chapter = c;
    if (!load_chapter(host, static_cast<std::uint8_t>(c & 0xff))) {
        fail("Fichier scenar non trouve");
        return false;
    }
    // A failed init section is logged and does not return by itself; the result depends on whether
    // error was set.
    if (!init_walk_once(host))
        quelvara_base::log::error(kQ3Log, "PB avec la zone INIT du Fichier scenar");
    return !error;
}

// Keeps the walk from nesting. A call made while a walk is running returns true at once, and the
// running walk carries on, starting over if restart_init was set.
bool Script::init_walk_once(Host& host)
{
    if (in_init)
        return true;
    in_init = true;
    bool ok = is_2004 ? init_walk_2004(host) : init_walk(host);
    in_init = false;
    return ok;
}

// Walks the init section from /INIT to /FININIT, running plain /set lines and those under a /con
// whose condition holds. A suspended or stopped script ends the walk with true, as this is no
// failure; a missing marker is one.
bool Script::init_walk_2004(Host& host)
{
    auto find_init = [&]() -> std::optional<std::size_t> {
        for (std::size_t k = 0; k + 5 <= chapter.size(); ++k)
            if (chapter_has(k, "/INIT"))
                return k;
        return std::nullopt;
    };
    auto init = find_init();
    if (!init) {
        fail("RunInit: no /INIT");
        return false;
    }
    // Steps over the five characters of /INIT and its two-byte line break.
    std::size_t w = *init + 7;
    std::size_t restarts = 0;
    while (w < kChapterBuffer) {
        std::size_t r = 0;
        // After a chapter change the old offsets mean nothing, so /INIT is looked up again in the
        // chapter now loaded.
        if (restart_init) {
            restart_init = false;
            if (++restarts > kMaxInitRestarts) {
                fail("RunInit: endless chapter changes");
                return false;
            }
            init = find_init();
            if (!init) {
                fail("RunInit: no /INIT");
                return false;
            }
            r = search_set_cool(host, *init + 7);
        } else {
            r = search_set_cool(host, w);
            if (suspended || stop)
                return true;
        }
        if (error)
            return false;
        if (chapter_has(r + 1, "/con"))
            r = r + 1;
        std::size_t p = r + 1;
        bool run_lines = true;
        if (chapter_has(r, "/con")) {
            auto c = eval_condition(host, r + 4);
            if (c.ok) {
                quelvara_base::log::debug(kQ3Log, "Condition verifiee INIT : {}", line_text(false, r));
                p = c.pos + 2;
            }
            // If the condition fails, or no /set follows it, everything up to the next /con or
            // /FININIT is passed over.
            if (!c.ok || !chapter_has(p, "/set")) {
                std::size_t k = p;
                while (k < kChapterBuffer && at(k) != '\r')
                    ++k;
                k += 2;
                while (k < kChapterBuffer && !chapter_has(k, "/con") && !chapter_has(k, "/FININIT"))
                    ++k;
                p = k;
                run_lines = false;
            }
        } else if (chapter_has(r, "/FININIT")) {
            p = r;
        }
        if (run_lines) {
            if (init_skip_once) {
                init_skip_once = false;
            } else {
                // j starts one before p so that p = j + 1 below leaves p in place when the loop
                // has nothing to run: 10 gives 9 and then 10 again.
                std::size_t j = p == 0 ? 0 : p - 1;
                while (p < kChapterBuffer && at(p) != 0) {
                    j = search_set_cool(host, p);
                    if (suspended || stop || error)
                        break;
                    p = j + 1;
                    if (chapter_has(p, "/con"))
                        break;
                    if (chapter_has(j, "/FININIT")) {
                        // One step back makes p = j + 1 land exactly on /FININIT, where the test
                        // further down ends the walk.
                        j = j == 0 ? 0 : j - 1;
                        break;
                    }
                    if (chapter_has(p, "/FININIT"))
                        break;
                }
                if (suspended || stop)
                    return true;
                if (error)
                    return false;
                p = j + 1;
            }
        }
        if (at(p) == '#') {
            while (p < kChapterBuffer && at(p) != '\r')
                ++p;
            p += 1;
        }
        if (chapter_has(p, "/FININIT"))
            return true;
        w = p;
        if (w > 0 && chapter_has(w - 1, "/FININIT"))
            return true;
        if (w <= r && !restart_init)
            w = r + 1; // always move on
    }
    fail("RunInit: no /FININIT");
    return false;
}

// ---- Restores ----

std::optional<std::int32_t> Script::object_by_letters(std::string_view name) const
{
    auto wanted = letters_lower(name);
    auto entries = defnames.entries(dn::kObjects);
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (letters_lower(entries[i].name) == wanted)
            return static_cast<std::int32_t>(i);
    return std::nullopt;
}

// Flags that the save does not mention become 0, and numbers beyond the table are dropped.
void Script::restore_flags(std::span<const std::pair<std::uint32_t, std::int32_t>> saved)
{
    std::fill(flags.begin(), flags.end(), 0);
    for (auto const& [number, value] : saved)
        if (number < flags.size())
            flags[number] = value;
}

// Characters without a record in the save keep their reset state.
void Script::restore_subjects(std::span<const PersoDialogs> dialogs)
{
    subjects.reset_q3();
    for (auto const& d : dialogs) {
        // A record holds 16 subjects; a character saved with more keeps its
        // reset record rather than spilling into its neighbour's.
        if (d.character > 255 || d.subjects.size() > subjects::kSlots)
            continue;
        for (std::size_t m = 0; m < d.subjects.size(); ++m) {
            auto const& s = d.subjects[m];
            subjects.set_entry(d.character, static_cast<std::uint32_t>(m),
                subjects::Subject { s.key, s.value, static_cast<std::uint8_t>(s.enabled ? 1 : 0) });
        }
        subjects.set_count(d.character, static_cast<std::int32_t>(d.subjects.size()));
    }
}

// Replaces the bag with the named objects, each with its parameter from the name table. A name
// matching nothing is logged and left out.
void Script::restore_bag_2004(Host& host, std::span<const std::string> names)
{
    bag.clear();
    auto const entries = defnames.entries(dn::kObjects);
    for (auto const& name : names) {
        // The exact name first: "DISQUE_1" and "DISQUE_2" have the same
        // letters. Saves that wrote names differently still match by letters.
        std::optional<std::int32_t> object;
        if (auto const exact = std::ranges::find_if(entries, [&](auto const& e) { return e.name == name; }); exact != entries.end())
            object = static_cast<std::int32_t>(exact - entries.begin());
        else
            object = object_by_letters(name);
        if (!object) {
            quelvara_base::log::warn(kQ3Log, "Load: objet {} inconnu", name);
            continue;
        }
        bag_add(host, *object, defnames.param_of(dn::kObjects, static_cast<std::size_t>(*object)));
    }
}

// The counterpart of restore_bag_2004: entries with a negative id are left out, and an id past the
// name table gives an empty string.
std::vector<std::string> Script::bag_names_2004() const
{
    std::vector<std::string> out;
    auto entries = defnames.entries(dn::kObjects);
    for (auto const& e : bag) {
        if (e.object < 0)
            continue;
        auto i = static_cast<std::size_t>(e.object);
        out.push_back(i < entries.size() ? entries[i].name : std::string());
    }
    return out;
}

// Restores a game 3 save by running ordinary commands for disc, world and view, with direct
// restores between them. The order matters: the world command clears the bag and refills it from
// flags, so flags and bag are restored after it.
bool Script::load_q3(Host& host, SaveGame const& save)
{
    quelvara_base::log::info(kQ3Log, "-- Debut Load --");
    run_command(host, fmt::format("(changecd={})", save.current_cd));
    if (!host.load_wam(save.wam)) {
        fail(fmt::format("Load: {} introuvable", quelvara_base::shown_bytes(save.wam)));
        return false;
    }
    wam_name = save.wam;
    run_command(host, fmt::format("(monde={})", save.monde));
    // Noted before later steps can change it, so previous_chapter ends up as the chapter played
    // before the load.
    auto kept = saved_chapter;
    restore_flags(save.flags);
    restore_bag_2004(host, save.objects);
    restore_subjects(save.dialogs);
    // Run once the flags are back, since the list of commands is made from them.
    for (auto const& text : host.wam_commands(save.wam, flags))
        run_command(host, text);
    run_command(host, fmt::format("(Vue={})", save.vue));
    // Follows the view command, so that the saved direction has the last word over the one the
    // view was entered with.
    if (save.quaternion)
        host.set_camera_quaternion(*save.quaternion);
    previous_chapter = kept;
    saved_chapter = save.chapitre;
    set_key(key::Chapter, save.chapitre);
    if (!load_chapter(host, static_cast<std::uint8_t>(save.chapitre & 0xff))) {
        fail(fmt::format("SetVariables(): chapitre introuvable scenar\\chapi{:03}.con", save.chapitre));
        return false;
    }
    init_walk_once(host);
    auto w = q3_state.world;
    if (w >= 1 && w <= 5) {
        // The restored flags may hold older values for this world, so its view and chapter are
        // written again from the state after the init section.
        set_flag(1000 + static_cast<std::int64_t>(w), reset_view);
        set_flag(1020 + static_cast<std::int64_t>(w), saved_chapter);
    } else {
        fail(fmt::format("Vous vous foutez de moi ? - {} (monde {})", "Load", w));
    }
    quelvara_base::log::info(kQ3Log, "-- Fin de Load --");
    return !error;
}

// Differs from load_q3 in running the init section before the saved state goes in, so that the
// saved variables, flags, bag and subjects replace whatever the init section set.
bool Script::load_2004(Host& host, SaveGame2004 const& save, std::span<const std::int32_t> variables)
{
    quelvara_base::log::info(kQ3Log, "-- Debut Load --");
    // Visible to the scripts during the load; the saved variables overwrite it further down.
    set_var("LOADING", 1);
    run_command(host, fmt::format("(changecd={})", save.current_cd));
    if (!host.load_wam(save.wam)) {
        fail(fmt::format("Load: {} introuvable", quelvara_base::shown_bytes(save.wam)));
        return false;
    }
    wam_name = save.wam;
    run_command(host, fmt::format("(monde={})", save.monde));
    previous_chapter = saved_chapter;
    // Set for both cases: a walk already running starts over in the new chapter, and a new walk
    // uses it up on its first pass.
    restart_init = true;
    saved_chapter = save.chapitre;
    set_key(key::Chapter, save.chapitre);
    if (!load_chapter(host, static_cast<std::uint8_t>(save.chapitre & 0xff))) {
        fail(fmt::format("SetVariables(): chapitre introuvable scenar\\chapi{:03}.con", save.chapitre));
        return false;
    }
    if (!init_walk_once(host))
        quelvara_base::log::error(kQ3Log, "SetVariables(): PB avec la zone INIT du Fichier scenar");
    shown.clear();
    run_command(host, fmt::format("(Vue={})", save.vue));
    // A save with fewer variables than the table leaves the rest at 0.
    for (std::size_t i = 0; i < kVariableCount; ++i)
        vars[i] = i < variables.size() ? variables[i] : 0;
    restore_flags(save.flags);
    restore_bag_2004(host, save.objects);
    restore_subjects(save.dialogs);
    if (save.quaternion)
        host.set_camera_quaternion(*save.quaternion);
    quelvara_base::log::info(kQ3Log, "-- Fin de Load --");
    return !error;
}

} // namespace quelvara2_engine::script
