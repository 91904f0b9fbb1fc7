// Libraries not yet built.
#include "brinevm/stdlib/lib.h"
namespace brinevm::stdlib {
LuaResult<> open_package(LuaState&) { return {}; }
LuaResult<> refresh_package_loaded(LuaState&) { return {}; }
LuaResult<> open_debug(LuaState&) { return {}; }
}
