// The 54 global functions the game's scripts call: their names, parameter
// tests (the tolua++ rules the scripts were written against), conversions
// and fallbacks, one table row each.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace brinevm {
class LuaState;
}

namespace quelvara4_script::tolua {

enum class Binding : std::uint8_t {
    Selected, TestObjectLimit, ObjectCount, PrintDebugMessage, SetCondition, UnsetCondition, TakeObject,
    PutObject, RemoveObject, StartAnimationPart, StartAnimation, AnimationSetToEnd, AnimationSetToStart,
    DrawText, ChangeWarp, AddToBag, AddToBagWithoutNotification, RemoveSelectedFromBag, RemoveFromBag,
    SaveGame, SetMarker, LookAt, Wait, PlaySound, StopSound, PlayMusic, ShowPuzzle, ShowPuzzle3, PlayMovie,
    SetFov, LoadSprite, UnloadSprite, PushAnswerObject, FinishGame, ShowDocument, HideDocument, AddDocument,
    ClearImportantDocuments, SetImportantDocument, SetViewAngleXLimits, SetViewAngleYLimits, AddRandomSound,
    PlayRandomSound, OpenUrl, SetDiaryPage, ShowDiaryPage, SetInventoryAvatar, PuzzleTimerSetDifficulty,
    PuzzleTimerExit, SetDrunkFactor, InitDialog, HideDialog, PushAnswer, HideAnswers,
};
inline constexpr std::size_t kBindingCount = 54;

// Parameter type codes: what a script may pass.
enum class TypeCode : std::uint8_t {
    String = 0,         // nil, number, string
    Number = 1,         // number, or a string that reads as one
    Boolean = 2,        // nil, boolean; may be left out
    OptString = 3,      // as String; may be left out
    OptNumber = 4,      // as Number; may be left out
    OptBoolean = 5,     // as Boolean; may be left out
    ConstTeString = 6,  // a "const TeString" object
};

struct Param {
    enum class Kind : std::uint8_t { Text, Number, Flag, Object };
    Kind kind = Kind::Text;
    TypeCode code = TypeCode::String;
    // Defaults, used when the argument is left out.
    bool has_text_default = false;
    std::string_view text_default;
    double number_default = 0;
    bool flag_default = false;
};

struct Entry {
    std::string_view name;  // the global's name
    Binding binding;
    std::uint8_t count = 0; // parameters, at positions 1..count
    std::array<Param, 5> params {};
    std::optional<std::uint8_t> fallback; // the entry tried when this one does not match
};

// The table, in registration order (a later entry of the same name is the
// global; the earlier one is reached as its fallback).
std::array<Entry, kBindingCount> const& table();
Entry const& entry(Binding binding);

// The type name tolua++ shows for an argument (absent: "[no object]").
std::string_view type_code_name(TypeCode code);

} // namespace quelvara4_script::tolua
