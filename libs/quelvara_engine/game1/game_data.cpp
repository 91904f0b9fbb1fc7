// The opened game as the engine reads it: loose files and name safety.
#include "quelvara_engine/game1/game_data.h"

#include <algorithm>
#include <string_view>

namespace quelvara_engine::engine {

namespace {

// Serves game files by name from two kinds of game and turns a build row into the flat facts the
// engine reads. Every lookup by name passes stays_in_game_folder first, so to the caller a refused
// name looks the same as a missing file. The loose game then rewrites the separators with slashed
// and asks its source, while the installed game hands the name unchanged to its archives. facts_of
// works from the build row alone; the installed game's constructor afterwards adds the tables that
// come with the opened game.
std::string slashed(std::string_view name)
{
    std::string s(name);
    for (auto& c : s)
        if (c == '\\')
            c = '/';
    return s;
}

} // namespace

bool stays_in_game_folder(std::string_view name)
{
    // A string_view can carry a NUL in its middle, while code that takes C strings would stop
    // there and open a shorter name than the one checked here.
    if (name.empty() || name.find('\0') != std::string_view::npos)
        return false;
    // A colon is refused at any position, which covers "C:X" as well as "C:\X".
    if (name.front() == '/' || name.front() == '\\' || name.find(':') != std::string_view::npos)
        return false;
    std::size_t start = 0;
    // The bound includes size() so that the piece after a trailing separator is still looked at;
    // it is empty and passes. For "WAV\.." the pieces are "WAV" from 0 and ".." from 4, and the
    // second one refuses the name.
    while (start <= name.size()) {
        auto end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = name.size();
        auto piece = name.substr(start, end - start);
        // Whole pieces are compared, so a name such as "A..B" passes.
        if (piece == "." || piece == "..")
            return false;
        start = end + 1;
    }
    return true;
}

std::optional<ByteVec> LooseGame::read(std::string_view name) const
{
    if (!stays_in_game_folder(name))
        return std::nullopt;
    return m_source->read(slashed(name));
}

bool LooseGame::contains(std::string_view name) const
{
    // Asks only for the size, so the file's bytes are not read; a reported size of zero still
    // counts as present.
    return stays_in_game_folder(name) && m_source->size(slashed(name)).has_value();
}

// ---------------------------------------------------------------- installed game

BuildFacts facts_of(quelvara_data::Build const& build)
{
    // Fields that are not assigned below keep the defaults from their declaration.
    BuildFacts f;
    f.id = build.id;
    f.logo_films = build.logo_films;
    // An empty marker leaves the folder without a value instead of storing an empty text.
    if (!build.marker.empty())
        f.logo_folder = build.marker;
    f.hexa_forces_402 = build.setting(8) != 0;
    // The build that copies a music list all or nothing is the one that
    // offers fix_loadmusik.
    f.music_all_or_nothing = build.setting(15) != 0;
    f.alternating_game_over = build.setting(3) != 0;
    f.early_game_over_voice = build.setting(14) != 0;
    f.logorp = build.setting(17) != 0;
    f.subtitles = build.setting(23) != 0;
    f.forced_subtitles = build.setting(26) != 0;
    // The earliest CD editions show the subtitles in the game's bitmap font.
    static constexpr std::string_view kBitmapFontBuilds[] = { "quelvara-cd-en-688128", "quelvara-cd-fr-688640",
        "quelvara-cd-nl-688128", "quelvara-cd-sv-688128", "quelvara-cd-de-693248" };
    f.bitmap_subtitles = std::find(std::begin(kBitmapFontBuilds), std::end(kBitmapFontBuilds), build.id) != std::end(kBitmapFontBuilds);
    f.swedish_split = build.id == "quelvara-cd-sv-688128";
    // The code page of the texts: the CJK builds' own, Czech's Central
    // European page, and DOS letters in four early CD builds.
    using quelvara_data::TextCodePage;
    // The English CD build is in the bitmap font list above but not here, so it keeps the default
    // Windows-1252 page.
    static constexpr std::string_view kDosPageBuilds[] = { "quelvara-cd-fr-688640", "quelvara-cd-nl-688128",
        "quelvara-cd-sv-688128", "quelvara-cd-de-693248" };
    // The Czech build is recognised by its id before the language code is looked at. The cast for
    // codes 3 to 5 needs the enumerators to keep the same numbers as the language codes.
    if (build.id == quelvara_data::kCzechBuildId)
        f.code_page = TextCodePage::Windows1250;
    else if (build.language_code >= 3 && build.language_code <= 5)
        f.code_page = static_cast<TextCodePage>(build.language_code);
    else if (std::find(std::begin(kDosPageBuilds), std::end(kDosPageBuilds), build.id) != std::end(kDosPageBuilds))
        f.code_page = TextCodePage::Cp850;
    // Values above 3 become 3, the last row rule there is.
    f.cjk_language = std::min<std::uint8_t>(build.setting(27), 3);
    f.japanese_dvd = build.id == "quelvara-dvd-ja-696832";
    // Zero means that the build sets no pitch of its own.
    f.subtitle_row_pitch = build.setting(32) != 0 ? build.setting(32) : 14;
    f.language_code = build.language_code;
    f.own_letter_table = build.has_font_advances();
    f.menu_records = build.setting(31);
    // The players file reader compares setting 33 with 'f'.
    f.five_player_entries = build.setting(33) == 'f';
    f.big_font_widths = build.font_advances_a;
    f.small_font_widths = build.font_advances_b;
    f.menu_line_width = build.setting(30);
    f.wide_high_characters = build.setting(21) != 0;
    f.menu_record_shift = build.setting(22) != 0;
    // The same setting as forced_subtitles, kept under a second name for the menus.
    f.three_subtitle_states = build.setting(26) != 0;
    f.upper_case_names = build.setting(20) != 0;
    f.dos_letters = build.setting(25) != 0;
    f.cursor_steps = build.setting(28);
    f.menu_banks = { build.more_sprite_names[0], build.more_sprite_names[1] };
    f.episode_banks = build.sprite_names;
    return f;
}

// The argument has already been moved from when m_build is made, so the facts are read from
// m_game. This needs m_game to stay declared before m_build.
InstalledGame::InstalledGame(quelvara_data::Game game)
    : m_game(std::move(game))
    , m_build(facts_of(m_game.build()))
{
    m_build.object_icons = m_game.tables().numbers1;
    m_build.guest_sprites = m_game.tables().numbers2;
    m_build.width_table = m_game.tables().block;
    // The executable's music table, back to the Latin-1 bytes of its names.
    for (auto const& name : m_game.tables().music_names) {
        std::string bytes;
        for (std::size_t i = 0; i < name.size(); ++i) {
            auto c = static_cast<unsigned char>(name[i]);
            // A two-byte UTF-8 sequence becomes one byte: C3 A9 gives (3 << 6) | 0x29 = E9. The
            // length test keeps a lead byte at the very end from reading past the name; it is
            // copied as it is.
            if (c >= 0xC0 && c < 0xE0 && i + 1 < name.size()) {
                bytes += static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(name[i + 1]) & 0x3F));
                ++i;
            } else {
                bytes += static_cast<char>(c);
            }
        }
        m_build.music_names.push_back(std::move(bytes));
    }
}

std::optional<ByteVec> InstalledGame::read(std::string_view name) const
{
    if (!stays_in_game_folder(name))
        return std::nullopt;
    return m_game.archives().read(name);
}

bool InstalledGame::contains(std::string_view name) const
{
    return stays_in_game_folder(name) && m_game.archives().contains(name);
}

bool InstalledGame::on_disc(std::string_view name, std::uint8_t disc) const
{
    return stays_in_game_folder(name) && m_game.archives().on_disc(name, disc);
}

void InstalledGame::set_disc_copy(bool on, std::uint8_t disc)
{
    // Turning the choice off passes no disc at all, and the disc argument is ignored.
    m_game.archives().set_disc_copy(on ? std::optional(disc) : std::nullopt);
}

} // namespace quelvara_engine::engine
