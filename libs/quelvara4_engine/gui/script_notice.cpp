// The notice of a game script file that failed to load or to run.
#include "quelvara4_engine/gui/script_notice.h"

#include <fmt/format.h>

#include <string>

namespace quelvara4_engine::script_notice {

std::optional<quelvara_base::FileNotice> of(quelvara4_script::engine::Notice const& notice)
{
    using quelvara4_script::engine::NoticeKind;
    if (notice.kind == NoticeKind::CallbackFailed) {
        // A click handler, a timer or a node's entry function that raises
        // later in play leaves what it should have done undone: the file
        // that made the function is told, and the game goes on.
        if (notice.file.empty())
            return std::nullopt;
        return quelvara_base::FileNotice::game_file(notice.file, quelvara_base::Trouble::NotValid,
            fmt::format("{} stopped: {}", notice.name, notice.message));
    }
    if (notice.kind != NoticeKind::LoadFailed && notice.kind != NoticeKind::FileFailed)
        return std::nullopt;
    // Only a compiler that met the file's end inside a statement can tell
    // that the file was cut; an error raised while it ran says nothing of it.
    bool const cut = notice.kind == NoticeKind::LoadFailed && notice.message.find("<eof>") != std::string::npos;
    return quelvara_base::FileNotice::game_file(notice.name, cut ? quelvara_base::Trouble::Cut : quelvara_base::Trouble::NotValid,
        notice.message);
}

std::optional<quelvara_base::FileNotice> unreadable(quelvara_data::FileSource const& source, std::string_view path)
{
    auto const reason = quelvara_data::unreadable_reason(source, path);
    if (!reason)
        return std::nullopt;
    return quelvara_base::FileNotice::game_file(std::string(path), quelvara_base::trouble_of(*reason), "it does not run");
}

std::optional<std::string> read(quelvara4_data::files::Q4Files const& files, std::string_view path, Emptied emptied)
{
    auto bytes = files.read(path);
    if (!bytes) {
        if (auto told = unreadable(*files.source(), path))
            quelvara_base::post_notice(std::move(*told));
        return std::nullopt;
    }
    // No bytes run as a script of nothing: the page it sets up comes
    // without what the file makes, which the player is told. A place's
    // own script is different: the game's places need not do anything
    // (one without an entry function is entered as any other), so an empty
    // one may be the copy's own and is not told.
    if (bytes->empty() && emptied == Emptied::Told)
        quelvara_base::post_notice(quelvara_base::FileNotice::game_file(std::string(path), quelvara_base::Trouble::Empty, "it does not run"));
    return std::string(bytes->begin(), bytes->end());
}

} // namespace quelvara4_engine::script_notice
