// The bag's model: adding to a full bag, removing, clicks and double
// clicks, dragging, the description, and the save element both ways.
#include "quelvara4_engine/gui/inventory.h"
#include "quelvara4_engine/saves/savexml.h"
#include "../saves/xml_oracle.h"

#include <gtest/gtest.h>

namespace gui_inventory_test {

namespace {

using namespace quelvara4_engine::inventory;
using Kind = ObjectClick::Kind;
namespace xml = quelvara4_data::xml;

// The span only views the text and copies nothing, so the text has to outlive every use of the
// span.
std::span<const std::uint8_t> bytes_of(std::string_view text) { return { reinterpret_cast<std::uint8_t const*>(text.data()), text.size() }; }

Inventory bag(std::vector<std::size_t> counts) { return Inventory(counts); }

TEST(Q4Inventory, AddingToAFullBagIsLost)
{
    // Two pages of three slots take exactly the six ids below, so the seventh add has no slot
    // left.
    auto inv = bag({ 3, 3 });
    for (std::string_view id : { "o0", "o1", "o2", "o3", "o4", "o5" })
        ASSERT_TRUE(inv.add(id));
    // This is a copy, since plain auto drops any reference. The comparison after the failed add
    // therefore sees any object that was moved or overwritten.
    auto const before = inv.pages();
    auto lost = inv.add("rope");
    ASSERT_FALSE(lost);
    EXPECT_EQ(lost.error(), Lost { "rope" });
    EXPECT_EQ(lost.error().message(), "rope: every slot is taken; the object is put nowhere (as the original's 0x0055adc0)");
    EXPECT_EQ(inv.pages(), before);
    EXPECT_EQ(inv.lost(), std::vector<std::string> { "rope" });
    // A bag without pages has no slot at all, so even its first add fails.
    EXPECT_FALSE(bag({}).add("x"));
}

TEST(Q4Inventory, ARemovedSlotIsFilledFirst)
{
    auto inv = bag({ 3, 2 });
    EXPECT_EQ(inv.add("a"), (SlotRef { 0, 0 }));
    EXPECT_EQ(inv.add("b"), (SlotRef { 0, 1 }));
    EXPECT_EQ(inv.add("c"), (SlotRef { 0, 2 }));
    EXPECT_EQ(inv.add("d"), (SlotRef { 1, 0 }));
    // Freeing slot 1 of page 0 leaves two gaps, that one and slot 1 of page 1. The search starts
    // at the front, so "e" takes the earlier gap and "f" gets the later one, page 0 being full
    // again.
    EXPECT_EQ(inv.remove_named("b"), (SlotRef { 0, 1 }));
    EXPECT_EQ(inv.remove_named("b"), std::nullopt);
    EXPECT_EQ(inv.add("e"), (SlotRef { 0, 1 }));
    EXPECT_EQ(inv.add("f"), (SlotRef { 1, 1 }));
}

TEST(Q4Inventory, TheContentIdIsTheKey)
{
    auto inv = bag({ 2 });
    xml::Element element;
    auto parsed = xml::parse(bytes_of("<Inventory><Page><Slot><Object id=\"a\" contentID=\"b\" /></Slot><Slot /></Page></Inventory>"));
    ASSERT_TRUE(parsed);
    inv.load_xml(parsed->front());
    // The object has the id "a" and the content id "b". Removal looks for the content id when
    // there is one, so "a" matches nothing and the object is still there for the checks below.
    EXPECT_EQ(inv.remove_named("a"), std::nullopt);
    std::string printed;
    inv.to_xml().print_bytes(0, printed);
    EXPECT_NE(printed.find("<Object id=\"a\" contentID=\"b\" />"), std::string::npos) << printed;
    EXPECT_EQ(inv.click({ 0, 0 }, 0), (ObjectClick { Kind::Selected, {} }));
    // The second click comes 1000 after the first, below the limit of 300000, and it reports the
    // content id rather than the id.
    EXPECT_EQ(inv.click({ 0, 0 }, 1000), (ObjectClick { Kind::ReselectedQuickly, "b" }));
    EXPECT_EQ(inv.remove_named("b"), (SlotRef { 0, 0 }));
    // Removing an object by name also clears the selection if its slot was the selected one.
    EXPECT_EQ(inv.selection(), std::nullopt);
}

TEST(Q4Inventory, ClicksAndDoubleClicks)
{
    struct Click {
        SlotRef slot;
        double time;
        std::optional<ObjectClick> expected;
    };
    struct Case {
        std::string_view name;
        std::vector<Click> clicks;
    };
    // The time limit counts from the previous click, whichever slot that hit. In "a quick one
    // before" the last click is 200000 after the second but 300000 after the first, and only the
    // shorter gap makes it quick. Clicks on empty or missing slots give nothing and do not start
    // the count: the click at 100 is a plain Selected although three misses came at 0.
    Case const cases[] = {
        { "two clicks 200000 apart", { { { 0, 0 }, 1e6, ObjectClick { Kind::Selected, {} } }, { { 0, 0 }, 1.2e6, ObjectClick { Kind::ReselectedQuickly, "a" } } } },
        { "two clicks 400000 apart", { { { 0, 0 }, 1e6, ObjectClick { Kind::Selected, {} } }, { { 0, 0 }, 1.4e6, ObjectClick { Kind::Reselected, "a" } } } },
        { "another slot soon after", { { { 0, 0 }, 1e6, ObjectClick { Kind::Selected, {} } }, { { 0, 1 }, 1.1e6, ObjectClick { Kind::SelectedQuickly, {} } } } },
        { "a quick one before", { { { 0, 1 }, 1e6, ObjectClick { Kind::Selected, {} } }, { { 0, 0 }, 1.1e6, ObjectClick { Kind::SelectedQuickly, {} } }, { { 0, 0 }, 1.3e6, ObjectClick { Kind::ReselectedQuickly, "a" } } } },
        { "exactly 300000 apart is slow", { { { 0, 0 }, 0, ObjectClick { Kind::Selected, {} } }, { { 0, 0 }, 300000, ObjectClick { Kind::Reselected, "a" } } } },
        { "empty and missing slots", { { { 0, 2 }, 0, std::nullopt }, { { 5, 0 }, 0, std::nullopt }, { { 0, 9 }, 0, std::nullopt }, { { 0, 0 }, 100, ObjectClick { Kind::Selected, {} } } } },
    };
    for (auto const& c : cases) {
        // Each case gets a new bag, because the selection and the time of the last click would
        // otherwise carry over. Slot 0 holds "a", slot 1 holds "b" and slot 2 stays empty.
        auto inv = bag({ 3 });
        ASSERT_TRUE(inv.add("a"));
        ASSERT_TRUE(inv.add("b"));
        for (auto const& click : c.clicks)
            EXPECT_EQ(inv.click(click.slot, click.time), click.expected) << c.name << " at " << click.time;
    }
}

TEST(Q4Inventory, DraggingMovesTheSelectionButNeverSwaps)
{
    auto inv = bag({ 2, 2 });
    ASSERT_TRUE(inv.add("a"));
    ASSERT_TRUE(inv.add("b"));
    ASSERT_TRUE(inv.click({ 0, 0 }, 0));
    // The five refused drops must leave the bag as it was, since the accepted drop after them
    // still expects "a" in its first slot.
    EXPECT_FALSE(inv.drop_on_slot({ 0, 0 }, { 0, 1 })); // occupied
    EXPECT_FALSE(inv.drop_on_slot({ 0, 0 }, { 0, 0 })); // the same slot
    EXPECT_FALSE(inv.drop_on_slot({ 1, 0 }, { 1, 1 })); // empty source
    EXPECT_FALSE(inv.drop_on_slot({ 0, 0 }, { 2, 0 })); // no such page
    EXPECT_FALSE(inv.drop_on_slot({ 0, 7 }, { 1, 0 })); // no such slot
    EXPECT_TRUE(inv.drop_on_slot({ 0, 0 }, { 1, 1 }));
    // The selection goes with the object: "a" was selected in slot 0 of page 0 and stays selected
    // in its new slot.
    EXPECT_EQ(inv.selection(), (SlotRef { 1, 1 }));
    EXPECT_TRUE(inv.pages()[0][0].empty());
    EXPECT_EQ(inv.pages()[1][1], (std::vector<Object> { Object { "a", "" } }));
    // This fills the slot that was selected before the first move. The selection must stay with
    // "a" and not come back to the old position.
    EXPECT_TRUE(inv.drop_on_slot({ 0, 1 }, { 0, 0 }));
    EXPECT_EQ(inv.selection(), (SlotRef { 1, 1 }));
    auto removed = inv.remove_selected();
    EXPECT_EQ(removed, (Object { "a", "" }));
    EXPECT_EQ(inv.selection(), std::nullopt);
    EXPECT_EQ(inv.remove_selected(), std::nullopt);
}

TEST(Q4Inventory, TheDescriptionFillsTheTemplate)
{
    auto inv = bag({ 2 });
    // The second id contains the single byte E9, and the object added below uses the same byte, so
    // the two match without any conversion.
    inv.read_names(bytes_of("<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n"
                            "<Object id=\"key\" name=\"Key\" description=\"A small key\" />\n"
                            "<Object id=\"caf\xE9\" name=\"Cup\" description=\"Hot\" />\n"));
    // With nothing selected the result is an empty string, not the template with blanks filled in.
    EXPECT_EQ(inv.description("%s: %s"), "");
    ASSERT_TRUE(inv.add("key"));
    ASSERT_TRUE(inv.add("caf\xE9"));
    ASSERT_TRUE(inv.click({ 0, 0 }, 0));
    EXPECT_EQ(inv.description("%s: %s"), "Key: A small key");
    // The first two places take the name and the description, and further ones become empty. The
    // percent sign at the end has no "s" after it and stays as it is.
    EXPECT_EQ(inv.description("[%s|%s|%s|%s] 100%"), "[Key|A small key||] 100%");
    ASSERT_TRUE(inv.click({ 0, 1 }, 1e6));
    EXPECT_EQ(inv.description("%s (%s)"), "Cup (Hot)");
    inv.remove_named("caf\xE9");
    // The removal freed slot 1, so the new object lands there and the click below selects it. It
    // has no entry in the list, which leaves both places blank but keeps the template's own text.
    ASSERT_TRUE(inv.add("unnamed"));
    ASSERT_TRUE(inv.click({ 0, 1 }, 2e6));
    EXPECT_EQ(inv.description("%s: %s"), ": ");

    // A broken list keeps the old names.
    std::string warnings = quelvara_testing::warnings_while([&] { inv.read_names(bytes_of("<Object id=\"x\" />")); });
    EXPECT_NE(warnings.find("Objects.xml: "), std::string::npos) << warnings;
    // The count is still that of the two entries read at the start; "x" was not added to them.
    EXPECT_EQ(inv.names().size(), 2u);
}

TEST(Q4Inventory, TheSaveElementListsEverySlot)
{
    auto inv = bag({ 2, 1 });
    // The quotes in the id make the writer use single quotes around the attribute and write the
    // inner ones as entities.
    ASSERT_TRUE(inv.add("rope \"long\""));
    // "x" goes into slot 1 and out again, so the expected text also shows that a slot once used is
    // written like one never filled.
    ASSERT_TRUE(inv.add("x"));
    ASSERT_TRUE(inv.remove_named("x"));
    std::string out;
    inv.to_xml().print_bytes(0, out);
    EXPECT_EQ(out,
        "<Inventory>\n"
        "    <Page>\n"
        "        <Slot>\n"
        "            <Object id='rope &quot;long&quot;' />\n"
        "        </Slot>\n"
        "        <Slot />\n"
        "    </Page>\n"
        "    <Page>\n"
        "        <Slot />\n"
        "    </Page>\n"
        "</Inventory>");
    auto const file = quelvara4_engine::savexml::file_text(std::vector { inv.to_xml() });
    EXPECT_XMLLINT_ACCEPTS(file);
    auto parsed = xml::parse(bytes_of(file));
    ASSERT_TRUE(parsed);
    auto other = bag({ 2, 1 });
    // Loading has to replace the content: if "stale" survived, the pages would differ from those
    // of the saved bag.
    ASSERT_TRUE(other.add("stale"));
    other.load_xml(parsed->front());
    EXPECT_EQ(other.pages(), inv.pages());
}

TEST(Q4Inventory, RestoringDropsSlotsTheBagDoesNotHave)
{
    auto inv = bag({ 2, 2, 3 });
    ASSERT_TRUE(inv.add("old"));
    ASSERT_TRUE(inv.click({ 0, 0 }, 0));
    // Elements of other names are skipped without using up an index. The Page after Note is page
    // 1, and in it the Slot after Junk is slot 0, which puts "c" in slot 1. The third Page lists
    // five slots where the bag has three, so slots 3 and 4 are reported, the empty one too. The
    // fourth Page is page 3, which the bag lacks.
    auto parsed = xml::parse(bytes_of(
        "<Inventory>"
        "<Page><Slot><Object id=\"a\" /><Object id=\"b\" /><Junk /></Slot></Page>"
        "<Note />"
        "<Page><Junk /><Slot /><Slot><Object contentID=\"c\" /></Slot></Page>"
        "<Page><Slot /><Slot /><Slot /><Slot /><Slot><Object id=\"gone\" /></Slot></Page>"
        "<Page><Slot><Object id=\"gone too\" /></Slot></Page>"
        "</Inventory>"));
    ASSERT_TRUE(parsed);
    std::string warnings = quelvara_testing::warnings_while([&] { inv.load_xml(parsed->front()); });
    EXPECT_NE(warnings.find("save: no slot 4 on page 2"), std::string::npos) << warnings;
    EXPECT_NE(warnings.find("save: no slot 3 on page 2"), std::string::npos) << warnings;
    EXPECT_NE(warnings.find("save: no slot 0 on page 3"), std::string::npos) << warnings;
    // The click selected "old" in slot 0. Loading drops that selection even though the slot is
    // filled again.
    EXPECT_EQ(inv.selection(), std::nullopt);
    EXPECT_EQ(inv.pages()[0][0], (std::vector<Object> { { "a", "" }, { "b", "" } }));
    EXPECT_TRUE(inv.pages()[0][1].empty());
    EXPECT_EQ(inv.pages()[1][1], (std::vector<Object> { { "", "c" } }));
    // The first object of a slot holding two is the one removed.
    EXPECT_EQ(inv.remove_named("b"), (SlotRef { 0, 0 }));
    EXPECT_EQ(inv.pages()[0][0], (std::vector<Object> { { "b", "" } }));
}

} // namespace

} // namespace gui_inventory_test
