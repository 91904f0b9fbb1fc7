// Where the player stands in game 1's world and where a move is taking
// them: the current place, the pending place change, the departure and
// arrival values the scans read, and the panorama names a move prepares.
#pragma once

#include "quelvara_base/file_notice.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace quelvara_engine::engine {

struct Location {
    // The place the player stands in: its index into the world's places
    // (none after a sub-world load until the next place change) and its
    // number (kept across such a load).
    std::optional<std::size_t> index;
    std::optional<std::uint16_t> number;
    // The place to enter at the game step's next check.
    std::optional<std::uint16_t> pending;
    // The place number being left (0 when none).
    std::uint16_t departure_view = 0;
    // An arrival scan is due without a place change, with this arrival value.
    bool arrival_request = false;
    std::uint16_t arrival_from_view = 0;
    // The next arrival scan takes the departure view as its arrival value.
    bool arrival_from_departure = false;
    // The view the last "vue" command asked for.
    std::optional<std::uint16_t> last_requested_view;
    // The next place change keeps the view direction and the pointer.
    bool keep_view = false;
    // Set at the end of every move; the end-of-move input consumes it.
    bool moved = false;
    std::optional<std::string> cyclo_to_load;
    // The target place's panorama name prepared by a transition.
    std::optional<std::pair<std::uint16_t, std::string>> prepared_cyclo;
    // Why the last panorama could not be shown: what is wrong with its
    // file and the decoder's words (none after one that was shown).
    std::optional<std::pair<quelvara_base::Trouble, std::string>> cyclo_failure;
    std::optional<std::int32_t> view_override;

    void enter(std::size_t place_index, std::uint16_t place_number)
    {
        index = place_index;
        number = place_number;
    }
};

} // namespace quelvara_engine::engine
