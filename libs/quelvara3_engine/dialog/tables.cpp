// Building the dialogue tables of a world and drawing their head cameras.
#include "quelvara3_engine/dialog/tables.h"

#include "quelvara3_engine/dialog/db.h"
#include "quelvara_base/file_notice.h"
#include "quelvara_base/text.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

namespace quelvara3_engine::dialog {

namespace text_files = quelvara3_data::dialog;

namespace {

// Builds the dialogue tables of a world from its text files and answers lookups on them. load_in
// reads the characters first, since lines of unknown characters are dropped, then makes the
// entries, then attaches the subtitles and gathers the cameras of the heads. Stands and clips left
// open are drawn from the caller's seed in the order of the lines, so changing the order of the
// draws changes every later result. Dialogs::open draws the open cameras again at each start, and
// tell_lacking uses what loading noted to say which file lacks a dialogue.
constexpr std::string_view kNoText = "Pas de texte";

// The first n = 1, 2, … for which `exists(n)` is false.
template<class F>
std::int32_t first_missing(F&& exists)
{
    // With 1 and 2 present and 3 absent the result is 3, so callers take one less as the count.
    // Numbers after a gap are not seen.
    std::int32_t n = 1;
    while (n < std::numeric_limits<std::int32_t>::max() && exists(n))
        ++n;
    return n;
}

std::int32_t count_draw(std::uint32_t& seed, std::size_t count)
{
    // The count is clamped so that it cannot turn negative in the cast.
    return draw(seed, static_cast<std::int32_t>(std::min<std::size_t>(count, std::numeric_limits<std::int32_t>::max())));
}

} // namespace

// Gives a number from 1 to r and advances the seed, even when r is 0 or less and the result can
// only be 1. From seed 0 the new seed is 2531011, whose upper half is 38; with r = 3 that gives 38
// % 3 + 1 = 3. The unsigned product may wrap.
std::int32_t draw(std::uint32_t& seed, std::int32_t r)
{
    seed = seed * 214013u + 2531011u;
    auto const value = static_cast<std::int32_t>((seed >> 16) & 0x7FFF);
    return value % std::max(r, 1) + 1;
}

std::string head_mesh_path(std::string_view mesh, std::int32_t stand)
{
    return fmt::format("mesh/{}s{}.db", mesh, stand);
}

// The clip is the line's camera number: stand 2 and camera 3 of mesh "abc" end in "abcs2c3.hnm".
std::string body_film_path(std::string_view video_folder, std::string_view world, std::string_view mesh, std::int32_t stand, std::int32_t clip)
{
    return fmt::format("hnmdial/{}/{}/{}s{}c{}.hnm", video_folder, world, mesh, stand, clip);
}

// ---- Building ----

Dialogs Dialogs::load_in(quelvara3_data::Q3Files const& files, Sources const& sources, std::uint32_t& seed)
{
    Dialogs out;
    // The dialogues' tables emptied leave every dialogue without its
    // speakers or lines: the player is told of the file.
    auto const told_empty = [&](std::string_view path, std::vector<std::uint8_t> const& bytes) {
        if (bytes.empty())
            quelvara_base::post_notice(quelvara_base::FileNotice::game_file(files.shown(path), quelvara_base::Trouble::Empty, "the dialogues lack it"));
    };
    if (auto info = files.read("scenar/info.txt")) {
        told_empty("scenar/info.txt", *info);
        // Every character's block closes with "[FinPerso]": a text that ends
        // inside one was cut short, and leaves the dialogues without speakers.
        if (auto persos = text_files::parse_info(*info)) {
            out.m_persos = std::move(*persos);
            // The name is kept only for a file with content. tell_lacking stays silent on an empty
            // name, as the empty file has already been told.
            if (!info->empty())
                out.m_info_file = files.shown("scenar/info.txt");
        } else
            quelvara_base::post_notice(quelvara_base::FileNotice::game_file(files.shown("scenar/info.txt"), quelvara_base::Trouble::Cut,
                fmt::format("{}; the dialogues have no speakers", text_files::message(persos.error()))));
    }
    std::vector<text_files::ComLine> com;
    if (auto bytes = files.read("scenar/com.txt")) {
        told_empty("scenar/com.txt", *bytes);
        com = text_files::parse_com(*bytes);
        if (!bytes->empty())
            out.m_com_file = files.shown("scenar/com.txt");
        for (auto const& line : com) {
            // The highest number and the first speaker of each dialogue are noted for all lines,
            // including those dropped below, so that tell_lacking can tell a dialogue never listed
            // from one whose speakers are unknown.
            out.m_com_last = std::max(out.m_com_last.value_or(line.first), line.first);
            out.m_com_speakers.try_emplace(line.first, line.perso);
        }
    }
    text_files::DialTxt dial;
    std::string const dial_path = text_files::dial_path(sources.subtitle_language);
    // The reader takes names relative to "Datas/", as with the two files above. The prefix is cut
    // by its length alone, so dial_path has to supply it.
    auto const dial_file = std::string_view(dial_path).substr(std::string_view("Datas/").size());
    if (auto bytes = files.read(dial_file)) {
        told_empty(dial_file, *bytes);
        dial = text_files::parse_dial(*bytes);
    }
    out.m_world = std::string(sources.world);
    out.m_video_folder = std::string(sources.video_folder);

    // A head or a film counts when it is there; one whose name is held by
    // what cannot be read (a FIFO, a folder) does not, and is told.
    auto exists = [&](std::string const& path) {
        if (files.size(path))
            return true;
        // A reason is asked for only after the size failed, so a file that is simply absent passes
        // without a notice.
        if (auto const reason = files.refusal(path))
            quelvara_base::post_notice(quelvara_base::FileNotice::game_file(files.shown(path), quelvara_base::trouble_of(*reason)));
        return false;
    };
    for (auto const& line : com) {
        Perso const* perso = out.perso(line.perso);
        if (!perso)
            continue;
        std::int32_t stand = line.stand;
        std::int32_t camera = line.third;
        // Stand 0 leaves the choice to a draw; any other stand is taken as written.
        if (stand == 0) {
            std::string_view const mesh = perso->mesh;
            std::int32_t const heads = first_missing([&](std::int32_t n) { return exists(head_mesh_path(mesh, n)); });
            // With heads 1 to 3 present, heads is 4 and the draw covers 1 to 3. Films are searched
            // only when there is no head 1.
            if (heads >= 2) {
                stand = draw(seed, heads - 1);
            } else {
                auto film = [&](std::int32_t s, std::int32_t c) { return exists(body_film_path(out.m_video_folder, out.m_world, mesh, s, c)); };
                // A stand counts by its first clip, so one without clip 1 ends the search.
                std::int32_t const stands = first_missing([&](std::int32_t n) { return film(n, 1); });
                if (stands >= 2) {
                    stand = draw(seed, stands - 1);
                    // The clip is drawn among those of the chosen stand, hence after it. Lines
                    // whose stand came from a head keep camera 0 here, and open() draws it.
                    if (camera == 0) {
                        std::int32_t const clips = first_missing([&](std::int32_t j) { return film(stand, j); });
                        camera = clips >= 2 ? draw(seed, clips - 1) : 0;
                    }
                }
            }
        }
        // A line listed twice keeps its last listing. The placeholder text stays unless a subtitle
        // is found below.
        out.m_entries[line.first][line.second] = Entry {
            .perso = line.perso,
            .voice = line.label,
            .text = std::vector<std::uint8_t>(kNoText.begin(), kNoText.end()),
            .stand = stand,
            .camera = camera,
            .mood = line.fourth,
            .camera_drawn = false,
        };
    }

    for (auto const& line : dial) {
        if (!out.perso(line.perso))
            continue;
        // Subtitles fill existing entries and do not create any: a text for an unlisted dialogue
        // or line is dropped.
        auto dialogue = out.m_entries.find(line.group);
        if (dialogue == out.m_entries.end())
            continue;
        auto entry = dialogue->second.find(line.line);
        if (entry != dialogue->second.end())
            entry->second.text = line.text;
    }

    for (auto const& [number, lines] : out.m_entries) {
        for (auto const& [line_number, entry] : lines) {
            Perso const* perso = out.perso(entry.perso);
            if (!perso)
                continue;
            Key key { perso->mesh, entry.stand };
            // Several lines share a mesh and stand; the scene is read for the first and the
            // failures are remembered too, so a bad file is told once.
            if (out.m_head_cameras.contains(key))
                continue;
            // None means that no scene could be read, while an empty list means a scene without
            // cameras. open() treats the two differently.
            std::optional<std::vector<HeadCamera>> cameras;
            if (entry.stand != 0) {
                auto const path = head_mesh_path(perso->mesh, entry.stand);
                if (auto bytes = files.read(path)) {
                    if (auto scene = db::parse(*bytes)) {
                        cameras.emplace();
                        for (auto const& c : scene->cameras)
                            cameras->push_back({ c.points[0], c.points[1], c.points[2], c.points[3] });
                    } else {
                        quelvara_base::post_notice(quelvara_base::FileNotice::game_file(files.shown(path),
                            bytes->empty() ? quelvara_base::Trouble::Empty : quelvara_base::Trouble::NotValid, "the speaker's head is not shown"));
                    }
                }
            }
            out.m_head_cameras.emplace(std::move(key), std::move(cameras));
        }
    }
    return out;
}

void Dialogs::open(std::int32_t number, bool voice_over, std::uint32_t& seed)
{
    auto dialogue = m_entries.find(number);
    if (voice_over || dialogue == m_entries.end())
        return;
    auto& lines = dialogue->second;
    auto const count = static_cast<std::int64_t>(lines.size());
    // The counter is 64-bit so that it can step past the largest line number without overflowing.
    for (std::int64_t j = 1; j <= count && j <= std::numeric_limits<std::int32_t>::max(); ++j) {
        auto found = lines.find(static_cast<std::int32_t>(j));
        if (found == lines.end())
            continue;
        Entry& entry = found->second;
        auto const cameras = camera_count(entry.perso, entry.stand);
        // Without a readable scene the camera stays as loaded, such as a clip drawn from the
        // films.
        if (!cameras)
            continue;
        // A camera written in the file is kept; only a 0 is drawn. The flag remembers this once
        // the field holds a number: a 0 that became 2 at the first start is drawn again at the
        // next, while a written 2 stays 2.
        if (!entry.camera_drawn) {
            if (entry.camera != 0)
                continue;
            entry.camera_drawn = true;
        }
        // A scene without cameras gives 0, where the draw would give 1.
        entry.camera = *cameras != 0 ? count_draw(seed, *cameras) : 0;
    }
}

void Dialogs::tell_lacking(std::int32_t dialogue) const
{
    // The dialogues are listed in order of their numbers, so a copy cut
    // between two lines lacks those after the last it holds.
    if (auto const held = m_entries.find(dialogue); m_com_file.empty() || (held != m_entries.end() && !held->second.empty()))
        return;
    // If the last listed dialogue is 40, asking for 50 blames com.txt, as does a file with content
    // but no readable line. An unlisted 12 falls through and, having no speaker noted, is not
    // told.
    if (!m_com_last || dialogue > *m_com_last) {
        quelvara_base::post_notice(quelvara3_data::lacking_notice(m_com_file, fmt::format("dialogue {}", dialogue), "that dialogue is not played"));
        return;
    }
    // Listed, but none of its lines was kept: info.txt lacks every one of
    // its speakers, as one cut just after an earlier character does.
    auto const listed = m_com_speakers.find(dialogue);
    if (listed != m_com_speakers.end() && !m_info_file.empty())
        quelvara_base::post_notice(quelvara3_data::lacking_notice(m_info_file, fmt::format("character {}", listed->second),
            fmt::format("dialogue {} is not played", dialogue)));
}

// ---- Lookups ----

Perso const* Dialogs::perso(std::string_view name) const
{
    // Names match exactly, case included, and the first of two equal names wins. The pointer leads
    // into m_persos.
    auto found = std::ranges::find_if(m_persos, [&](Perso const& p) { return p.name == name; });
    return found == m_persos.end() ? nullptr : &*found;
}

bool Dialogs::is_player(std::string_view name)
{
    // Unlike perso(), this ignores case.
    return quelvara_base::ascii_iequals(name, "vol") || quelvara_base::ascii_iequals(name, "hero");
}

// A null pointer means an unknown character or a stand no entry uses; an empty optional behind the
// pointer means that the scene could not be read.
std::optional<std::vector<HeadCamera>> const* Dialogs::cameras_of(std::string_view name, std::int32_t stand) const
{
    Perso const* p = perso(name);
    if (!p)
        return nullptr;
    auto found = m_head_cameras.find(Key { p->mesh, stand });
    return found == m_head_cameras.end() ? nullptr : &found->second;
}

// Both kinds of absence become none here, which keeps 0 for a scene that has no cameras.
std::optional<std::size_t> Dialogs::camera_count(std::string_view name, std::int32_t stand) const
{
    auto const* cameras = cameras_of(name, stand);
    if (!cameras || !*cameras)
        return std::nullopt;
    return (*cameras)->size();
}

std::optional<HeadCamera> Dialogs::head_camera(std::string_view name, std::int32_t stand, std::int32_t number) const
{
    auto const* cameras = cameras_of(name, stand);
    // Numbers count from 1, so 0 gives nothing. The lower bound is tested before the cast, which
    // would wrap a negative number.
    if (!cameras || !*cameras || number < 1 || static_cast<std::size_t>(number) > (*cameras)->size())
        return std::nullopt;
    return (**cameras)[static_cast<std::size_t>(number) - 1];
}

// The pointer stays good while these tables live: open() changes the camera in place and moves no
// entry.
Entry const* Dialogs::entry(std::int32_t dialogue, std::int32_t line) const
{
    auto found = m_entries.find(dialogue);
    if (found == m_entries.end())
        return nullptr;
    auto at = found->second.find(line);
    return at == found->second.end() ? nullptr : &at->second;
}

} // namespace quelvara3_engine::dialog
