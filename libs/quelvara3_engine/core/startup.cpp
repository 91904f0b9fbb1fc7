#include "quelvara3_engine/core/startup.h"

#include "quelvara3_data/files.h"
#include "quelvara3_data/install.h"
#include "quelvara_base/log.h"
#include "quelvara_base/text.h"

namespace quelvara3_engine::core {

namespace {
constexpr std::string_view kTarget = "quelvara3_engine::startup";
constexpr std::string_view kGame3Cfg = "Quelvara3.cfg";
} // namespace

Startup Startup::read_with(quelvara3_data::Q3Files const& files, Fixes const& fixes)
{
    Startup s;
    bool const edition2004 = files.tidefall_source() != nullptr;
    if (edition2004) {
        // The 2004 configuration and its conversion come with the 2004
        // edition; until then it starts from game 3's defaults.
        quelvara_base::log::warn(kTarget, "not built yet: {}", "Quelvara4.cfg");
    } else {
        std::string name(kGame3Cfg);
        if (!fixes.cfg_name) {
            if (auto build = files.build())
                name = build->config_name;
        }
        if (auto bytes = files.read(name))
            s.config = quelvara3_data::cfg::Config::parse(*bytes);
        else
            quelvara_base::log::warn(kTarget, "Datas\\{} not found: the defaults", name);
    }

    auto [language, medium] = quelvara3_data::install::install_registry(files);
    if (edition2004)
        medium = "FLA";
    s.language = language;
    s.subtitle_language = language; // the installation records one language for both
    quelvara_base::log::info(kTarget, "install: language {}, subtitles {}, medium {}", s.language, s.subtitle_language, medium);
    if (edition2004) {
        s.config.apply_install_2004(s.language, s.subtitle_language, medium);
    } else {
        s.config.apply_install(s.language, medium);
        fixes.apply(s.config, files);
    }
    return s;
}

std::string Startup::text_language() const
{
    return quelvara_base::utf8_lossy(config.langue);
}

} // namespace quelvara3_engine::core
