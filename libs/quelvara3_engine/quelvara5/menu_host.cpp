// The play loop's step of game 5's menus and the effects it performs.
#include "quelvara3_engine/quelvara5/menu_host.h"

#include "quelvara_base/file_notice.h"
#include "quelvara_base/log.h"
#include "quelvara5_script/save.h"
#include "quelvara5_script/saves.h"

#include <fmt/format.h>

#include <optional>
#include <string>

namespace quelvara3_engine::quelvara5_menu {

namespace {

constexpr std::string_view kMenuHostLog = "quelvara3_engine::quelvara5_menu";

// Pages under which the game's sounds go on.
bool keeps_sound(std::uint32_t page) { return page == kInventory || page == 9 || page == kExamine || page == kPoker; }

template<class... F>
struct Overload : F... {
    using F::operator()...;
};

} // namespace

// A save that failed to load because it cannot be read (not a regular
// file, too large), is not a save of the game (cut, overwritten with other
// bytes) or holds values no game writes (`damage` says which) is kept aside
// as "<name>.damaged", so that the next autosave or a save into its slot
// does not replace it without a word. A save that reads as one and whose
// values were not refused is left alone: the game's own files failed.
void keep_damaged_save(quelvara5_script::saves::SaveFiles& saves, std::string_view name, std::optional<std::string> const& damage)
{
    quelvara_base::Trouble trouble = quelvara_base::Trouble::NotValid;
    std::string why;
    // The notice's own words; none when the trouble already says it all.
    std::string detail;
    if (auto bytes = saves.read(name)) {
        if (auto root = quelvara5_script::save::parse(*bytes); root && root->child("LUA_DB") && !damage)
            return;
        if (bytes->empty())
            trouble = quelvara_base::Trouble::Empty;
        why = damage.value_or("not a save of the game");
        detail = why;
    } else if (auto error = saves.unreadable(name)) {
        trouble = quelvara_base::trouble_of(*error);
        why = std::string(quelvara_base::message(*error));
    } else {
        return;
    }
    auto aside = std::string(name) + ".damaged";
    for (int n = 2; saves.exists(aside) && n < 100; ++n)
        aside = fmt::format("{}.damaged-{}", name, n);
    // The player is told, or the slot would only turn empty without a word.
    if (saves.exists(aside) || !saves.move(name, aside)) {
        quelvara_base::log::warn(kMenuHostLog, "saves/{}: {}; it could not be kept aside", name, why);
        quelvara_base::FileNotice notice { "saves/" + std::string(name), trouble,
            detail.empty() ? "it could not be kept aside" : detail + "; it could not be kept aside",
            quelvara_base::Remedy::FreeSpace, {} };
        quelvara_base::post_notice(std::move(notice));
        return;
    }
    quelvara_base::log::warn(kMenuHostLog, "saves/{}: {}; kept as saves/{}", name, why, aside);
    quelvara_base::post_notice(quelvara_base::FileNotice::save_kept_aside("saves/" + std::string(name), trouble, "saves/" + aside, detail));
}

MenuStep MenuDriver::step(Menus& menus, MenuHost& host, Fonts const& fonts, MenuOptions& options, double dt)
{
    bool const open_before = menus.menu() != nullptr;
    bool const idle = menus.step(fonts, options, dt);
    if (Menu const* menu = menus.menu(); menu && !keeps_sound(menu->page) && !m_sounds_held) {
        m_sounds_held = true;
        host.hold_sound(true);
    }
    MenuStep const result = open_before && !menus.menu() && !idle ? MenuStep::NextPage : MenuStep::Open;
    perform(menus, host, options, menus.take_effects());
    if (idle) {
        if (std::exchange(m_sounds_held, false))
            host.release_held_sounds();
        host.menu_closed();
        return MenuStep::Idle;
    }
    return result;
}

void MenuDriver::perform(Menus& menus, MenuHost& host, MenuOptions& options, std::vector<Effect> effects)
{
    // A save that was not written or a load that failed keeps the rescue
    // saves as they are: the removals and copies after it are dropped.
    bool keep_saves = false;
    bool load_failed = false;
    auto const& saves = menus.saves();
    for (auto const& e : effects) {
        std::visit(Overload {
                       [&](effect::NewGame const&) { host.new_game(); },
                       [&](effect::LoadSave const& s) {
                           if (!host.load_save(s.name)) {
                               load_failed = true;
                               keep_saves = true;
                               if (saves)
                                   keep_damaged_save(*saves, s.name, host.save_damage());
                           }
                       },
                       [&](effect::WriteSave const& s) {
                           if (!host.write_save(s.name))
                               keep_saves = true;
                       },
                       [&](effect::ManagerState const& s) { host.manager_state(s.state); },
                       [&](effect::RemoveSave const& s) {
                           if (!keep_saves && saves)
                               saves->remove(s.name);
                       },
                       [&](effect::CopySave const& s) {
                           if (!keep_saves && saves)
                               saves->copy(s.from, s.to);
                       },
                       [&](effect::EndGame const&) {
                           host.end_game();
                           options.master_vol = options.music_vol = options.voice_vol = options.fx_vol = 1.0f;
                           options.display_crosshair = 1;
                           options.invert_mouse = 0;
                           options.display_subtitle = 0;
                       },
                       [&](effect::OptionsChanged const&) {},
                       [&](effect::StopMusic const& s) {
                           for (std::uint32_t channel = 0; channel < 5; ++channel)
                               host.music_stop(channel, s.fade);
                       },
                       [&](effect::PlayMusic const& s) { host.music_play(s.channel, s.name); },
                   },
            e);
    }
    if (load_failed && menus.requests().empty())
        if (Menu const* menu = menus.menu()) {
            quelvara_base::log::warn(kMenuHostLog, "the save could not be read: its page again");
            menus.request(menu->page);
        }
}

} // namespace quelvara3_engine::quelvara5_menu
