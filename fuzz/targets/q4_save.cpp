// Fuzz target: a save of the 3D edition: its globals, its played time, the
// bag's element restored into a small bag and written again, and the
// documents browser, diary and puzzle timer read and written again.
#include "fuzz_input.h"

#include "quelvara4_data/xml.h"
#include "quelvara4_engine/gui/documents.h"
#include "quelvara4_engine/gui/inventory.h"
#include "quelvara4_engine/saves/saves.h"

#include <array>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    quelvara_fuzz::quiet_logs();
    auto const bytes = quelvara_fuzz::bytes_of(data, size);
    (void)quelvara4_engine::saves::played_time_of(bytes);
    auto elements = quelvara4_data::xml::parse(bytes);
    if (!elements)
        return 0;
    (void)quelvara4_engine::saves::globals(*elements);
    std::array<std::size_t, 3> const counts { 4, 2, 3 };
    quelvara4_engine::inventory::Inventory bag(counts);
    for (auto const& e : *elements) {
        if (e.name != "Inventory")
            continue;
        bag.load_xml(e);
        // A restored bag never grows pages or slots.
        if (bag.pages().size() != 3 || bag.pages()[0].size() != 4 || bag.pages()[2].size() != 3)
            std::abort();
        std::string out;
        bag.to_xml().print_bytes(0, out);
        (void)bag.click({ 0, 0 }, 0);
        (void)bag.description("%s: %s");
        break;
    }
    std::array<std::size_t, 2> const document_counts { 3, 1 };
    quelvara4_engine::documents::Documents documents(document_counts);
    quelvara4_engine::documents::Diary diary;
    quelvara4_engine::documents::PuzzleTimer timer;
    for (auto const& e : *elements) {
        if (e.name == "DocumentsBrowser") {
            documents.load_xml(e);
            // Loading never changes the browser's shape.
            if (documents.pages().size() != 2 || documents.pages()[0].size() != 3 || documents.pages()[1].size() != 1)
                std::abort();
        } else if (e.name == "Diary") {
            diary.replace(quelvara4_engine::documents::Diary::load_xml(e));
            diary.set_page(3, "page");
            if (diary.pages().size() % 2 != 0 || diary.pages()[3] != "page")
                std::abort();
        } else if (e.name == "PuzzleTimer") {
            timer.load_xml(e);
        }
    }
    std::string out;
    documents.to_xml().print_bytes(0, out);
    diary.to_xml().print_bytes(0, out);
    timer.to_xml().print_bytes(0, out);
    return 0;
}
