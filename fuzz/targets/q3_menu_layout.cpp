// Fuzz target: game 3's menu layout and tooltip files read from the same
// bytes, the tooltips attached, and the sprite paths of every element.
#include "fuzz_input.h"

#include "quelvara3_data/qvl.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    quelvara_fuzz::quiet_logs();
    namespace qvl = quelvara3_data::qvl;
    auto const bytes = quelvara_fuzz::bytes_of(data, size);
    qvl::Layout layout = qvl::Layout::parse(bytes, 800, 600);
    auto const entries = qvl::parse_tooltips(bytes);
    (void)qvl::read_tooltips(bytes).unclosed;
    (void)layout.apply_tooltips(entries);
    for (auto const& element : layout.elements) {
        (void)element.element_type();
        if (element.nomspr)
            (void)qvl::menu_sprite_path(800, *element.nomspr);
        if (element.link)
            (void)qvl::layout_path(*element.link);
    }
    return 0;
}
