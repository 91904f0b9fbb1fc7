// The string library's pattern and format functions, shared with its opening.
#pragma once

#include "brinevm/stdlib/lib.h"

namespace brinevm::stdlib {

Ret str_find(LuaState& L);
Ret str_match(LuaState& L);
Ret str_gmatch(LuaState& L);
Ret str_gsub(LuaState& L);
Ret str_format(LuaState& L);

} // namespace brinevm::stdlib
