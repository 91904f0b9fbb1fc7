// Reading and writing the 2004 edition's text saves.
#include "quelvara3_data/tidefall2004/save.h"

#include "quelvara3_data/qvl.h"
#include "quelvara3_data/save_fields.h"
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

// The 2004 reader over the cursor, noting the damage it meets as it goes:
// what is read is the same whether or not the caller wants the damage.
class Reader {
public:
    explicit Reader(Bytes text) : m_cursor(text) { save::fields::check_whole(m_damage, text); }

    Bytes line()
    {
        if (m_cursor.lines_left() == 0)
            m_damage.note(save::SaveError::Truncated);
        return m_cursor.line();
    }
    std::int32_t number(std::int64_t min = INT32_MIN, std::int64_t max = INT32_MAX)
    {
        Bytes const value = value_of(line());
        save::fields::check_number(m_damage, value, min, max);
        return qvl::atoi(value);
    }
    tokens::ByteString text()
    {
        Bytes const value = value_of(line());
        return tokens::ByteString(value.begin(), value.end());
    }
    // A count line: negative counts are none, and no count runs past the
    // lines the text still has (each entry takes at least one). Damaged
    // when the entries of `lines_each` lines do not fit.
    std::size_t count(std::size_t lines_each, std::size_t limit = SIZE_MAX, bool capped = false)
    {
        Bytes const value = value_of(line());
        save::fields::check_count(m_damage, value, lines_each, m_cursor.lines_left(), limit);
        std::int32_t const n = qvl::atoi(value);
        std::size_t const wanted = n > 0 ? static_cast<std::size_t>(n) : 0;
        return std::min({ wanted, capped ? limit : SIZE_MAX, m_cursor.lines_left() });
    }
    Cursor& cursor() { return m_cursor; }
    save::fields::Damage& damage() { return m_damage; }

private:
    Cursor m_cursor;
    save::fields::Damage m_damage;
};

// Splits the game-3 text after its line `n` (counted from 1).
std::size_t after_line(std::string const& text, std::size_t n)
{
    std::size_t pos = 0;
    for (std::size_t i = 0; i < n; ++i)
        pos = text.find('\n', pos) + 1;
    return pos;
}

void append_line(std::string& out, std::string_view key, std::int32_t value) { out += fmt::format("{} = {}\n", key, value); }

SaveGame2004 read_game(Reader& in)
{
    SaveGame2004 save;
    save.current_cd = in.number(0);
    save.date_and_time = in.text();
    save.wam = in.text();
    save::fields::check_world(in.damage(), save.wam);
    save.monde = in.number(0);
    save.vue = in.number();
    save.chapitre = in.number();
    for (auto& variable : save.variables) {
        Bytes const line = in.line();
        save::fields::check_number(in.damage(), line);
        variable = qvl::atoi(line);
    }

    for (std::size_t n = in.count(1, save::kFlags); n > 0; --n) {
        // A flag is read up to its '=' wherever it lies: one whole line
        // when the save is not damaged.
        Bytes const before = in.cursor().up_to_equals();
        Bytes const after = in.line();
        save::fields::check_number(in.damage(), before, 0, save::kFlags - 1);
        save::fields::check_number(in.damage(), after);
        save.flags.push_back({ qvl::atoi(before), qvl::atoi(after) });
    }
    for (std::size_t n = in.count(1); n > 0; --n)
        save.objects.push_back(save::object_name(in.line()));

    save::fields::check_dialog_header(in.damage(), in.line());
    for (std::size_t n = in.count(2, save::kCharacters); n > 0; --n) {
        save::Perso perso;
        perso.perso = in.number(0, save::kCharacters - 1);
        for (std::size_t k = in.count(3, save::kSubjects); k > 0; --k) {
            save::Subject subject;
            subject.etat = in.number(0, 1) == 1;
            subject.id = in.number();
            subject.nb_sprite = in.number();
            perso.subjects.push_back(subject);
        }
        save.persos.push_back(std::move(perso));
    }
    for (std::size_t n = in.count(3, kMaxHideEntries, true); n > 0; --n) {
        HideEntry entry;
        entry.id = in.number();
        entry.type = in.number();
        entry.etat = in.number(0, 1);
        save.hide_table.push_back(entry);
    }
    for (std::size_t n = in.count(4); n > 0; --n) {
        ZoneEntry entry;
        entry.id = in.number();
        entry.type = in.number();
        entry.vue = in.number();
        entry.etat = in.number();
        save.zone_table.push_back(entry);
    }
    save.spr_plein_ecran = in.text();
    save::read_quaternions(in.cursor().rest(), save.quaternion);
    for (std::size_t k = 0; k < save.quaternion.size(); ++k)
        save::fields::check_quaternion(in.damage(), in.line(), k);
    return save;
}

} // namespace

SaveGame2004 SaveGame2004::parse(Bytes bytes)
{
    Reader in(bytes);
    return read_game(in);
}

std::expected<SaveGame2004, save::SaveError> SaveGame2004::read(Bytes bytes)
{
    Reader in(bytes);
    SaveGame2004 save = read_game(in);
    if (auto const& damage = in.damage().error())
        return std::unexpected(*damage);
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
    QUELVARA_TRY_ASSIGN(save, SaveGame2004::read(bytes));
    // An empty name names no file.
    if (!save.spr_plein_ecran.empty())
        QUELVARA_TRY(save::check_game_name(save.spr_plein_ecran));
    return save;
}

std::expected<void, std::error_code> store(std::filesystem::path const& path, SaveGame2004 const& save)
{
    return quelvara_base::replace_file(path, save.write());
}

} // namespace quelvara3_data::tidefall2004_save
