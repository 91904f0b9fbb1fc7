// The 2004 edition's dialogue tables: the characters of "scenar/info.txt",
// the lines of the language's dial.txt, the talking heads of
// "scenar/com.txt", the DIAL= options and the names of voices, heads and
// dialogue backgrounds. Reading never fails: problems become warnings and
// issues.
#pragma once

#include "quelvara3_data/dialog.h"
#include "quelvara3_data/tokens.h"
#include "quelvara_base/function_ref.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvara3_data::tidefall2004_dialog {

// A source of 15-bit random values: the game's one generator.
using Random = quelvara_base::FunctionRef<std::uint32_t()>;

// One character of info.txt. Texts are the file's bytes as characters.
struct Perso2004 {
    std::string name;
    std::vector<std::string> noms;    // name prefixes of its talking-head films, never empty once read
    std::vector<std::string> fonds;   // name prefixes of its dialogue backgrounds, never empty once read
    std::vector<std::string> idtexts; // definitions-file names of the place animations showing it
    std::vector<std::int32_t> neutre; // neutral head numbers
    bool spw = false;                 // speaks through a place animation, not a talking head

    // noms[i mod n]; empty when there is none.
    std::string nom(std::uint32_t i) const;
    // fonds[i mod n]; empty when there is none.
    std::string fond(std::uint32_t i) const;
    friend bool operator==(Perso2004 const&, Perso2004 const&) = default;
};

// One line of a dialogue.
struct Entry2004 {
    std::string speaker;               // a character name, or "HERO" for the player's character
    tokens::ByteString text;           // "<void>" until dial.txt gives one
    std::vector<std::uint32_t> heads;  // talking-head films for the line, from com.txt
    friend bool operator==(Entry2004 const&, Entry2004 const&) = default;
};

enum class IssueKind : std::uint32_t {
    UnknownSpeaker = 0, // a dial.txt line by no known character
    NoDialog = 1,       // a com.txt line for a dialogue that does not exist
    NoLine = 2,         // a com.txt line for a missing line of an existing dialogue
};

// A problem found while building the table.
struct LoadIssue2004 {
    IssueKind kind = IssueKind::UnknownSpeaker;
    std::int32_t dialog = 0;
    std::int32_t line = 0;
    friend bool operator==(LoadIssue2004 const&, LoadIssue2004 const&) = default;
};

// One line of com.txt: "dialogue line head head ...".
struct ComLine2004 {
    std::vector<std::int32_t> heads;
    std::int32_t dialog = 0;
    std::int32_t line = 0;
    friend bool operator==(ComLine2004 const&, ComLine2004 const&) = default;
};

std::vector<Perso2004> parse_info_2004(tokens::Bytes text);
std::vector<ComLine2004> parse_com_2004(tokens::Bytes text);

// The dialogue table the engine reads line by line.
class Dialogs2004 {
public:
    std::vector<LoadIssue2004> issues;  // in the order found
    std::string hero = "Daradu";        // the character "HERO" stands for
    std::map<std::string, Perso2004> persos;
    std::map<std::int32_t, std::map<std::int32_t, Entry2004>> dialogs; // dialogue → line → entry

    static Dialogs2004 build(std::vector<Perso2004> const& persos, dialog::DialTxt const& lines, std::vector<ComLine2004> const& com);

    // True when the dialogue exists; otherwise adds a placeholder line 1 by
    // "HERO" reading "Dial <n>" and answers false.
    bool open(std::int32_t dialog);
    std::uint32_t count(std::int32_t dialog) const;
    Entry2004 const* entry(std::int32_t dialog, std::int32_t line) const;
    // A copy of the character of that exact name, or an empty one.
    Perso2004 perso(std::string_view name) const;
    // Sets the line (text "<void>") when the speaker is a character or
    // "HERO"; otherwise warns and stores nothing.
    bool add_entry(std::int32_t dialog, std::int32_t line, std::string_view speaker, std::vector<std::uint32_t> heads);
    // Replaces the text of an existing line; drops it for a missing one.
    void set_text(std::int32_t dialog, std::int32_t line, tokens::Bytes text);
    // The talking-head film number of a line: one of its com.txt heads, else
    // one of its speaker's neutral heads, else 0.
    std::uint32_t head_number(std::int32_t dialog, std::int32_t line, Random random) const;
};

// The argument of the script command DIAL=.
struct DialOptions {
    std::vector<std::int32_t> dialogs; // the dialogues to choose from
    std::int32_t percent = 25;         // how far the music is lowered, at most 100
    bool off = false;                  // voice-over: no talking head
    bool light = false;                // the game keeps its mode and nothing is drawn; implies `off`

    static DialOptions parse(tokens::Bytes text);
    // One of `dialogs` at random; none when there is none.
    std::optional<std::int32_t> pick(Random random) const;
    friend bool operator==(DialOptions const&, DialOptions const&) = default;
};

// The player's characters by number ("Daradu" 0 to "DaraduSuspendu" 15),
// compared byte for byte.
std::optional<std::int32_t> player_number(std::string_view name);
bool is_player(std::string_view name);
// The player character of a number, the reverse of `player_number`; none
// outside 0 to 15.
std::optional<std::string_view> player_of_number(std::int32_t number);

// "QV{:04}{:02}.ogg".
std::string voice_name(std::int32_t dialog, std::int32_t line);
// "binkdial/{nom}{:04}.bik".
std::string head_name(std::string_view nom, std::int32_t number);
// The dialogue background to try first and its fallback, for the current
// view's panorama file name.
std::pair<std::string, std::string> background_names(std::string_view fond, std::string_view panorama, std::int32_t number);
// The same for a character shown by a place animation at `frame`.
std::pair<std::string, std::string> background_names_anim(std::string_view fond, std::string_view panorama, std::uint32_t frame, std::int32_t number);

} // namespace quelvara3_data::tidefall2004_dialog
