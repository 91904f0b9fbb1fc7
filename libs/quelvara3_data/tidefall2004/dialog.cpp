// Reading the 2004 edition's dialogue tables and forming the names of their
// voices, heads and backgrounds.
#include "quelvara3_data/tidefall2004/dialog.h"

#include "quelvara3_data/qvl.h"
#include "quelvara_base/log.h"

#include <algorithm>
#include <array>
#include <fmt/format.h>

namespace quelvara3_data::tidefall2004_dialog {

namespace {

using tokens::Bytes;

// Turns the character file and the list of heads into records, joins them with the dialogue lines
// into one table, and forms the file names of voices, heads and backgrounds. `parse_info_2004` and
// `parse_com_2004` produce input for `Dialogs2004::build`, which stores characters, then lines,
// then heads, as the later stages look up what the earlier ones stored. `DialOptions` stands apart
// from the table and only yields dialogue numbers. Random choices draw from the caller's
// generator, so the number of draws matters as well as their values.
constexpr std::string_view kDialogLog = "quelvara3_data::tidefall2004_dialog";

bool is_comment(Bytes line) { return tokens::starts_with(line, "//"); }

std::string word_text(tokens::Reader& reader) { return con::text(reader.word()); }

// The last item of a block: empty names go, and a character without head
// films or backgrounds takes its name and its first head film.
Perso2004 close_block(Perso2004 perso)
{
    // Empty texts go first, or one would count as present and block the fallbacks below. `noms` is
    // filled before `fonds`, whose fallback reads `noms.front()`: a block named "Abc" with neither
    // list ends with "Abc" in both.
    for (auto* list : { &perso.noms, &perso.fonds, &perso.idtexts })
        std::erase_if(*list, [](std::string const& s) { return s.empty(); });
    if (perso.noms.empty())
        perso.noms.push_back(perso.name);
    if (perso.fonds.empty())
        perso.fonds.push_back(perso.noms.front());
    return perso;
}

std::string pick_of(std::vector<std::string> const& list, std::uint32_t i)
{
    // An empty list must return before the modulo, which would divide by zero. With 3 names, i = 7
    // picks index 1.
    if (list.empty())
        return {};
    return list[i % list.size()];
}

// The position of a name is its player number in both directions, so reordering the list renumbers
// the characters.
constexpr std::array<std::string_view, 16> kPlayers {
    "Daradu", "DaraduVillage", "Daradu2", "DaraduQuelvre", "DaraduNuit", "DaraduQuelvre2", "DaraduQuelvre3", "DaraduQuelvre4",
    "DaraduCosmo", "DaraduCosmo2", "DaraduCosmo3", "DaraduCosmo4", "DaraduServiteur", "DaraduServiteur2", "DaraduTane", "DaraduSuspendu",
};

// The name without its last `n` bytes: empty when it is not longer, or when
// the cut would split a UTF-8 character.
std::string_view cut(std::string_view name, std::size_t n)
{
    if (name.size() <= n)
        return {};
    std::size_t const keep = name.size() - n;
    // A byte of the form 10xxxxxx continues a UTF-8 character, so finding one at the first removed
    // position means the cut falls inside a character.
    if ((static_cast<std::uint8_t>(name[keep]) & 0xC0) == 0x80)
        return {};
    return name.substr(0, keep);
}

std::string remainder_text(std::int32_t number) { return fmt::format("{:02}", number % 3); }

bool contains(Bytes word, std::string_view what) { return tokens::view_of(word).find(what) != std::string_view::npos; }

} // namespace

// ---- Characters --------------------------------------------------------------

std::string Perso2004::nom(std::uint32_t i) const { return pick_of(noms, i); }
std::string Perso2004::fond(std::uint32_t i) const { return pick_of(fonds, i); }

std::vector<Perso2004> parse_info_2004(Bytes text)
{
    std::vector<Perso2004> out;
    // Holds the block being read. While it is unset only "[Perso]" has an effect; while it is set,
    // lines fill it until "[FinPerso]", and a further "[Perso]" matches no branch.
    std::optional<Perso2004> open;
    std::size_t at = 0;
    while (auto line = tokens::next_line(text, at)) {
        if (is_comment(*line))
            continue;
        tokens::Reader reader(*line);
        auto const key = reader.word();
        if (!open) {
            if (tokens::equals(key, "[Perso]")) {
                open.emplace();
                open->name = word_text(reader);
            }
            continue;
        }
        if (tokens::equals(key, "[Nom]")) {
            open->noms.push_back(word_text(reader));
        } else if (tokens::equals(key, "[Fond]")) {
            open->fonds.push_back(word_text(reader));
        } else if (tokens::equals(key, "[IdText]")) {
            open->idtexts.push_back(word_text(reader));
        } else if (tokens::equals(key, "[Neutre]")) {
            for (auto word = reader.word(); !word.empty(); word = reader.word())
                open->neutre.push_back(qvl::atoi(word));
        } else if (tokens::equals(key, "[Spw]")) {
            open->spw = true;
        } else if (tokens::equals(key, "[FinPerso]")) {
            out.push_back(close_block(std::move(*open)));
            // Moving the value out leaves the optional set; only this reset lets the loop look for
            // the next "[Perso]".
            open.reset();
        }
    }
    if (open) {
        quelvara_base::log::warn(kDialogLog, "QvlDial_MainInit() : unexpected end of file. info.txt");
        out.push_back(close_block(std::move(*open)));
    }
    return out;
}

std::vector<ComLine2004> parse_com_2004(Bytes text)
{
    std::vector<ComLine2004> out;
    tokens::ContentLines lines(text);
    while (auto line = lines.next()) {
        tokens::Reader reader(*line);
        ComLine2004 com;
        com.dialog = qvl::atoi(reader.word());
        com.line = qvl::atoi(reader.word());
        for (auto word = reader.word(); !word.empty(); word = reader.word())
            com.heads.push_back(qvl::atoi(word));
        out.push_back(std::move(com));
    }
    return out;
}

// ---- The table ---------------------------------------------------------------

Dialogs2004 Dialogs2004::build(std::vector<Perso2004> const& persos, dialog::DialTxt const& lines, std::vector<ComLine2004> const& com)
{
    Dialogs2004 table;
    // Characters come first because `add_entry` checks speakers against them. A repeated name
    // replaces the earlier character.
    for (auto const& perso : persos)
        table.persos.insert_or_assign(perso.name, perso);
    for (auto const& line : lines) {
        // `add_entry` resets the whole entry, so of two lines with the same numbers the later
        // wins. A refused speaker leaves an earlier entry there untouched.
        if (table.add_entry(line.group, line.line, line.perso, {}))
            table.set_text(line.group, line.line, line.text);
        else
            table.issues.push_back({ IssueKind::UnknownSpeaker, line.group, line.line });
    }
    for (auto const& c : com) {
        auto const dialog = table.dialogs.find(c.dialog);
        if (dialog == table.dialogs.end()) {
            table.issues.push_back({ IssueKind::NoDialog, c.dialog, c.line });
            continue;
        }
        auto const entry = dialog->second.find(c.line);
        if (entry == dialog->second.end()) {
            table.issues.push_back({ IssueKind::NoLine, c.dialog, c.line });
            continue;
        }
        // Replaces the heads, so the last com line for an entry wins, and one without heads
        // empties the list again. The iterator form converts the signed numbers to unsigned ones.
        entry->second.heads.assign(c.heads.begin(), c.heads.end());
    }
    return table;
}

bool Dialogs2004::open(std::int32_t dialog)
{
    if (dialogs.contains(dialog))
        return true;
    quelvara_base::log::warn(kDialogLog, "CDialogue::Open() : le dialogue {} n'existe pas.", dialog);
    std::string const text = fmt::format("Dial {}", dialog);
    // The placeholder is stored in the table, so opening the same number again answers true and
    // `count` then gives 1.
    dialogs[dialog][1] = Entry2004 { "HERO", tokens::ByteString(text.begin(), text.end()), {} };
    return false;
}

std::uint32_t Dialogs2004::count(std::int32_t dialog) const
{
    auto const it = dialogs.find(dialog);
    return it == dialogs.end() ? 0 : static_cast<std::uint32_t>(it->second.size());
}

Entry2004 const* Dialogs2004::entry(std::int32_t dialog, std::int32_t line) const
{
    auto const d = dialogs.find(dialog);
    if (d == dialogs.end())
        return nullptr;
    auto const l = d->second.find(line);
    // The pointer refers into the map. It survives the insertion of other lines, but `add_entry`
    // on the same line changes what it points to.
    return l == d->second.end() ? nullptr : &l->second;
}

Perso2004 Dialogs2004::perso(std::string_view name) const
{
    auto const it = persos.find(std::string(name));
    return it == persos.end() ? Perso2004 {} : it->second;
}

bool Dialogs2004::add_entry(std::int32_t dialog, std::int32_t line, std::string_view speaker, std::vector<std::uint32_t> heads)
{
    if (speaker != "HERO" && !persos.contains(std::string(speaker))) {
        quelvara_base::log::warn(kDialogLog, "CDialogue_AddDialogEntry() : le personnage  {} introuvable !!", speaker);
        return false;
    }
    static constexpr std::string_view kVoid = "<void>";
    dialogs[dialog][line] = Entry2004 { std::string(speaker), tokens::ByteString(kVoid.begin(), kVoid.end()), std::move(heads) };
    return true;
}

void Dialogs2004::set_text(std::int32_t dialog, std::int32_t line, Bytes text)
{
    auto const d = dialogs.find(dialog);
    if (d == dialogs.end())
        return;
    auto const l = d->second.find(line);
    if (l != d->second.end())
        l->second.text.assign(text.begin(), text.end());
}

std::uint32_t Dialogs2004::head_number(std::int32_t dialog, std::int32_t line, Random random) const
{
    Entry2004 const* e = entry(dialog, line);
    if (e == nullptr)
        return 0;
    // Heads set for the line win over the speaker's neutral ones: with heads {4, 9} a random 7
    // gives index 1, so 9. A number is drawn only when there is a list to choose from; both empty
    // checks also keep the modulo from dividing by zero.
    if (!e->heads.empty())
        return e->heads[random() % e->heads.size()];
    // "HERO" is resolved at the time of the call, so a change of `hero` affects lines already
    // loaded. An unknown name yields an empty character and so head 0.
    Perso2004 const speaker = perso(e->speaker == "HERO" ? std::string_view(hero) : std::string_view(e->speaker));
    if (speaker.neutre.empty())
        return 0;
    return static_cast<std::uint32_t>(speaker.neutre[random() % speaker.neutre.size()]);
}

// ---- DIAL= -------------------------------------------------------------------

DialOptions DialOptions::parse(Bytes text)
{
    DialOptions options;
    auto const end = std::ranges::find_if(text, [](std::uint8_t b) { return b == 0 || b == '\n' || b == '\r'; });
    text = text.first(static_cast<std::size_t>(end - text.begin()));
    auto const is_cut = [](std::uint8_t b) { return tokens::is_separator(b) || b == '='; };
    for (std::size_t pos = 0; pos < text.size();) {
        if (is_cut(text[pos])) {
            ++pos;
            continue;
        }
        std::size_t stop = pos;
        while (stop < text.size() && !is_cut(text[stop]))
            ++stop;
        Bytes const word = text.subspan(pos, stop - pos);
        pos = stop;
        if (word.front() == '%') {
            options.percent = std::min(qvl::atoi(tokens::strip_letters(word.subspan(1))), 100);
            continue;
        }
        std::int32_t const value = qvl::atoi(tokens::strip_letters(word));
        // Zero means "not a dialogue number", so only such words are tested as options, and
        // dialogue 0 cannot be chosen here.
        if (value != 0)
            options.dialogs.push_back(value);
        else if (word.size() > 2 && contains(word, "off"))
            options.off = true;
        else if (word.size() > 4 && contains(word, "light"))
            options.light = true;
    }
    // Done after the loop so that the order of the words does not matter.
    if (options.light)
        options.off = true;
    return options;
}

std::optional<std::int32_t> DialOptions::pick(Random random) const
{
    if (dialogs.empty())
        return std::nullopt;
    std::vector<std::int32_t> shuffled = dialogs;
    // Item i swaps with one strictly before it, and a list of n items costs n draws including the
    // final pick. With {10, 20, 30} and draws 5, 3, 4: 5 % 1 = 0 gives {20, 10, 30}, 3 % 2 = 1
    // gives {20, 30, 10}, and 4 % 3 = 1 returns 30.
    for (std::size_t i = 1; i < shuffled.size(); ++i)
        std::swap(shuffled[i], shuffled[(random() & 0x7FFF) % i]);
    return shuffled[random() % shuffled.size()];
}

// ---- Names -------------------------------------------------------------------

std::optional<std::int32_t> player_number(std::string_view name)
{
    auto const it = std::ranges::find(kPlayers, name);
    if (it == kPlayers.end())
        return std::nullopt;
    return static_cast<std::int32_t>(it - kPlayers.begin());
}

bool is_player(std::string_view name) { return player_number(name).has_value(); }

std::optional<std::string_view> player_of_number(std::int32_t number)
{
    if (number < 0 || static_cast<std::size_t>(number) >= kPlayers.size())
        return std::nullopt;
    return kPlayers[static_cast<std::size_t>(number)];
}

// The widths are minimums: 12 and 3 give "QV001203.ogg", while larger numbers lengthen the name.
std::string voice_name(std::int32_t dialog, std::int32_t line) { return fmt::format("QV{:04}{:02}.ogg", dialog, line); }

std::string head_name(std::string_view nom, std::int32_t number) { return fmt::format("binkdial/{}{:04}.bik", nom, number); }

std::pair<std::string, std::string> background_names(std::string_view fond, std::string_view panorama, std::int32_t number)
{
    std::string const x = remainder_text(number);
    // With fond "Abc", panorama "pano0123.jpg" and number 7, the suffix is 7 % 3 as "01": first
    // "binkdial/Abcpano012301.jpg", then "binkdial/Abcpano000001.jpg". A panorama name too short
    // for a cut adds nothing.
    return { fmt::format("binkdial/{}{}{}.jpg", fond, cut(panorama, 4), x), fmt::format("binkdial/{}{}0000{}.jpg", fond, cut(panorama, 8), x) };
}

std::pair<std::string, std::string> background_names_anim(std::string_view fond, std::string_view panorama, std::uint32_t frame, std::int32_t number)
{
    std::string const x = remainder_text(number);
    // The frame takes the place of the four characters before the extension: frame 25 turns
    // "pano0123.jpg" into "pano0025" plus the suffix. At frame 0 both names are equal.
    return { fmt::format("binkdial/{}{}{:04}{}.jpg", fond, cut(panorama, 8), frame, x),
        fmt::format("binkdial/{}{}0000{}.jpg", fond, cut(panorama, 8), x) };
}

} // namespace quelvara3_data::tidefall2004_dialog
