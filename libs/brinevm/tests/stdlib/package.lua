-- Package library conformance: modules written next to the script, found through LUA_PATH='./?.lua'.
local function show(...)
  local t = {}
  for i = 1, select('#', ...) do
    local v = select(i, ...)
    if type(v) == 'function' or type(v) == 'table' then v = type(v) end
    t[#t + 1] = tostring(v)
  end
  print(table.concat(t, ' | '))
end
local function write(name, text) local f = assert(io.open(name, 'w')); f:write(text); f:close() end
os.execute('mkdir -p pkgdir')
write('pkgdir/mod.lua', 'local name = ...\nreturn {name = name, v = 7}\n')
write('nothing.lua', 'loaded_nothing = (loaded_nothing or 0) + 1\n')
write('bad.lua', 'error("bad module")\n')
write('self.lua', 'return require("self")\n')
write('syntax.lua', 'x = = 1\n')
write('legacy.lua', 'module("legacy", package.seeall)\nfunction hello() return "hi from " .. _NAME end\n')
show(require('pkgdir.mod').name, require('pkgdir.mod').v, package.loaded['pkgdir.mod'].v)
show(require('nothing'), require('nothing'), loaded_nothing, package.loaded.nothing)
show(pcall(require, 'bad'))
show(pcall(require, 'bad'))
show(pcall(require, 'self'))
local ok, msg = pcall(require, 'syntax'); show(ok, (msg:gsub('\n.*', '')))
show(pcall(require, 'missing.mod'))
show(package.loaded['missing.mod'])
show(require('legacy').hello(), legacy._NAME, legacy._PACKAGE, legacy._M == legacy)
package.preload.pre = function(n) return 'pre:' .. n end
show(require('pre'))
package.preload.tab = {}
show(pcall(require, 'tab'))
show(package.loaded.string == string, package.loaded.table == table, package.loaded.io == io, package.loaded.package == package)
show(type(package.loaders), #package.loaders, package.path, package.cpath)
local G = _G
module("a.b.c")
show(_NAME, _PACKAGE, G.a.b.c == _M, G.package.loaded["a.b.c"] == _M)
