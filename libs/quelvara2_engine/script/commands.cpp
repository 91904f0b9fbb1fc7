// Command items (NAME=VALUE): the item reader shared by both command sets,
// the game-2 command table, and the routines both sets use for sprites, the
// inventory, the hand, views, chapters, worlds, dialogues, subjects and
// animations.
#include "quelvara2_engine/script/script.h"

#include "quelvara2_engine/script/precision.h"
#include "quelvara_base/log.h"
#include "quelvara_base/text.h"
#include "quelvara_formats/c_number.h"

#include <algorithm>
#include <cstring>

namespace quelvara2_engine::script {

namespace dn = quelvara2_data::defnames;
using host::AnimOp;

namespace {
constexpr char kCommandsLog[] = "quelvara2_engine::script";
// Each of these ends an item's name, for flag items and NAME alike. The position of the stop
// becomes the operator position, and for a single-character operator the value starts one byte
// later: in (A=5) the stop is '=' and the value is read from '5'.
constexpr std::string_view kNameStops = "!#+,-<=>";

bool is_digit(std::uint8_t c) { return c >= '0' && c <= '9'; }
// Tests plain ASCII ranges on an unsigned byte, so an accented Latin-1 letter ends a name here. It
// is used to find where a sprite's name stops and whether a comma follows directly.
bool is_name_char(std::uint8_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '_';
}
} // namespace

// ---- Item reader ----

Step Script::set_variables(Host& host, bool in_cmd, std::size_t p)
{
    // An earlier failure blocks the items after it: nothing is traced or changed, and the caller
    // gets a false step.
    if (error)
        return { false, 0 };
    auto text = line_text(in_cmd, p);
    quelvara_base::log::debug(kCommandsLog, "interp: SET{}", text);
    if (trace_commands)
        trace_commands->push_back(text);
    // Positions and line numbers are traced for chapter items only, since an offset into the
    // command buffer says nothing about the chapter.
    if (!in_cmd) {
        if (trace_positions)
            trace_positions->push_back(p);
        if (trace_lines) {
            auto end = std::min(p, chapter_len);
            auto lf = std::count(chapter.begin(), chapter.begin() + static_cast<std::ptrdiff_t>(end), std::uint8_t('\n'));
            trace_lines->emplace_back(saved_chapter, static_cast<std::int32_t>(1 + lf));
        }
    }
    auto buf = buffer(in_cmd);
    // The item's '(' (over at most the chapter's length in the chapter).
    std::size_t limit = in_cmd ? buf.size() : std::min(buf.size(), p + chapter_len);
    std::size_t q = p;
    while (q < limit && buf[q] != '(')
        ++q;
    // With no item found, the step is false but still carries the position after this line.
    if (q >= limit)
        return { false, after_cr(in_cmd, p) };

    // Flag items: (FLAGn=value).
    {
        std::string four;
        // Lower-cases the four bytes after '(' so FLAG matches in any case. A digit must follow
        // directly, which leaves names that merely begin with those letters to the variable lookup
        // below.
        for (std::size_t i = 1; i <= 4; ++i)
            four.push_back(quelvara_base::ascii_lower(static_cast<char>(byte(in_cmd, q + i))));
        if (four == "flag" && is_digit(byte(in_cmd, q + 5))) {
            auto number = c_int(in_cmd, q + 5);
            if (is_2004)
                return { true, set_flag_2004(in_cmd, q + 1, number) };
            // For (FLAG12=3), the number is read at q + 5 and gives 12, the scan stops at '=', and
            // the value after it gives 3, so flags[12] becomes 3. A number outside the table is
            // only warned about, and the script goes on with the next line.
            std::size_t s = q + 1;
            while (s < buf.size() && kNameStops.find(static_cast<char>(buf[s])) == std::string_view::npos)
                ++s;
            auto value = c_int(in_cmd, s + 1);
            if (number < 0 || static_cast<std::size_t>(number) >= flags.size())
                warn("SetVariables: flag hors table", std::to_string(number));
            else
                flags[static_cast<std::size_t>(number)] = value;
            return { true, after_cr(in_cmd, q) };
        }
    }

    // NAME, up to the operator.
    std::string name;
    std::size_t o = q + 1;
    while (o < buf.size() && kNameStops.find(static_cast<char>(buf[o])) == std::string_view::npos) {
        // Names are upper-cased before the lookup, so the case used in the script does not matter.
        name.push_back(quelvara_base::ascii_upper(static_cast<char>(buf[o])));
        ++o;
    }
    auto found = defnames.id(dn::kVariables, name);
    // Both command sets index vars with this id without a further check, so the table bound has to
    // be tested here. An unknown name is a script failure, unlike a flag out of range.
    if (!found || *found >= vars.size()) {
        fail("SetVariables: " + (found ? std::string("variable hors table") : dn::message(found.error())));
        return { false, o };
    }
    if (q3)
        return set_variables_q3(host, in_cmd, o, *found);
    return set_variables_q2(host, in_cmd, o, *found);
}

// ---- Game-2 command table ----

Step Script::set_variables_q2(Host& host, bool in_cmd, std::size_t o, std::size_t id)
{
    auto const v = o + 1;
    auto const line_end = after_cr(in_cmd, o);
    // An alias of the variable itself. Commands that return without writing it leave the
    // variable's old value in place, or rely on a helper that stores it through set_key.
    auto& slot = vars[id];

    // Handled before the number is parsed because the value is a text running from '=' to the
    // closing parenthesis. The name is remembered only after a successful load; a failed load sets
    // stop and ends the walk with a false step.
    if (id == keys[key::ChangeWam]) {
        std::size_t eq = o;
        while (eq < buffer(in_cmd).size() && byte(in_cmd, eq) != '=')
            ++eq;
        auto wam = text_until(in_cmd, eq + 1, ")");
        if (host.load_wam(wam)) {
            wam_name = wam;
            return { true, line_end };
        }
        stop = true;
        return { false, line_end };
    }
    // Tested before the command switch, so ++ or -- on a command's variable only changes its
    // number and triggers none of the command's effects. The sum is done in unsigned arithmetic,
    // which wraps: 2147483647 with ++ becomes -2147483648 instead of overflowing a signed integer.
    if (has(in_cmd, o, "++") || has(in_cmd, o, "--")) {
        auto delta = byte(in_cmd, o) == '+' ? 1u : static_cast<std::uint32_t>(-1);
        slot = static_cast<std::int32_t>(static_cast<std::uint32_t>(slot) + delta);
        return { true, line_end };
    }

    auto n = c_int(in_cmd, v);
    std::size_t which = key::Count;
    // Turns the variable's id into a command key that the switch can use. When no key matches,
    // which stays at key::Count and the default case makes a plain assignment.
    for (std::size_t k = 0; k < key::Count; ++k)
        if (keys[k] == id) {
            which = k;
            break;
        }
    auto radians = [&] { return precision::deg_to_rad(precision, n); };
    auto name_end = [&](std::size_t from) {
        while (from < buffer(in_cmd).size() && is_name_char(byte(in_cmd, from)))
            ++from;
        return from;
    };
    auto first_comma_after = [&](std::size_t from) {
        auto b = buffer(in_cmd);
        while (from < b.size() && b[from] != ',')
            ++from;
        return from;
    };

    switch (which) {
    // Returns change_chapter's own position, because line_end was measured in the text that the
    // new chapter replaces.
    case key::Chapter:
        return change_chapter(host, n);
    case key::Vue:
        set_vue(host, n);
        return { true, line_end };
    case key::NextVue:
        // Whether the view exists is recorded beside its number; an unknown view is not a failure
        // at this point, whereas set_vue fails on one.
        next_view_known = host.has_view(n);
        next_view = n;
        slot = n;
        return { true, line_end };
    case key::LimiteAngleWarpX:
    case key::LimiteAngleWarpY:
        // 999 is stored as -1; other values are stored as written.
        slot = n == 999 ? -1 : n;
        return { true, line_end };
    case key::AngleWarpX: {
        auto r = radians();
        // Entries 0 and 1 hold the latest X and Y angles, while 2 and 3 are the pair that set_vue
        // hands to the host on entering a view. Setting one axis therefore also copies the other
        // axis's current angle, so that the pair stays complete.
        view_limits[0] = r;
        view_limits[2] = r;
        view_limits[3] = view_limits[1];
        return { true, line_end };
    }
    case key::AngleWarpY: {
        auto r = radians();
        view_limits[1] = r;
        view_limits[2] = view_limits[0];
        view_limits[3] = r;
        return { true, line_end };
    }
    case key::AngleWarpXNow: {
        auto r = radians();
        view_limits[0] = r;
        // The immediate variants turn the view at once and leave entries 2 and 3 alone, so the
        // pair used on entering a view is unchanged. The axis argument runs opposite to the
        // view_limits index: X is entry 0 but axis 1, and Y is entry 1 but axis 0.
        host.turn_now(1, r);
        return { true, line_end };
    }
    case key::AngleWarpYNow: {
        auto r = radians();
        view_limits[1] = r;
        host.turn_now(0, r);
        return { true, line_end };
    }
    case key::ZoomStart:
        // Parsed again as a floating-point number, because n holds an integer and would lose a
        // fractional part.
        host.zoom_start(static_cast<float>(quelvara_formats::c_number::strtod(view(in_cmd, v))), 35.0f);
        return { true, line_end };
    case key::ZoomPsychoStart: {
        auto x = quelvara_formats::c_number::strtod(view(in_cmd, first_comma_after(o) + 1));
        host.zoom_psycho_start(static_cast<float>(n), static_cast<float>(x));
        return { true, line_end };
    }
    case key::Cinema: {
        // A '?' as the value only stores n; no video or sound is started and the chapter is not
        // suspended.
        if (byte(in_cmd, v) == '?') {
            slot = n;
            return { true, line_end };
        }
        bool has_second = false;
        std::int32_t second = 0;
        // Looks for an optional second number on the same item. For the value 12,345 the digits
        // build up as 3, 34, 345, while n is 12 and names cine012.apc and cine012.hnm. Without a
        // comma the host is told that there is no second number.
        for (std::size_t k = v; k < buffer(in_cmd).size(); ++k) {
            auto c = byte(in_cmd, k);
            if (c == 0 || c == '\n' || c == ')')
                break;
            if (c == ',') {
                has_second = true;
                for (std::size_t d = k + 1; is_digit(byte(in_cmd, d)); ++d)
                    second = static_cast<std::int32_t>(static_cast<std::uint32_t>(second) * 10u + (byte(in_cmd, d) - '0'));
                break;
            }
        }
        host.music_volume(20);
        cinema_running = true;
        host.music_step();
        host.cinema_sound(fmt::format("cine{:03}.apc", n));
        host.music_step();
        bool started = host.play_video(fmt::format("cine{:03}.hnm", n), has_second, has_second ? second : 0);
        // Cleared after the video call, so a click left pending by then is not acted on when the
        // script continues.
        click_pending = false;
        click_state = 0;
        host.close_bar();
        cinema_running = false;
        // Only a chapter waits for the video, and only if it started; an item from the command
        // buffer never suspends here. The resume position is stored in either case and points past
        // this line, so resuming does not play the video again.
        if (started && !in_cmd) {
            suspended = true;
            suspended_companion = true;
        }
        resume_pos = line_end;
        return { true, line_end };
    }
    case key::TrajSound: {
        std::string raw;
        // Copies raw bytes up to a separator, at most 254 of them. They are Latin-1, so they are
        // converted to UTF-8 before the extension is added.
        for (std::size_t k = v; raw.size() < 254; ++k) {
            auto c = byte(in_cmd, k);
            if (c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ')' || c == ',' || c == '/')
                break;
            raw.push_back(static_cast<char>(c));
        }
        host.traj_sound(quelvara_base::latin1_to_utf8(raw) + ".apc");
        slot = n;
        return { true, line_end };
    }
    case key::Disable:
    case key::Sujet:
    case key::LoadAnim:
    case key::AddGuest:
    case key::SubGuest:
        // Listed so that they do not reach the default case, which would store the parsed number
        // in the variable. This matters for Sujet, which dial sets to -2.
        return { true, line_end };
    case key::HideGuest:
    case key::ShowGuest:
        guests_shown = which == key::ShowGuest;
        return { true, line_end };
    case key::EnableSuj:
    case key::DisableSuj:
    case key::KillSuj:
        subjects_command(host, in_cmd, v, which);
        return { true, line_end };
    case key::ClearSuj: {
        auto c = id_of(dn::kCharacters, in_cmd, v);
        // Character 0 is only warned about; its subject count is still cleared. The range test
        // below keeps a negative or large id from being cast to an unsigned one.
        if (c == 0)
            warn("SetVariables() : CLEARSUJ(%s) : perso DUMMY", line_text(in_cmd, v));
        if (c >= 0 && c <= 255)
            subjects.set_count(static_cast<std::uint32_t>(c), 0);
        return { true, line_end };
    }
    case key::Dial:
        return { true, dial(host, in_cmd, o) };
    case key::ChangeCd:
        // The host's disc number is one less than the script's: 1 in the script is passed as 0. On
        // success a suspended chapter is released and run from its resume position, inside this
        // call and before the item returns. The flags are cleared first so that the section does
        // not start out suspended. On failure a chapter item suspends the script.
        if (host.change_cd(static_cast<std::int32_t>(static_cast<std::uint32_t>(n) - 1u))) {
            if (suspended) {
                suspended = false;
                suspended_companion = false;
                if (resume_pos != kNoPosition)
                    run_section(host, resume_pos);
            }
        } else if (!in_cmd) {
            suspended = true;
            suspended_companion = true;
        }
        return { true, line_end };
    case key::NewSound:
        host.new_sound(fmt::format("sound{:03}.apc", n));
        return { true, line_end };
    case key::StopSound:
        warn("SetVariables() : STOPSOUND a faire", "");
        return { true, line_end };
    case key::LoadMusik: {
        bool wait = host.load_music(line_text(in_cmd, v));
        return { true, copy_wait(in_cmd, o, wait) };
    }
    case key::DelMusik:
        host.delete_music(line_text(in_cmd, v));
        return { true, line_end };
    case key::StartMusik: {
        auto text = line_text(in_cmd, v);
        music_name = text.substr(0, 255);
        // start_music may alter the pending click, so the flag is kept across the call and put
        // back as it was.
        bool saved = click_pending;
        bool wait = host.start_music(text);
        click_pending = saved;
        return { true, copy_wait(in_cmd, o, wait) };
    }
    case key::StopMusik:
        host.stop_music();
        return { true, line_end };
    case key::DeposeObj:
        warn("SetVariables() : DEPOSEOBJ a faire", "");
        slot = n;
        return { true, line_end };
    case key::HidePerso: {
        auto c = id_of(dn::kCharacters, in_cmd, v);
        auto end = name_end(v);
        // A comma directly after the name means hiding without the animation operation; the table
        // row is updated either way.
        bool comma = byte(in_cmd, end) == ',';
        hide(host, c, 1, comma);
        // The same name can stand for both a character and an object. If the host asks for it, the
        // object is hidden too, with the same comma rule. No matching object is not an error.
        if (!error && host.hideperso_hides_object()) {
            if (auto object = defnames.find(dn::kObjects, view(in_cmd, v)))
                hide(host, static_cast<std::int32_t>(*object), 2, comma);
        }
        return { true, after_cr(in_cmd, end) };
    }
    case key::HideObjet: {
        auto object = id_of(dn::kObjects, in_cmd, v);
        auto end = name_end(v);
        hide(host, object, 2, byte(in_cmd, end) == ',');
        return { true, after_cr(in_cmd, end) };
    }
    case key::ShowPerso: {
        auto c = id_of(dn::kCharacters, in_cmd, v);
        auto end = name_end(v);
        std::int32_t frame = 0;
        // The starting frame is the number after the first comma on the line, and 0 if there is
        // none.
        for (std::size_t k = end; k < buffer(in_cmd).size() && byte(in_cmd, k) != '\r' && byte(in_cmd, k) != 0; ++k)
            if (byte(in_cmd, k) == ',') {
                frame = c_int(in_cmd, k + 1);
                break;
            }
        show(host, c, 1, frame);
        return { true, after_cr(in_cmd, end) };
    }
    case key::ShowObjet:
        show(host, id_of(dn::kObjects, in_cmd, v), 2, 0);
        return { true, line_end };
    case key::ChangeAnimGotoPerso: {
        auto c = id_of(dn::kCharacters, in_cmd, v);
        auto at_num = first_comma_after(o) + 1;
        auto a = parse_int(in_cmd, at_num);
        auto b = parse_int(in_cmd, at_num);
        host.anim(AnimOp { host::kAnimChangeGoto, 0, c, a, b });
        // Errors of an animation operation are collected from the host afterwards and turned into
        // a script failure.
        if (auto fatal = host.take_fatal())
            fail(*fatal);
        slot = n;
        return { true, line_end };
    }
    case key::PlayAnimP:
    case key::PlayAnimO:
    case key::ContinueAnim:
    case key::StopAnim:
    case key::GotoFramePerso:
    case key::GotoFrameObjet:
    case key::AnimTheFrame:
    case key::AddFramePerso:
    case key::AddFrameObjet:
        return { true, anim_command(host, in_cmd, o, which) };
    case key::IncPerso:
        // 99 resets the count; other values add one whatever their size. The count is one byte, so
        // 255 goes on to 0.
        guest_count = n == 99 ? 0 : static_cast<std::uint8_t>(guest_count + 1);
        return { true, line_end };
    case key::Monde:
        // The variable and the resume position are stored before the call, because set_monde may
        // suspend the chapter or resume a pending one before it returns.
        slot = n;
        resume_pos = line_end;
        set_monde(host, n, true);
        return { true, line_end };
    case key::Exit:
        slot = n;
        quelvara_base::log::info(kCommandsLog, "SetVariables: EXIT, quitqv2=1");
        quit = true;
        return { true, line_end };
    case key::ObjetEnMain:
        // Tests the character, not the parsed number, since an object name also has no leading
        // number to tell it from 0.
        if (byte(in_cmd, v) == '0') {
            slot = 0;
            hand_sprite = 0;
            hand_changed = false;
            empty_hand();
        } else {
            auto object = id_of(dn::kObjects, in_cmd, v);
            hold(object);
            hand_sprite = param(dn::kObjects, in_cmd, v);
            hand_changed = true;
        }
        return { true, line_end };
    case key::ChangeObjectWorld: {
        auto object = id_of(dn::kObjects, in_cmd, v);
        auto world = c_int(in_cmd, first_comma_after(o) + 1);
        for (auto& e : bag)
            if (e.object == object) {
                // World 6 is filed under world 2, as in bag_add, so that the entry is counted with
                // that world's objects. The search can stop at the first match because bag_add
                // keeps each object in the bag at most once.
                e.world = world == 6 ? 2 : world;
                break;
            }
        return { true, line_end };
    }
    case key::DisableZoneClicNWNZ:
    case key::EnableZoneClicNWNZ:
        host.enable_zone(n, c_int(in_cmd, first_comma_after(o) + 1), which == key::EnableZoneClicNWNZ);
        slot = n;
        return { true, line_end };
    case key::DisableZoneClicNWNameZ:
    case key::EnableZoneClicNWNameZ: {
        auto zone = id_of(dn::kClickZones, in_cmd, first_comma_after(o) + 1);
        host.enable_zone(n, zone, which == key::EnableZoneClicNWNameZ);
        slot = n;
        return { true, line_end };
    }
    case key::MessageClic:
        host.message_clic(line_text(in_cmd, v));
        return { true, line_end };
    case key::ViewBigSpr:
        host.view_big_sprite(line_text(in_cmd, v));
        slot = n;
        return { true, line_end };
    case key::Credits:
        host.credits();
        resume_pos = line_end;
        if (!in_cmd) {
            suspended = true;
            suspended_companion = true;
        }
        return { true, line_end };
    case key::Sacados:
        if (at_ci(in_cmd, v))
            bag_remove(id_of(dn::kObjects, in_cmd, o + 5));
        else
            bag_take(host, in_cmd, v);
        return { true, line_end };
    default:
        slot = n;
        return { true, line_end };
    }
}

// ---- Sprites ----

void Script::show_row(std::int32_t sprite, bool shown_flag, std::int32_t kind)
{
    // A row is identified by sprite number and kind together, so character 5 (kind 1) and object 5
    // (kind 2) have separate rows. Hiding keeps the row with a 0 mark, and hiding a sprite that
    // has no row yet adds one.
    for (auto& r : shown)
        if (r.id == sprite && r.kind == kind) {
            r.shown = shown_flag ? 1 : 0;
            return;
        }
    shown.push_back(Shown { sprite, kind, static_cast<std::uint8_t>(shown_flag ? 1 : 0) });
}

// Keeps three places in step: the host's animation, the script's own row and the host's table.
// Skipping the animation must not skip the other two, or the script and the host would disagree on
// what is visible.
void Script::hide(Host& host, std::int32_t sprite, std::int32_t kind, bool without_animation)
{
    if (!without_animation)
        host.anim(AnimOp { host::kAnimHide, 0, kind, sprite, 0 });
    show_row(sprite, false, kind);
    host.show_table(sprite, false, kind);
}

void Script::show(Host& host, std::int32_t sprite, std::int32_t kind, std::int32_t frame)
{
    host.anim(AnimOp { host::kAnimShow, 0, kind, sprite, frame });
    show_row(sprite, true, kind);
    host.show_table(sprite, true, kind);
}

// ---- Inventory and hand ----

void Script::bag_add(Host& host, std::int32_t object, std::int32_t sprite)
{
    if (std::ranges::any_of(bag, [&](BagEntry const& e) { return e.object == object; })) {
        warn("Inventaire_PrendObj_id_nspr(%d) : deja pris!", std::to_string(object));
        return;
    }
    auto monde = key_value(key::Monde);
    // World 6 shares the inventory of world 2, and the count for the layout below uses the same
    // folded number.
    auto w = monde == 6 ? 2 : monde;
    auto byte_sprite = static_cast<std::uint8_t>(sprite & 0xff);
    bag.push_back(BagEntry { object, w, byte_sprite });
    // Mirrors the entry into two flag ranges for this game only: object 12 taken in world 3 sets
    // flag 1112 to 3 and flag 1512 to its sprite byte. bag_remove clears the same two flags, so
    // the offsets must match there.
    if (q3 && !is_2004) {
        set_flag(1100 + static_cast<std::int64_t>(object), w);
        set_flag(1500 + static_cast<std::int64_t>(object), byte_sprite);
    }
    // Tested after the entry is added, so the limit itself already fails: the largest bag without
    // an error holds kMaxBag - 1 objects.
    if (bag.size() >= kMaxBag)
        fail(fmt::format("Inventaire: {} objets", bag.size()));
    // The layout is sized by the objects of the current world alone, and entries with sprite 99
    // are left out.
    auto count = std::ranges::count_if(bag, [&](BagEntry const& e) { return e.world == w && e.sprite != 99; });
    host.bag_layout(static_cast<std::int32_t>(count));
}

void Script::bag_take(Host& host, bool in_cmd, std::size_t v)
{
    auto object = id_of(dn::kObjects, in_cmd, v);
    auto first = param(dn::kObjects, in_cmd, v);
    // A name that could not be resolved has set error by now; returning here keeps a wrong object
    // out of the bag.
    if (error)
        return;
    if (std::ranges::none_of(bag, [&](BagEntry const& e) { return e.object == object; }))
        bag_add(host, object, first);
    else
        warn("PrendObj(%s) : deja pris!!", line_text(in_cmd, v));
}

void Script::bag_remove(std::int32_t object)
{
    auto it = std::ranges::find_if(bag, [&](BagEntry const& e) { return e.object == object; });
    if (it != bag.end()) {
        bag.erase(it);
        if (q3 && !is_2004) {
            set_flag(1100 + static_cast<std::int64_t>(object), 0);
            set_flag(1500 + static_cast<std::int64_t>(object), 0);
        }
        return;
    }
    // Removing an object that is not held changes nothing. One command set logs it, by name if the
    // id lies in the object table and by number otherwise; the other stays silent.
    if (q3) {
        auto entries = defnames.entries(dn::kObjects);
        std::string name = object >= 0 && static_cast<std::size_t>(object) < entries.size()
            ? entries[static_cast<std::size_t>(object)].name
            : std::to_string(object);
        quelvara_base::log::warn(kCommandsLog, "QvlInventaire_RemoveObjet() : l'objet {} n'est pas dans l'inventaire", name);
    }
}

void Script::hold(std::int32_t object)
{
    set_key(key::ObjetEnMain, object);
    // A negative object has no table entry, so it gets sprite 0 instead of being cast to a huge
    // index.
    hand_sprite = object < 0 ? 0 : defnames.param_of(dn::kObjects, static_cast<std::size_t>(object));
    hand_changed = true;
}

// The counterpart of hold: it also drops the drawn state and the slot, and it leaves hand_changed
// false where hold sets it.
void Script::empty_hand()
{
    hand_drawn = false;
    hand_slot = -1;
    set_key(key::ObjetEnMain, 0);
    hand_sprite = 0;
    hand_changed = false;
}

// ---- Views, chapters, worlds ----

void Script::set_vue(Host& host, std::int32_t v)
{
    set_key(key::NextWarpInvalide, 0);
    requested_view = v;
    // Still the view entered last, because reset_view is updated further down. In the 2004 game
    // this is replaced by the new view once the change has succeeded.
    set_key(key::ArriveeVue, reset_view);
    set_key(key::ClicPerso, 0);
    set_key(key::ClicZone, 0);
    // A missing view fails before current_view, LastVue and Vue are touched, so these keep
    // describing the old view. The requested view and the click keys have already been changed.
    if (!host.has_view(v)) {
        host.view_missing(v);
        fail("QvlWam_SetCurrentVue NULL");
        return;
    }
    // Must come before current_view is overwritten, or the previous view would be lost. The first
    // view of all records 0.
    set_key(key::LastVue, current_view.value_or(0));
    current_view = v;
    if (is_2004)
        set_key(key::ArriveeVue, v);
    reset_view = v;
    set_key(key::Vue, v);
    // The host receives this script object and can act on it during the call, which is why Vue is
    // stored again further down.
    host.enter_view_with_script(v, *this, view_limits[2], view_limits[3]);
    if (q3 && !is_2004) {
        auto w = q3_state.world;
        // Remembers the last view of each world in flags 1001 to 1005: view 41 in world 3 sets
        // flag 1003 to 41. A world outside 1 to 5 has no such flag and is a script failure.
        if (w >= 1 && w <= 5)
            set_flag(1000 + static_cast<std::int64_t>(w), v);
        else
            fail(fmt::format("Vous vous foutez de moi ? - {} (monde {})", "Vue", w));
    }
    view_reset();
    set_key(key::Vue, v);
    click_pending = false;
    click_state = 0;
}

Step Script::change_chapter(Host& host, std::int32_t c)
{
    restart_init = true;
    if (q3)
        resume_pos = kNoPosition;
    // The order matters: the old number has to be saved before the new one replaces it.
    previous_chapter = saved_chapter;
    saved_chapter = c;
    set_key(key::Chapter, c);
    if (!load_chapter(host, static_cast<std::uint8_t>(c & 0xff))) {
        fail(fmt::format("SetVariables() : chapitre introuvable : scenar\\chapi{:03}.con", c));
        return { false, 0 };
    }
    init_walk_once(host);
    // The first label of the buffer (a longer chapter before may have left
    // one past this one's end); a label starts with a slash, so only the
    // slashes are visited.
    std::size_t const end = std::min(kMaxChapter, chapter.size());
    for (std::size_t j = 0; j < end; ++j) {
        // Jumps from slash to slash. A slash that is no label is passed by the loop's increment.
        // For a first label at 120 the returned position is 119, one byte before it, and for a
        // label at 0 it is 0, as nothing lies before it. Without a label the step is false.
        auto const* slash = static_cast<std::uint8_t const*>(std::memchr(chapter.data() + j, '/', end - j));
        if (!slash)
            break;
        j = static_cast<std::size_t>(slash - chapter.data());
        if (label_at(j))
            return { true, j == 0 ? 0 : j - 1 };
    }
    return { false, 0 };
}

bool Script::set_monde(Host& host, std::int32_t world, bool wait)
{
    // The hand's sprite is dropped even if the world number turns out to be out of range and the
    // host is never called.
    hand_sprite = 0;
    hand_changed = false;
    if (world < 1 || world > 6)
        return false;
    bool ready = host.set_monde(world);
    // World 5 neither resumes nor suspends the script. For the others, a world that is ready lets
    // a pending section go on, and one that is not suspends the chapter if the caller asked to
    // wait and no command is running.
    if (world != 5) {
        if (ready) {
            resume_if_pending(host);
        } else if (wait && !in_command) {
            suspended = true;
            suspended_companion = true;
        }
    }
    return ready;
}

// ---- Dialogues and subjects ----

std::size_t Script::dial(Host& host, bool in_cmd, std::size_t o)
{
    auto v = o + 1;
    // A dialogue still running is stopped first, with the click and subject keys reset and any
    // pending section resumed, before the new one is looked up.
    if (host.dialog_running()) {
        warn("SetVariables() : QvlDial_start() : dialogue en cours", "");
        host.dial_stop();
        set_key(key::ClicPerso, 0);
        set_key(key::Sujet, -2);
        resume_if_pending(host);
    }
    auto d = c_int(in_cmd, v);
    // The value may be a number or a variable's name. A parsed 0 is taken as a possible name and
    // replaced by that variable's content; if no variable matches, the dialogue number stays 0.
    if (d == 0) {
        auto named = defnames.find(dn::kVariables, view(in_cmd, v));
        d = named && *named < vars.size() ? vars[*named] : 0;
    }
    if (host.dial_start(d)) {
        set_key(key::ClicPerso, 0);
        set_key(key::Sujet, -2);
        resume_if_pending(host);
    }
    host.music_volume(16);
    auto pos = after_cr(in_cmd, o);
    suspend_unless(in_cmd, pos);
    return pos;
}

void Script::subjects_command(Host&, bool in_cmd, std::size_t v, std::size_t command_key)
{
    auto character_id = id_of(dn::kCharacters, in_cmd, v);
    auto ch = static_cast<std::uint32_t>(character_id);
    auto b = buffer(in_cmd);
    std::size_t pos = v;
    // Walks a list such as character,first,second): each round starts at the comma before a
    // subject and moves pos past it, so the next search finds the following comma. An unknown
    // subject ends the loop, but the subjects before it have already been changed.
    while (!error) {
        // The next ',' of the item, before its ')' or the line's end.
        std::size_t comma = pos;
        while (comma < b.size() && b[comma] != ',' && b[comma] != ')' && b[comma] != '\r' && b[comma] != 0)
            ++comma;
        if (comma >= b.size() || b[comma] != ',')
            break;
        auto subject_key = param(dn::kSubjects, in_cmd, comma + 1);
        auto subject_id = id_of(dn::kSubjects, in_cmd, comma + 1);
        if (error)
            break;
        auto listed = subjects.find(ch, subject_key);
        switch (command_key) {
        case key::EnableSuj:
            // The 2004 game only re-enables a subject already listed for the character. The other
            // games also add a missing one, passing its id, while a listed one is passed 0.
            if (is_2004) {
                if (listed)
                    subjects.enable(ch, subject_key, 0);
            } else {
                subjects.enable(ch, subject_key, listed ? 0 : subject_id);
            }
            break;
        case key::DisableSuj:
            subjects.disable(ch, subject_key);
            break;
        case key::KillSuj:
            subjects.kill(ch, subject_key);
            break;
        default: // CREATESUJ
            if (!listed)
                subjects.enable(ch, subject_key, subject_id);
            break;
        }
        pos = comma + 1;
    }
}

// ---- Animations ----

std::size_t Script::anim_command(Host& host, bool in_cmd, std::size_t o, std::size_t command_key)
{
    auto v = o + 1;
    std::int32_t kind = 0;
    std::int32_t sprite = 0;
    switch (command_key) {
    case key::PlayAnimP:
    case key::StopAnim:
    case key::GotoFramePerso:
    case key::AddFramePerso:
        kind = 1;
        sprite = id_of(dn::kCharacters, in_cmd, v);
        break;
    case key::PlayAnimO:
    case key::GotoFrameObjet:
    case key::AddFrameObjet:
        kind = 2;
        sprite = id_of(dn::kObjects, in_cmd, v);
        break;
    default:
        // These commands accept either kind of name. Objects are tried first, so a name found in
        // both tables means the object.
        if (auto object = defnames.find(dn::kObjects, view(in_cmd, v))) {
            kind = 2;
            sprite = static_cast<std::int32_t>(*object);
        } else if (auto c = defnames.find(dn::kCharacters, view(in_cmd, v))) {
            kind = 1;
            sprite = static_cast<std::int32_t>(*c);
        } else {
            fail("SetVariables() : animation: nom inconnu");
        }
        break;
    }
    auto b = buffer(in_cmd);
    std::size_t comma = o;
    while (comma < b.size() && b[comma] != ',')
        ++comma;
    auto n = c_int(in_cmd, comma + 1);
    // A parsed 0 is ambiguous: the text may be a literal 0 or a variable's name. If the first
    // character is not '0', the frame is taken from the variable, and an unknown name is logged
    // and gives frame 0 without failing the script.
    if (is_2004 && command_key == key::GotoFramePerso && n == 0 && byte(in_cmd, comma + 1) != '0') {
        auto named = defnames.id(dn::kVariables, view(in_cmd, comma + 1));
        if (named && *named < vars.size()) {
            n = vars[*named];
        } else {
            if (!named)
                quelvara_base::log::warn(kCommandsLog, "GOTOFRAMEPERSO: {}", dn::message(named.error()));
            n = 0;
        }
    }
    switch (command_key) {
    case key::PlayAnimP:
    case key::PlayAnimO:
        host.anim(AnimOp { host::kAnimPlay, 0, kind, sprite, n });
        break;
    case key::ContinueAnim:
        host.anim(AnimOp { host::kAnimContinue, 0, 0, sprite, 0 });
        break;
    case key::StopAnim:
        // The operands sit one place earlier than in the play and go-to-frame operations: the
        // sprite takes the place of the kind, and the number after the comma takes that of the
        // sprite.
        host.anim(AnimOp { host::kAnimStop, 0, sprite, n, 0 });
        break;
    case key::GotoFramePerso:
    case key::GotoFrameObjet:
        host.anim(AnimOp { host::kAnimGotoFrame, 0, kind, sprite, n });
        break;
    case key::AnimTheFrame:
        // The number is reduced to 0 or 1 for the host. Another value is still sent, as 1, and
        // then fails the script.
        host.anim(AnimOp { host::kAnimTheFrame, static_cast<std::uint8_t>(n != 0 ? 1 : 0), 0, sprite, 0 });
        if (n != 0 && n != 1)
            fail("SetVariables(): ANIM_THE_FRAME != 0 ou 1");
        break;
    default: // ADDFRAMEPERSO, ADDFRAMEOBJET
        host.anim(AnimOp { host::kAnimAddFrame, 0, kind, sprite, n });
        break;
    }
    if (command_key != key::ContinueAnim)
        if (auto fatal = host.take_fatal())
            fail(*fatal);
    return after_cr(in_cmd, comma + 1);
}

} // namespace quelvara2_engine::script
