// The game as the scripts see it: the engine operations the runtime calls,
// the bindings behind the scripts' globals, and loading a save into a new
// script state over the game's own cell.
#include "quelvara4_engine/game/game.h"
#include "quelvara4_engine/gui/script_notice.h"

#include "quelvara_base/checked.h"
#include "quelvara_base/file_notice.h"
#include "quelvara_base/log.h"

#include "quelvara4_script/tolua.h"

#include <cctype>
#include <numbers>

namespace quelvara4_engine::game {

namespace {

constexpr std::string_view kGameEngineLog = "quelvara4_engine::game";

namespace engine = quelvara4_script::engine;

// The comparison ignores case, so "Texts" and "TEXTS" pass as well as "texts". The sizes are
// compared first, which keeps the index inside kTexts in the loop. The cast to unsigned char is
// needed because std::tolower is undefined for a negative char, which a byte above 127 can be.
bool is_texts_folder(std::string_view folder)
{
    static constexpr std::string_view kTexts = "texts";
    if (folder.size() != kTexts.size())
        return false;
    for (std::size_t i = 0; i < folder.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(folder[i])) != kTexts[i])
            return false;
    return true;
}

using quelvara4_script::tolua::Binding;

// The k-th argument (k from 1) of a call as the game reads it: a text that
// is absent or of another kind is empty, a number of another kind is 0, a
// flag of another kind is false.
std::string_view text_arg(engine::Call const& call, std::size_t k)
{
    // Zero is refused before the subtraction below: k is unsigned, so k - 1 would wrap to a huge
    // index. The same guard stands in number_arg and flag_arg.
    if (k == 0 || k > call.args.size())
        return {};
    auto const& arg = call.args[k - 1];
    if (arg.kind != engine::Arg::Kind::Text || !arg.text)
        return {};
    // The view points at the argument's own text and copies nothing, so it must not be kept longer
    // than that text lives.
    return *arg.text;
}

double number_arg(engine::Call const& call, std::size_t k)
{
    if (k == 0 || k > call.args.size() || call.args[k - 1].kind != engine::Arg::Kind::Number)
        return 0;
    return call.args[k - 1].number;
}

bool flag_arg(engine::Call const& call, std::size_t k)
{
    if (k == 0 || k > call.args.size() || call.args[k - 1].kind != engine::Arg::Kind::Flag)
        return false;
    return call.args[k - 1].flag;
}

// A script's number as a signed count handed on with the same 32 bits as an
// unsigned one (-1: 4294967295, "for ever").
std::uint32_t same_bits_u32(double value) { return static_cast<std::uint32_t>(quelvara_base::to_i32(value)); }

std::size_t to_usize(double value) { return quelvara_base::saturate_cast<std::size_t>(value); }

// Turns a scene operation's result into the form note() takes: nullopt on success, the error
// otherwise. This lets call() pass the outcome of each such operation on in one expression.
std::optional<warp::WarpError> error_of(std::expected<void, warp::WarpError> const& result)
{
    if (result)
        return std::nullopt;
    return result.error();
}

// The bindings the warp view does not do yet, by their own names.
std::optional<std::string_view> not_done_name(Binding binding)
{
    // call() asks this before its own switch, so a binding listed here never reaches a case there.
    // Giving one of them a real implementation means taking its line out of this list too, or the
    // new case stays dead.
    switch (binding) {
    case Binding::SetCondition: return "SetCondition";
    case Binding::UnsetCondition: return "UnsetCondition";
    case Binding::TakeObject: return "TakeObject";
    case Binding::AnimationSetToEnd: return "AnimationSetToEnd";
    case Binding::AnimationSetToStart: return "AnimationSetToStart";
    case Binding::SaveGame: return "SaveGame";
    case Binding::Wait: return "Wait";
    case Binding::ShowPuzzle: return "ShowPuzzle";
    case Binding::ShowPuzzle3: return "ShowPuzzle3";
    case Binding::PushAnswerObject: return "PushAnswerObject";
    case Binding::AddRandomSound: return "AddRandomSound";
    case Binding::PlayRandomSound: return "PlayRandomSound";
    case Binding::OpenUrl: return "OpenUrl";
    case Binding::PuzzleTimerSetDifficulty: return "PuzzleTimerSetDifficulty";
    case Binding::PuzzleTimerExit: return "PuzzleTimerExit";
    case Binding::SetDrunkFactor: return "SetDrunkFactor";
    default: return std::nullopt;
    }
}

// Some("id") with the id quoted and escaped, or None.
std::string debug_form(std::optional<std::string> const& text)
{
    if (!text)
        return "None";
    std::string out = "Some(\"";
    // Only the quote and the backslash are escaped; other characters, line breaks included, go
    // through as they are. The id a"b comes out as Some("a\"b").
    for (char c : *text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += "\")";
    return out;
}

} // namespace

// The returned handle shares ownership of the game, while the game keeps only a weak reference to
// the cell. A strong one in m_cell would make the game own itself and never be freed. load_from
// later locks m_cell, so it needs this call to have been made first. The pointer must not be null,
// since it is dereferenced here.
engine::EngineHandle Game::share(std::shared_ptr<Game> const& game)
{
    engine::EngineHandle cell { std::shared_ptr<engine::Engine>(game) };
    game->m_cell = cell.weak();
    return cell;
}

std::optional<engine::Bytes> Game::read_script(std::string_view path)
{
    // The warp change runs the entered place's own script by the place's
    // path with the extension "lua".
    bool const own_script = !m_scene_name.empty() && path == quelvara4_script::runtime::with_extension(m_scene_name, "lua");
    return script_notice::read(m_files, path, own_script ? script_notice::Emptied::Quiet : script_notice::Emptied::Told);
}

// Maps a path under the texts folder to the first variant that exists. "texts/a.txt" is tried as
// "Texts/Full/a.txt", then "Texts/PC/a.txt", then "Texts/a.txt", so the order of the list is the
// order of preference.
std::string Game::resolve(std::string_view path)
{
    auto const slash = path.find('/');
    // The first slash must sit right after a five-letter folder name. The test also catches a path
    // without a slash, where find gives npos, and it guarantees at least six characters, so both
    // substr calls stay in range.
    if (slash != 5 || !is_texts_folder(path.substr(0, 5)))
        return std::string(path);
    auto const rest = path.substr(6);
    for (std::string_view folder : { "Texts/Full/", "Texts/PC/", "Texts/" }) {
        std::string candidate = std::string(folder) + std::string(rest);
        if (m_files.exists(candidate))
            return candidate;
    }
    // None of the variants exists, so the caller gets the path as the script spelt it.
    return std::string(path);
}

void Game::save_game(std::string_view name, std::vector<engine::SavedGlobal> const& globals)
{
    // A script's save name stays inside the backup folder: no "..", no
    // absolute path, no drive letter, no separator after "Backup/".
    if (!m_backup.path_of(name)) {
        quelvara_base::log::warn(kGameEngineLog, "SaveGame({}): the name leaves the backup folder, nothing written", name);
        return;
    }
    // The autosave a warp change writes goes to the disk in the background,
    // so that the change's frame does not wait for it; a failure is told
    // when it is collected (see update).
    bool const later = saves::file_name(name) == quelvara4_script::runtime::kAutosave;
    // A save that fails while no scene is named is passed over without a log line; with a scene it
    // is logged as an error.
    if (!save(name, globals, later) && !m_scene_name.empty())
        quelvara_base::log::error(kGameEngineLog, "SaveGame({}): the save was not written", name);
}

void Game::event(engine::Notice const& notice)
{
    using engine::NoticeKind;
    switch (notice.kind) {
    case NoticeKind::LoadFailed:
    case NoticeKind::FileFailed:
        // A script that does not compile (cut short, overwritten), or one
        // that raises while its top level runs, leaves its scene without
        // what it sets up: the player is told of the file.
        quelvara_base::log::warn(kGameEngineLog, "Lua error in {}: {}", notice.name, notice.message);
        // The log line above is written in any case; the player's notice is posted only when
        // script_notice::of yields one for this event.
        if (auto told = script_notice::of(notice))
            quelvara_base::post_notice(std::move(*told));
        break;
    case NoticeKind::CallbackFailed:
        quelvara_base::log::warn(kGameEngineLog, "Lua error in {}: {}", notice.name, notice.message);
        if (auto told = script_notice::of(notice))
            quelvara_base::post_notice(std::move(*told));
        break;
    case NoticeKind::EngineReport:
        quelvara_base::log::warn(kGameEngineLog, "Lua error in {}: {}", notice.name, notice.message);
        break;
    case NoticeKind::FileMissing:
        quelvara_base::log::warn(kGameEngineLog, "missing script {}", notice.name);
        break;
    case NoticeKind::CallbackStarted:
        quelvara_base::log::debug(kGameEngineLog, "callback {}", notice.name);
        break;
    case NoticeKind::FunctionMissing:
        quelvara_base::log::debug(kGameEngineLog, "[TeLuaScript::Execute] La fonction : \"{}\" n'existe pas.", notice.name);
        break;
    case NoticeKind::EnteringWarp:
        quelvara_base::log::info(kGameEngineLog, "entering {}", notice.name);
        break;
    // The kinds with nothing to tell are listed instead of being caught by a default, so a
    // compiler that checks switches over enums can point out a kind added later.
    case NoticeKind::FileStarted:
    case NoticeKind::GameStarting:
    case NoticeKind::BootValueRead:
        break;
    }
}

std::vector<engine::Callback> Game::take_callbacks()
{
    // This comes before the lists are emptied, so that a callback the routing queues leaves with
    // this batch and not the next one.
    route_sound_events();
    std::vector<engine::Callback> taken;
    // std::exchange leaves the member list empty before the loop starts, so each callback is
    // handed out once and its strings can be moved. The batch keeps a fixed order: the game's own
    // callbacks, then the dialogs', then the gui's.
    for (auto& callback : std::exchange(m_callbacks, {}))
        taken.push_back({ std::move(callback.name), std::move(callback.args) });
    for (auto& callback : m_dialogs.take_callbacks())
        taken.push_back({ std::move(callback.function), std::move(callback.args) });
    for (auto& callback : std::exchange(m_gui_callbacks, {}))
        taken.push_back({ std::move(callback.name), std::move(callback.args) });
    return taken;
}

// Planks block looking whatever else is true. Without screens nothing further can block it; with
// screens, their flags must let scene clicks pass and no document may be shown.
bool Game::look_allowed() const
{
    if (m_planks)
        return false;
    if (!m_screens)
        return true;
    return m_screens->flags().scene_clicks_pass && !m_documents.shown().has_value();
}

std::size_t Game::bag_count(std::string_view key)
{
    // Called for its effect, the result being dropped. The bag code in this class makes this call
    // before it touches m_inventory, and new code that reads the bag should keep that order.
    gui();
    std::size_t count = 0;
    // Objects are counted, not slots: three with this key stacked in one slot and one more on
    // another page give 4.
    for (auto const& page : m_inventory.pages())
        for (auto const& slot : page)
            for (auto const& object : slot)
                if (object.key() == key)
                    ++count;
    return count;
}

std::string Game::selected_key()
{
    gui();
    auto const selection = m_inventory.selection();
    if (!selection)
        return {};
    auto const& pages = m_inventory.pages();
    // The selection is only a pair of indices, so both are checked against the pages as they are
    // now. The page test must come first, because the slot test indexes with it.
    if (selection->page >= pages.size() || selection->slot >= pages[selection->page].size())
        return {};
    auto const& slot = pages[selection->page][selection->slot];
    // The front object stands for the whole slot. A selected slot that holds nothing gives the
    // same empty key as no selection at all.
    return slot.empty() ? std::string {} : slot.front().key();
}

// Turns the view to a direction given in whole degrees. The turn call takes differences with
// opposite signs: yaw is current minus target, pitch is target minus current.
void Game::look_at(std::int32_t x, std::int32_t y)
{
    float const fx = static_cast<float>(x);
    float const fy = static_cast<float>(y);
    // The script's x runs against the view's yaw and is offset by half a turn: x 0 gives yaw 180,
    // x 90 gives 90, x 270 gives -90.
    float const target_yaw = 180.0f - fx;
    // Small values of y turn into negative pitch and values just below 360 into positive pitch: y
    // 30 gives -30, y 330 gives 30.
    float const target_pitch = fy < 90.0f ? -fy : -(fy - 360.0f);
    // The turn goes by differences; for these whole-degree targets the
    // target it rebuilds is exactly the one asked for.
    m_view.turn(double(m_view.yaw) - double(target_yaw), double(target_pitch) - double(m_view.pitch));
}

// Carries out one script call. Arguments are read by position from 1 through the three lambdas,
// which replace a missing or wrong-kind argument with a neutral value, so the cases need no checks
// of their own. A case that ends in break answers with Reply::none; those with something to tell
// the script return their own reply.
engine::Reply Game::call(engine::Call const& call)
{
    auto const text = [&](std::size_t k) { return text_arg(call, k); };
    auto const number = [&](std::size_t k) { return number_arg(call, k); };
    auto const flag = [&](std::size_t k) { return flag_arg(call, k); };
    // True means there is no scene, and the warning has then been logged. Cases that dereference
    // m_scene must ask this first or test the pointer themselves.
    auto const no_node = [&](std::string_view binding) {
        if (m_scene)
            return false;
        quelvara_base::log::warn(kGameEngineLog, "{}: no node", binding);
        return true;
    };

    if (auto const name = not_done_name(call.binding)) {
        quelvara_base::log::info(kGameEngineLog, "{}({}): not done in the warp view yet", *name, text(1));
        return engine::Reply::none();
    }

    switch (call.binding) {
    case Binding::Selected:
        return engine::Reply::of_bool(selected_key() == text(1));
    case Binding::TestObjectLimit: {
        auto const count = bag_count(text(1));
        auto const limit = quelvara_base::to_u32(number(2));
        // Reaching the limit counts: three objects against a limit of 3 answer true, two answer
        // false. A missing limit reads as 0, which any count meets.
        return engine::Reply::of_bool(count >= limit);
    }
    case Binding::ObjectCount:
        return engine::Reply::of_number(double(bag_count(text(1))));
    case Binding::PrintDebugMessage:
        quelvara_base::log::info(kGameEngineLog, "PrintDebugMessage: {}", text(1));
        break;
    case Binding::PutObject:
        if (!no_node("PutObject"))
            note(error_of(m_scene->put_object(m_files, text(1), flag(2), m_now_ms)));
        break;
    case Binding::RemoveObject:
        // Unlike the other scene bindings, this one does nothing and logs nothing when there is no
        // scene.
        if (m_scene)
            m_scene->remove_object(text(1));
        break;
    case Binding::StartAnimationPart:
        if (!no_node("StartAnimationPart"))
            note(error_of(m_scene->start_animation_part(m_files, text(1), quelvara_base::to_i32(number(2)),
                quelvara_base::to_i32(number(3)), same_bits_u32(number(4)), flag(5), m_now_ms)));
        break;
    case Binding::StartAnimation:
        if (!no_node("StartAnimation"))
            note(error_of(m_scene->start_animation(m_files, text(1), same_bits_u32(number(2)), flag(3), m_now_ms)));
        break;
    case Binding::DrawText:
        m_dialogs.draw_text(dialog_context(now()), text(1), text(2), quelvara_base::to_i32(number(3)), text(4), text(5));
        break;
    case Binding::ChangeWarp:
        // The runtime changes the warp.
        return engine::Reply::warp();
    case Binding::AddToBag:
        add_to_bag(text(1), true);
        break;
    case Binding::AddToBagWithoutNotification:
        add_to_bag(text(1), false);
        break;
    case Binding::RemoveSelectedFromBag: {
        gui();
        auto const removed = m_inventory.remove_selected();
        quelvara_base::log::info(kGameEngineLog, "RemoveFromBag(): {}",
            debug_form(removed ? std::optional<std::string>(removed->id) : std::nullopt));
        break;
    }
    case Binding::RemoveFromBag:
        gui();
        if (!m_inventory.remove_named(text(1)))
            quelvara_base::log::info(kGameEngineLog, "RemoveFromBag({}): not in the bag", text(1));
        break;
    case Binding::SetMarker:
        if (!no_node("SetMarker"))
            note(error_of(m_scene->set_marker(text(1), quelvara_base::to_i32(number(2)), same_bits_u32(number(3)), m_now_ms)));
        break;
    case Binding::LookAt:
        look_at(quelvara_base::to_i32(number(1)), quelvara_base::to_i32(number(2)));
        break;
    case Binding::PlaySound:
        // The text goes in twice, as written and normalised. StopSound passes only the form as
        // written, so the first of the two has to stay unnormalised for both bindings to name a
        // sound alike.
        m_sounds.play_sound(m_files, text(1), quelvara4_script::runtime::normalise_path(text(1)),
            quelvara_base::to_i32(number(2)));
        break;
    case Binding::StopSound:
        m_sounds.stop_sound(text(1));
        break;
    case Binding::PlayMusic:
        m_sounds.play_music(m_files, quelvara4_script::runtime::normalise_path(text(1)));
        break;
    case Binding::PlayMovie:
        play_movie(text(1), text(2));
        break;
    case Binding::SetFov: {
        // The degrees to radians factor of the original: single-precision
        // pi widened, the product in double precision.
        constexpr double kPi = double(std::numbers::pi_v<float>);
        // Rounded to single precision only once, at the end: 90 degrees give about 1.5708. Using
        // the double-precision pi could change the last bits of the result.
        m_fov = static_cast<float>(number(1) * kPi / 180.0);
        break;
    }
    case Binding::LoadSprite:
        gui().load_sprite(text(1));
        break;
    case Binding::UnloadSprite:
        gui().unload_sprite(text(1));
        break;
    case Binding::FinishGame:
        finish_game();
        break;
    case Binding::ShowDocument:
        show_document(text(1), 0);
        break;
    case Binding::HideDocument:
        // The shown document is cleared before document_closed runs, so whatever that triggers
        // already finds no document open.
        m_documents.shown().reset();
        document_closed(m_documents.take_last_name());
        break;
    case Binding::AddDocument:
        gui();
        if (!m_documents.add(text(1)))
            quelvara_base::log::warn(kGameEngineLog, "AddDocument({}): no free slot, dropped", text(1));
        break;
    // These two are accepted and ignored without a log line, unlike the bindings in not_done_name.
    case Binding::ClearImportantDocuments:
    case Binding::SetImportantDocument:
        break;
    case Binding::SetViewAngleXLimits:
        // Mind the order of the arguments: for X the first is the room up and the second the room
        // down, while SetViewAngleYLimits below takes down first.
        m_view.yaw_room_up = static_cast<float>(number(1));
        m_view.yaw_room_down = static_cast<float>(number(2));
        break;
    case Binding::SetViewAngleYLimits:
        m_view.pitch_room_down = static_cast<float>(number(1));
        m_view.pitch_room_up = static_cast<float>(number(2));
        break;
    case Binding::SetDiaryPage: {
        auto const page = to_usize(number(1));
        // The page gets its new text before it is shown, so the diary opens on the new content.
        m_diary.set_page(page, text(2));
        show_diary_page(page);
        break;
    }
    case Binding::ShowDiaryPage:
        show_diary_page(to_usize(number(1)));
        break;
    case Binding::SetInventoryAvatar:
        quelvara_base::log::info(kGameEngineLog, "SetInventoryAvatar({})", text(1));
        break;
    case Binding::InitDialog:
        m_dialogs.init_dialog(dialog_context(now()), text(1), text(2));
        break;
    case Binding::HideDialog:
        m_dialogs.hide_dialog();
        break;
    case Binding::PushAnswer: {
        // text(2) cannot tell an absent argument from an empty one, so the argument itself is
        // examined. An empty text from the script is passed on as it is; only an absent or
        // wrong-kind argument falls back to kAnswerFile.
        bool const given = call.args.size() >= 2 && call.args[1].kind == engine::Arg::Kind::Text && call.args[1].text;
        m_dialogs.push_answer(dialog_context(now()), text(1), given ? text(2) : dialog::kAnswerFile);
        break;
    }
    case Binding::HideAnswers:
        m_dialogs.hide_answers();
        break;
    default:
        break;
    }
    return engine::Reply::none();
}

std::expected<quelvara4_script::runtime::Script, quelvara4_script::runtime::ScriptError> Game::load_from(
    quelvara4_script::runtime::ErrorMode mode, std::uint32_t flags, std::string_view name)
{
    // Locking comes before anything is torn down, so a game that was never shared returns an error
    // with its current state untouched.
    auto cell = m_cell.lock();
    if (!cell)
        return std::unexpected(quelvara4_script::runtime::ScriptError::state("the game is not shared with a script side"));
    // The running game is left before the loaded one is started, and both happen before load_game,
    // which needs the value start_loaded_game returns. Past this point the former game is gone,
    // even if load_game then reports an error.
    leave_game();
    auto const first = start_loaded_game();
    // The locked cell is moved into the handle, so the new script state works on this same game
    // object and the load holds a strong reference to it.
    return quelvara4_script::runtime::load_game(engine::EngineHandle(std::move(cell)), mode, flags, name, first);
}

} // namespace quelvara4_engine::game
