// Debug names of the small enumerations that cross the host interface.
#include "quelvara2_engine/script/host.h"

#include <algorithm>

namespace quelvara2_engine::script::host {

std::string_view name(PuzzleOp op)
{
    switch (op) {
    case PuzzleOp::Init: return "Init";
    case PuzzleOp::Start: return "Start";
    case PuzzleOp::Fin: return "Fin";
    }
    return "?";
}

std::string_view name(FollowerOp op)
{
    switch (op) {
    case FollowerOp::Add: return "Add";
    case FollowerOp::Kill: return "Kill";
    case FollowerOp::Enable: return "Enable";
    case FollowerOp::Disable: return "Disable";
    case FollowerOp::Clear: return "Clear";
    }
    return "?";
}

} // namespace quelvara2_engine::script::host
