// The binding table of the game's global functions.
#include "quelvara4_script/tolua.h"

namespace quelvara4_script::tolua {

namespace {

using K = Param::Kind;
using C = TypeCode;

// The helpers below fill Param in field order: kind, code, has_text_default, then the text, number
// and flag defaults. This one is a required text; its trailing values are only fillers.
constexpr Param s() { return { K::Text, C::String, false, {}, 0, false }; }
constexpr Param n() { return { K::Number, C::Number, false, {}, 0, false }; }
// has_text_default marks the default as a real one. For example s_opt("GUI/answer.lua") supplies
// that path when a script calls PushAnswer with one argument.
constexpr Param s_opt(std::string_view d) { return { K::Text, C::OptString, true, d, 0, false }; }
// Only text has a "has default" flag; for numbers and flags the Opt code itself says that the
// argument may be left out and the default applies.
constexpr Param n_opt(double d) { return { K::Number, C::OptNumber, false, {}, d, false }; }
constexpr Param b_opt(bool d) { return { K::Flag, C::OptBoolean, false, {}, 0, d }; }
// Takes an object of the type named "const TeString", not a plain Lua string, which is what
// separates the two PushAnswer rows.
constexpr Param obj() { return { K::Object, C::ConstTeString, false, {}, 0, false }; }

using B = Binding;
// Marks a row with no other overload to try.
constexpr std::optional<std::uint8_t> kNone = std::nullopt;

// A row's position is its Binding value, and the fallback numbers are positions too. RemoveFromBag
// with one text is row 18 and falls back to 17, the form without parameters; ShowPuzzle with three
// numbers is row 27 and falls back to 26; PushAnswer with text is row 52 and falls back to 32.
// Inserting a row above any of these targets means changing the numbers by hand, since the checks
// below look at bindings and not at fallbacks.
constexpr std::array<Entry, kBindingCount> kTable = { {
    { "Selected", B::Selected, 1, { s() }, kNone },
    { "TestObjectLimit", B::TestObjectLimit, 2, { s(), n() }, kNone },
    { "ObjectCount", B::ObjectCount, 1, { s() }, kNone },
    { "PrintDebugMessage", B::PrintDebugMessage, 1, { s() }, kNone },
    { "SetCondition", B::SetCondition, 1, { s() }, kNone },
    { "UnsetCondition", B::UnsetCondition, 1, { s() }, kNone },
    { "TakeObject", B::TakeObject, 1, { s() }, kNone },
    { "PutObject", B::PutObject, 2, { s(), b_opt(true) }, kNone },
    { "RemoveObject", B::RemoveObject, 1, { s() }, kNone },
    { "StartAnimationPart", B::StartAnimationPart, 5, { s(), n(), n(), n_opt(-1), b_opt(false) }, kNone },
    { "StartAnimation", B::StartAnimation, 3, { s(), n_opt(-1), b_opt(false) }, kNone },
    { "AnimationSetToEnd", B::AnimationSetToEnd, 2, { s(), b_opt(false) }, kNone },
    { "AnimationSetToStart", B::AnimationSetToStart, 2, { s(), b_opt(false) }, kNone },
    { "DrawText", B::DrawText, 5, { s(), s(), n_opt(0), s_opt(""), s_opt("") }, kNone },
    { "ChangeWarp", B::ChangeWarp, 2, { s(), b_opt(true) }, kNone },
    { "AddToBag", B::AddToBag, 1, { s() }, kNone },
    { "AddToBagWithoutNotification", B::AddToBagWithoutNotification, 1, { s() }, kNone },
    { "RemoveFromBag", B::RemoveSelectedFromBag, 0, {}, kNone },
    { "RemoveFromBag", B::RemoveFromBag, 1, { s() }, 17 },
    { "SaveGame", B::SaveGame, 1, { s() }, kNone },
    { "SetMarker", B::SetMarker, 3, { s(), n(), n_opt(0) }, kNone },
    { "LookAt", B::LookAt, 2, { n(), n() }, kNone },
    { "Wait", B::Wait, 1, { n() }, kNone },
    { "PlaySound", B::PlaySound, 2, { s(), n() }, kNone },
    { "StopSound", B::StopSound, 1, { s() }, kNone },
    { "PlayMusic", B::PlayMusic, 1, { s() }, kNone },
    { "ShowPuzzle", B::ShowPuzzle, 1, { n() }, kNone },
    { "ShowPuzzle", B::ShowPuzzle3, 3, { n(), n(), n() }, 26 },
    { "PlayMovie", B::PlayMovie, 2, { s(), s() }, kNone },
    { "SetFOV", B::SetFov, 1, { n() }, kNone },
    { "LoadSprite", B::LoadSprite, 1, { s() }, kNone },
    { "UnloadSprite", B::UnloadSprite, 1, { s() }, kNone },
    { "PushAnswer", B::PushAnswerObject, 1, { obj() }, kNone },
    { "FinishGame", B::FinishGame, 0, {}, kNone },
    { "ShowDocument", B::ShowDocument, 1, { s() }, kNone },
    { "HideDocument", B::HideDocument, 0, {}, kNone },
    { "AddDocument", B::AddDocument, 1, { s() }, kNone },
    { "ClearImportantDocuments", B::ClearImportantDocuments, 0, {}, kNone },
    { "SetImportantDocument", B::SetImportantDocument, 1, { s() }, kNone },
    { "SetViewAngleXLimits", B::SetViewAngleXLimits, 2, { n(), n() }, kNone },
    { "SetViewAngleYLimits", B::SetViewAngleYLimits, 2, { n(), n() }, kNone },
    { "AddRandomSound", B::AddRandomSound, 3, { s(), s(), n() }, kNone },
    { "PlayRandomSound", B::PlayRandomSound, 1, { s() }, kNone },
    { "OpenURL", B::OpenUrl, 1, { s() }, kNone },
    { "SetDiaryPage", B::SetDiaryPage, 2, { n(), s() }, kNone },
    { "ShowDiaryPage", B::ShowDiaryPage, 1, { n() }, kNone },
    { "SetInventoryAvatar", B::SetInventoryAvatar, 1, { s() }, kNone },
    { "PuzzleTimerSetDifficulty", B::PuzzleTimerSetDifficulty, 1, { n() }, kNone },
    { "PuzzleTimerExit", B::PuzzleTimerExit, 0, {}, kNone },
    { "SetDrunkFactor", B::SetDrunkFactor, 2, { n(), n() }, kNone },
    { "InitDialog", B::InitDialog, 2, { s(), s_opt("") }, kNone },
    { "HideDialog", B::HideDialog, 0, {}, kNone },
    { "PushAnswer", B::PushAnswer, 2, { s(), s_opt("GUI/answer.lua") }, 32 },
    { "HideAnswers", B::HideAnswers, 0, {}, kNone },
} };

// Each row's binding is its own index.
constexpr bool rows_in_order()
{
    // Also catches a table that is too short: a row left out at the end is filled with zeros, so
    // its binding reads as Selected, 0, instead of 53.
    for (std::size_t i = 0; i < kTable.size(); ++i)
        if (static_cast<std::size_t>(kTable[i].binding) != i)
            return false;
    return true;
}
// Makes a swapped or forgotten row a build error, which lets entry() index the table without
// searching.
static_assert(rows_in_order());
// HideAnswers is 53, so the count must be 54. A new binding placed before it breaks the build
// until kBindingCount is raised, and the table then needs its row as well.
static_assert(static_cast<std::size_t>(Binding::HideAnswers) + 1 == kBindingCount);

} // namespace

// The table is a constant with static lifetime, so references into it stay valid for the whole
// run.
std::array<Entry, kBindingCount> const& table() { return kTable; }
// Relies on the row order checked at build time. There is no range check, so the argument must be
// one of the named bindings.
Entry const& entry(Binding binding) { return kTable[static_cast<std::size_t>(binding)]; }

// An optional code shares the name of its required form, so a message built from this name does
// not show that the argument could be left out.
std::string_view type_code_name(TypeCode code)
{
    switch (code) {
    case TypeCode::String:
    case TypeCode::OptString: return "string";
    case TypeCode::Number:
    case TypeCode::OptNumber: return "number";
    case TypeCode::Boolean:
    case TypeCode::OptBoolean: return "boolean";
    case TypeCode::ConstTeString: return "const TeString";
    }
    // Reached only by a value outside the enumerators, since the switch covers all seven.
    return "const TeString";
}

} // namespace quelvara4_script::tolua
