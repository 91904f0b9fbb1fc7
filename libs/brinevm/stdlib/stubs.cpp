// Libraries not yet built.
#include "brinevm/stdlib/lib.h"
namespace brinevm::stdlib {
LuaResult<> open_debug(LuaState&) { return {}; }
}
