// Reading and writing the 2004 edition's text saves.
#include "quelvara3_data/tidefall2004/save.h"

#include "quelvara3_data/qvl.h"
#include "quelvara_base/replace_file.h"
#include "quelvara_base/try.h"

#include <algorithm>
#include <fmt/format.h>

namespace quelvara3_data::tidefall2004_save {

namespace {

using tokens::Bytes;

// A cursor over the save's bytes. Lines end at LF only (a CR stays in the
// line); past the end every line is empty. Flags read across lines, so the
// cursor is a byte position rather than a line number.
class Cursor {
public:
    explicit Cursor(Bytes text) : m_text(text)
    {
        for (std::size_t i = 0; i < text.size(); ++i)
            if (text[i] == '\n')
                m_feeds.push_back(i);
    }

    Bytes line()
    {
        if (m_pos >= m_text.size())
            return {};
        std::size_t const end = next_feed();
        Bytes const out = m_text.subspan(m_pos, end - m_pos);
        m_pos = std::min(end + 1, m_text.size());
        return out;
    }

    // The lines from the cursor on, a last line without LF included.
    std::size_t lines_left() const
    {
        if (m_pos >= m_text.size())
            return 0;
        auto const first = std::ranges::lower_bound(m_feeds, m_pos);
        auto const feeds = static_cast<std::size_t>(m_feeds.end() - first);
        return feeds + (m_text.back() == '\n' ? 0 : 1);
    }

    // The bytes up to the next '=' wherever it lies; the cursor moves past
    // it (to the end when there is none).
    Bytes up_to_equals()
    {
        Bytes const rest = m_text.subspan(std::min(m_pos, m_text.size()));
        auto const eq = std::ranges::find(rest, std::uint8_t('='));
        Bytes const out = rest.first(static_cast<std::size_t>(eq - rest.begin()));
        m_pos = std::min(m_pos + out.size() + 1, m_text.size());
        return out;
    }

    Bytes rest() const { return m_text.subspan(std::min(m_pos, m_text.size())); }

private:
    std::size_t next_feed() const
    {
        auto const it = std::ranges::lower_bound(m_feeds, m_pos);
        return it == m_feeds.end() ? m_text.size() : *it;
    }

    Bytes m_text;
    std::vector<std::size_t> m_feeds;
    std::size_t m_pos = 0;
};

// The text two bytes after a line's first '=', or from its second byte
// when it has none.
Bytes value_of(Bytes line)
{
    auto const eq = std::ranges::find(line, std::uint8_t('='));
    std::size_t const start = eq == line.end() ? 1 : static_cast<std::size_t>(eq - line.begin()) + 2;
    return start < line.size() ? line.subspan(start) : Bytes();
}

std::int32_t number(Cursor& cursor) { return qvl::atoi(value_of(cursor.line())); }

tokens::ByteString text(Cursor& cursor)
{
    Bytes const value = value_of(cursor.line());
    return tokens::ByteString(value.begin(), value.end());
}

// A count line: negative counts are none, and no count runs past the lines
// the text still has (each entry takes at least one).
std::size_t count(Cursor& cursor, std::size_t limit = SIZE_MAX)
{
    std::int32_t const n = number(cursor);
    std::size_t const wanted = n > 0 ? static_cast<std::size_t>(n) : 0;
    return std::min({ wanted, limit, cursor.lines_left() });
}

// Splits the game-3 text after its line `n` (counted from 1).
std::size_t after_line(std::string const& text, std::size_t n)
{
    std::size_t pos = 0;
    for (std::size_t i = 0; i < n; ++i)
        pos = text.find('\n', pos) + 1;
    return pos;
}

void append_line(std::string& out, std::string_view key, std::int32_t value) { out += fmt::format("{} = {}\n", key, value); }

} // namespace

SaveGame2004 SaveGame2004::parse(Bytes bytes)
{
    SaveGame2004 save;
    Cursor cursor(bytes);
    save.current_cd = number(cursor);
    save.date_and_time = text(cursor);
    save.wam = text(cursor);
    save.monde = number(cursor);
    save.vue = number(cursor);
    save.chapitre = number(cursor);
    for (auto& variable : save.variables)
        variable = qvl::atoi(cursor.line());

    for (std::size_t n = count(cursor); n > 0; --n) {
        std::int32_t const index = qvl::atoi(cursor.up_to_equals());
        save.flags.push_back({ index, qvl::atoi(cursor.line()) });
    }
    for (std::size_t n = count(cursor); n > 0; --n)
        save.objects.push_back(save::object_name(cursor.line()));

    (void)cursor.line(); // "//== Sauvegarde des dialogues =="
    for (std::size_t n = count(cursor); n > 0; --n) {
        save::Perso perso;
        perso.perso = number(cursor);
        for (std::size_t k = count(cursor); k > 0; --k) {
            save::Subject subject;
            subject.etat = number(cursor) == 1;
            subject.id = number(cursor);
            subject.nb_sprite = number(cursor);
            perso.subjects.push_back(subject);
        }
        save.persos.push_back(std::move(perso));
    }
    for (std::size_t n = count(cursor, kMaxHideEntries); n > 0; --n) {
        HideEntry entry;
        entry.id = number(cursor);
        entry.type = number(cursor);
        entry.etat = number(cursor);
        save.hide_table.push_back(entry);
    }
    for (std::size_t n = count(cursor); n > 0; --n) {
        ZoneEntry entry;
        entry.id = number(cursor);
        entry.type = number(cursor);
        entry.vue = number(cursor);
        entry.etat = number(cursor);
        save.zone_table.push_back(entry);
    }
    save.spr_plein_ecran = text(cursor);
    save::read_quaternions(cursor.rest(), save.quaternion);
    return save;
}

std::string SaveGame2004::write() const
{
    // Game 3's text holds the same lines but for the 2004 blocks: the
    // variables go after its six head lines, the tables and the sprite
    // before its four quaternion lines.
    std::string const shared = SaveGame::write();
    std::size_t const head = after_line(shared, 6);
    std::size_t tail = shared.size();
    for (int i = 0; i < 5; ++i)
        tail = shared.rfind('\n', tail - 1);
    ++tail;

    std::string out = shared.substr(0, head);
    for (std::size_t i = 0; i < kVariables; ++i)
        out += fmt::format("{}\n", i < variables.size() ? variables[i] : 0);
    out += shared.substr(head, tail - head);
    append_line(out, "NBSpwHideTable", static_cast<std::int32_t>(hide_table.size()));
    for (auto const& entry : hide_table) {
        append_line(out, "Id", entry.id);
        append_line(out, "Type", entry.type);
        append_line(out, "Etat", entry.etat);
    }
    append_line(out, "NBZoneTable", static_cast<std::int32_t>(zone_table.size()));
    for (auto const& entry : zone_table) {
        append_line(out, "Id", entry.id);
        append_line(out, "Type", entry.type);
        append_line(out, "Vue", entry.vue);
        append_line(out, "Etat", entry.etat);
    }
    std::string_view const sprite = tokens::view_of(spr_plein_ecran);
    out += "SprPleinEcran = ";
    out += sprite.substr(0, sprite.find('\n'));
    out += '\n';
    out += shared.substr(tail);
    return out;
}

std::expected<SaveGame2004, save::SaveError> load(std::filesystem::path const& path)
{
    QUELVARA_TRY_ASSIGN(bytes, save::read_save_file(path));
    SaveGame2004 save = SaveGame2004::parse(bytes);
    // Empty names name no file.
    for (auto const* name : { &save.wam, &save.spr_plein_ecran })
        if (!name->empty())
            QUELVARA_TRY(save::check_game_name(*name));
    return save;
}

std::expected<void, std::error_code> store(std::filesystem::path const& path, SaveGame2004 const& save)
{
    return quelvara_base::replace_file(path, save.write());
}

} // namespace quelvara3_data::tidefall2004_save
