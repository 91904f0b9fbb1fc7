// Fuzz target: game 1's saves: the players file (read and written back),
// checkpoints (read and written back) and the episode list.
#include "fuzz_input.h"

#include "quelvara_engine/services/saves.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    namespace saves = quelvara_engine::saves;
    quelvara_fuzz::quiet_logs();
    auto bytes = quelvara_fuzz::bytes_of(data, size);
    for (bool empty_ends : { false, true }) {
        if (auto players = saves::Players::read_rows(bytes, "NEW PLAYER", empty_ends)) {
            auto again = saves::Players::read_rows(players->to_bytes(), "NEW PLAYER", empty_ends);
            if (!again)
                std::abort(); // written players files must read back
            for (std::size_t slot = 0; slot < 6; ++slot) {
                (void)players->name(slot);
                (void)players->checkpoint_name(slot, 3);
            }
            (void)players->player_count();
            auto copy = *players;
            (void)copy.store_in_last_row("FUZZ");
            (void)copy.delete_player(1);
        }
    }
    if (auto checkpoint = saves::Checkpoint::parse(bytes)) {
        (void)checkpoint->wam_name();
        auto again = saves::Checkpoint::parse(checkpoint->to_bytes());
        if (!again || !(*again == *checkpoint))
            std::abort(); // a checkpoint must survive a write and a read
    }
    (void)saves::epi_episode_name(bytes, 2);
    (void)saves::checkpoint_chapter(quelvara_fuzz::text_of(data, size), 'a');
    return 0;
}
