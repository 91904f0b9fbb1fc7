// The intro films of game 3 by language, for the CD build of the first
// French edition and for every other edition, and the film sound's gain.
#include "quelvara3_engine/film/films.h"

#include "quelvara_base/text.h"

#include <array>

namespace quelvara3_engine::film {

namespace {

// Picks the list of intro films for a language and turns the volume setting into a sound gain.
// Both lookups search one table whose rows hold a normal list and a CD list, and a language
// without a row gets the lone common film. The returned spans view constant arrays, so callers may
// keep them.
constexpr IntroVideo kIntro { "intro.hnm", 15 };

struct LanguageIntro {
    std::string_view language;
    std::span<const IntroVideo> videos;
    std::span<const IntroVideo> videos_cd;
};

constexpr std::array kOther { kIntro };
constexpr std::array kUsa { IntroVideo { "intro_usa.hnm", 15 } };
constexpr std::array kGer { kIntro, IntroVideo { "intro_ger.hnm", 15 } };
constexpr std::array kGre { kIntro, IntroVideo { "intro_gre1.hnm", 15 }, IntroVideo { "intro_gre2.hnm", 15 } };
constexpr std::array kIta { kIntro, IntroVideo { "intro_ita.hnm", 15 } };
constexpr std::array kCze { kIntro, IntroVideo { "intro_cze.hnm", 15 } };
constexpr std::array kRus { IntroVideo { "intro_rus1.hnm", 15 }, IntroVideo { "intro_rus2.hnm", 25 }, kIntro };

// The last column is the CD list: "ger" and "gre" keep their full list there, the other rows drop
// to the common film.
constexpr std::array<LanguageIntro, 6> kByLanguage { {
    { "usa", kUsa, kOther },
    { "ger", kGer, kGer },
    { "gre", kGre, kGre },
    { "ita", kIta, kOther },
    { "cze", kCze, kOther },
    { "rus", kRus, kOther },
} };

LanguageIntro const* find(std::string_view language)
{
    // Letter case is ignored, so "GER" finds the "ger" row.
    for (auto const& row : kByLanguage)
        if (quelvara_base::ascii_iequals(row.language, language))
            return &row;
    return nullptr;
}

} // namespace

std::span<const IntroVideo> intro_videos(std::string_view language)
{
    auto const* row = find(language);
    return row ? row->videos : std::span<const IntroVideo>(kOther);
}

std::span<const IntroVideo> intro_videos_cd(std::string_view language)
{
    auto const* row = find(language);
    return row ? row->videos_cd : std::span<const IntroVideo>(kOther);
}

float film_gain(std::int32_t global_volume, bool edition2004)
{
    float const global = static_cast<float>(global_volume);
    // At volume 99 the first form gives exactly 1.0, the second 64,845 / 65,535, about 0.989.
    return edition2004 ? global / 99.0f : global * 655.0f / 65535.0f;
}

} // namespace quelvara3_engine::film
