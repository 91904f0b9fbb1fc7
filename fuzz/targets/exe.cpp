// Fuzz target: the readers of the games' Windows executables: PE headers,
// the icon resource, game 1's tables, games 2 and 3's identification and
// virtual-address reads.
#include "fuzz_input.h"

#include "quelvara2_data/exe.h"
#include "quelvara3_data/exe.h"
#include "quelvara_data/exe.h"
#include "quelvara_data/exe_icon.h"
#include "quelvara_formats/pe.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    quelvara_fuzz::quiet_logs();
    auto image = quelvara_fuzz::bytes_of(data, size);
    (void)quelvara_formats::pe::timestamp(image);
    (void)quelvara_data::exe_icon(image);
    (void)quelvara_data::ExeTables::read(image);
    (void)quelvara_data::i32_list(image, size / 2);
    (void)quelvara_data::music_names(image, size / 3);
    (void)quelvara2_data::identify(image);
    (void)quelvara_formats::pe::bytes_at(image, 0x401000, 64);
    (void)quelvara_formats::pe::bytes_at(image, 0xFFFFFFF0u, 0x20);
    (void)quelvara3_data::exe::identify(image);
    (void)quelvara_formats::pe::stored_end(image);
    (void)quelvara_formats::pe::cut_short(image);
    return 0;
}
