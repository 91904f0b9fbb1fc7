// Reading game 3's dialogue texts, character table and command table.
#include "quelvara3_data/dialog.h"

#include <fmt/format.h>

namespace quelvara3_data::dialog {

namespace {

std::string lower_text(tokens::Bytes word) { return con::text(tokens::lower(word)); }

// The number of a word with its letters removed ("s12" gives 12).
std::int32_t without_letters(tokens::Bytes word) { return tokens::atoi_word(tokens::strip_letters(word)); }

} // namespace

std::string dial_path(std::string_view language) { return fmt::format("Datas/loc/text/{}/dial.txt", language); }

std::string message(UnclosedPerso const& error) { return fmt::format("info.txt: no [FinPerso] for {}", error.name); }

// The statements follow the word order of a line: marker, character, voice, group, line, then the
// text. Moving one shifts every field after it, as they all advance the same reader.
DialTxt parse_dial(tokens::Bytes bytes)
{
    DialTxt out;
    tokens::ContentLines lines(bytes);
    while (auto line = lines.next()) {
        tokens::Reader reader(*line);
        // The first word must be exactly "#NEW"; other content lines are passed over.
        if (!tokens::equals(reader.word(), "#NEW"))
            continue;
        DialLine d;
        d.perso = lower_text(reader.word());
        d.voice = con::text(reader.word());
        d.group = qvl::atoi(reader.word());
        d.line = qvl::atoi(reader.word());
        auto text = reader.rest();
        d.text.assign(text.begin(), text.end());
        out.push_back(std::move(d));
    }
    return out;
}

// This layout has no marker word, so each content line makes an entry. The numbers come first, the
// character keeps its letter case and `voice` stays empty.
DialTxt parse_dial_2004(tokens::Bytes bytes)
{
    DialTxt out;
    tokens::ContentLines lines(bytes);
    while (auto line = lines.next()) {
        tokens::Reader reader(*line);
        DialLine d;
        d.group = qvl::atoi(reader.word());
        d.line = qvl::atoi(reader.word());
        d.perso = con::text(reader.word());
        auto text = reader.rest();
        d.text.assign(text.begin(), text.end());
        out.push_back(std::move(d));
    }
    return out;
}

// An empty word marks the end of the line, so the reader is used up on return. A line with no
// words left gives an empty list.
std::vector<float> floats(tokens::Reader& reader)
{
    std::vector<float> out;
    for (auto word = reader.word(); !word.empty(); word = reader.word())
        out.push_back(tokens::atof_f32(word));
    return out;
}

// A block is built up in `open` and joins the result only at its "[FinPerso]". While one is open,
// a further "[Perso]" line matches no key and is ignored, so it does not start a new character.
std::expected<std::vector<Perso>, UnclosedPerso> parse_info(tokens::Bytes bytes)
{
    std::vector<Perso> out;
    std::optional<Perso> open;
    std::size_t at = 0;
    while (auto line = tokens::next_line(bytes, at)) {
        tokens::Reader reader(*line);
        auto const key = reader.word();
        if (!open) {
            // Outside a block only content lines count.
            if (!tokens::starts_with(*line, "//") && tokens::equals(key, "[Perso]")) {
                open.emplace();
                open->name = con::text(reader.word());
            }
            continue;
        }
        Perso& p = *open;
        if (tokens::equals(key, "[Mesh]")) {
            p.mesh = con::text(reader.word());
        } else if (tokens::equals(key, "[IdText]")) {
            if (auto word = reader.word(); !word.empty())
                p.id_texts.push_back(con::text(word));
        } else if (tokens::equals(key, "[Focale1]")) {
            auto values = floats(reader);
            // Values are appended, so several lines build one list: "[Focale1] 50 60" followed by
            // "[Focale1] 70" makes 70 column 3.
            p.focale1.insert(p.focale1.end(), values.begin(), values.end());
        } else if (tokens::equals(key, "[Focale2]")) {
            auto values = floats(reader);
            p.focale2.insert(p.focale2.end(), values.begin(), values.end());
        } else if (tokens::equals(key, "[Smooth]")) {
            p.smooth = tokens::atof_f32(reader.word());
        } else if (tokens::equals(key, "[Stretch]")) {
            p.stretch = tokens::atof_f32(reader.word());
        } else if (tokens::equals(key, "[GlobalWeight]")) {
            p.global_weight = tokens::atof_f32(reader.word());
        } else if (tokens::equals(key, "[FinPerso]")) {
            // Lower-casing waits until the block closes, so the name reported for an unclosed
            // block is spelled as in the file.
            p.name = con::text(tokens::lower(tokens::bytes_of(p.name)));
            p.mesh = con::text(tokens::lower(tokens::bytes_of(p.mesh)));
            // `p` refers to the object inside `open`, so it has to be moved out before the reset
            // destroys it.
            out.push_back(std::move(p));
            open.reset();
        } else if (tokens::equals(tokens::strip_digits(key), "[TabWeight]")) {
            // The key matched once its digits were stripped; the same digits now give the index,
            // so "[TabWeight3] 0.5" makes a row with index 3 and value 0.5.
            tokens::ByteString digits;
            for (auto b : key)
                if (b >= '0' && b <= '9')
                    digits.push_back(b);
            TabWeightLine row { con::text(key), qvl::atoi(digits), tokens::atof_f32(reader.word()) };
            // The range check protects the nine-element array. A row with an index above 8 is
            // still kept in `tab_weights` but changes no entry of `weights`.
            if (row.index >= 0 && row.index <= 8)
                p.weights[static_cast<std::size_t>(row.index)] = 0.0f;
            p.tab_weights.push_back(std::move(row));
        }
    }
    // A block still open at the end fails the whole table, including the characters already
    // finished.
    if (open)
        return std::unexpected(UnclosedPerso { open->name });
    return out;
}

// Each content line makes an entry, its words taken strictly in order. Letters are dropped from
// the fifth and sixth words before their numbers are read.
std::vector<ComLine> parse_com(tokens::Bytes bytes)
{
    std::vector<ComLine> out;
    tokens::ContentLines lines(bytes);
    while (auto line = lines.next()) {
        tokens::Reader reader(*line);
        ComLine c;
        c.first = qvl::atoi(reader.word());
        c.second = qvl::atoi(reader.word());
        c.label = con::text(reader.word());
        c.perso = lower_text(reader.word());
        c.third = without_letters(reader.word());
        c.fourth = without_letters(reader.word());
        auto const stand = tokens::lower(reader.word());
        // The word is lower-cased beforehand, so "Stand12" gives 12 as well. Any other word leaves
        // `stand` at 0.
        if (stand.size() > 4 && tokens::starts_with(stand, "stand"))
            c.stand = without_letters(stand);
        out.push_back(std::move(c));
    }
    return out;
}

float Perso::focale(std::int32_t kind, std::int32_t column) const
{
    std::vector<float> const* list = kind == 1 ? &focale1 : kind == 2 ? &focale2 : nullptr;
    // Columns count from 1, so a list of three accepts 1 to 3. Column 0 must be refused here, as
    // the subtraction below would turn it into a huge index. An unknown kind has no list and gets
    // the same default.
    if (!list || column < 1 || static_cast<std::size_t>(column) > list->size())
        return 76.0f;
    return (*list)[static_cast<std::size_t>(column - 1)];
}

} // namespace quelvara3_data::dialog
