// The checks of a save's fields that game 3's reader and the 2004 edition's
// share: which bytes make a number, a float or a world name, which counts
// the rest of the text can hold, and the first damage a reading met.
#pragma once

#include "quelvara3_data/save.h"
#include "quelvara3_data/tokens.h"

#include <cstdint>
#include <optional>

namespace quelvara3_data::save::fields {

// The first damage a reading met: what follows a damaged field reads from
// the wrong places, so later ones say nothing more.
class Damage {
public:
    void note(SaveError error)
    {
        if (!m_error)
            m_error = error;
    }
    std::optional<SaveError> const& error() const { return m_error; }

private:
    std::optional<SaveError> m_error;
};

// A whole text ends with a line feed: one cut inside its last line does not.
void check_whole(Damage& damage, tokens::Bytes text);
// A number field: blanks, one sign, 1 to 10 digits within 32 bits and
// blanks (a CR included); `NotANumber` otherwise, `BadValue` outside
// [min, max].
void check_number(Damage& damage, tokens::Bytes value, std::int64_t min = INT32_MIN, std::int64_t max = INT32_MAX);
// A count of entries of `lines_each` lines: `BadCount` when negative, over
// `limit` or more than `lines_left` can hold.
void check_count(Damage& damage, tokens::Bytes value, std::size_t lines_each, std::size_t lines_left, std::size_t limit = SIZE_MAX);
// The world file's name: empty (no world), or printable bytes of a name
// that stays in the data folder.
void check_world(Damage& damage, tokens::Bytes name);
// The line that opens the dialogues' block ("//== Sauvegarde des dialogues ==").
void check_dialog_header(Damage& damage, tokens::Bytes line);
// Quaternion line `k` ("Quaternion<k> = <float>"): the floats "%f" writes,
// "1.#QNAN0", "-1.#IND00" and the infinities included.
void check_quaternion(Damage& damage, tokens::Bytes line, std::size_t k);

} // namespace quelvara3_data::save::fields
