// The notice of a game script file that failed to load or to run.
#include "quelvara4_engine/gui/script_notice.h"

#include <string>

namespace quelvara4_engine::script_notice {

std::optional<quelvara_base::FileNotice> of(quelvara4_script::engine::Notice const& notice)
{
    using quelvara4_script::engine::NoticeKind;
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

} // namespace quelvara4_engine::script_notice
