-- Base library conformance: values, conversions, tables, metatables, loading, errors, environments.
local function show(...)
  local t = {}
  for i = 1, select('#', ...) do
    local v = select(i, ...)
    local ty = type(v)
    if ty == 'table' or ty == 'function' or ty == 'thread' or ty == 'userdata' then v = ty end
    t[#t + 1] = tostring(v)
  end
  print(table.concat(t, ' | '))
end

-- tostring and the number display
show(tostring(nil), tostring(true), tostring(false), tostring(100), tostring(0.1), tostring(1/3))
show(1e15, 2^53, 0.00001, -1.5, 1e100, 10^11 + 1, 123456789012345, 1e14, 99999999999999.99, 1e-5, 5e-324)
show(1/0, -1/0, 2^63, -2^63, 0.1 + 0.2, 100 / 3, 1e308 * 10)
show(tostring('x'), tostring(12), type(tostring({})), type(print), type(nil), type(2), type('s'), type({}))

-- tonumber
show(tonumber('10'), tonumber('  0x1F  '), tonumber('1e2'), tonumber(' 5 '), tonumber('5x'), tonumber(''), tonumber('  '))
show(tonumber('10', 16), tonumber(' ff ', 16), tonumber('zz', 36), tonumber('777', 8), tonumber('102', 2), tonumber('9', 8))
show(tonumber(42), tonumber('0x'), tonumber('.5'), tonumber('5.'), tonumber('-7'), tonumber('1e'), tonumber(nil))
show(tonumber('10', 10), tonumber('Z', 36), tonumber('11', 2.9))

-- select, unpack, rawget, rawset, rawequal, next
show(select('#'), select('#', nil, nil), select(2, 'a', 'b', 'c'), select(-1, 'a', 'b'), select(2.9, 'a', 'b'))
show(unpack({1, 2, 3})); show(unpack({1, 2, 3}, 2)); show(unpack({1, 2, 3}, 2, 3)); show(unpack({}, 1, 0))
show(unpack({1, nil, 3}, 1, 3))
local t = setmetatable({}, {__index = function() return 'meta' end, __newindex = function() error('no') end})
show(t.x, rawget(t, 'x')); rawset(t, 'x', 5); show(t.x, rawget(t, 'x'))
show(rawequal('a', 'a'), rawequal({}, {}), rawequal(1, 1.0), rawequal(0/0, 0/0))
show(next({}), next({10}), next({a = 1}))
local keys = {}
for k, v in pairs({10, 20, 30, x = 1}) do keys[#keys + 1] = tostring(k) .. '=' .. tostring(v) end
table.sort(keys); show(table.concat(keys, ','))
local seq = {}
for i, v in ipairs({1, 2, nil, 4}) do seq[#seq + 1] = i .. ':' .. v end
show(table.concat(seq, ','))
local p = setmetatable({}, {__index = function(_, i) if i < 4 then return i * 10 end end})
local n = 0 for _ in ipairs(p) do n = n + 1 end show('ipairs ignores __index', n)

-- metatables
local mt = {__metatable = 'locked'}
local locked = setmetatable({}, mt)
show(getmetatable(locked), pcall(setmetatable, locked, {}))
show(getmetatable('abc').__index == string, getmetatable(1), getmetatable({}))
local withts = setmetatable({}, {__tostring = function() return 'custom' end})
show(tostring(withts))

-- assert and error
show(assert(1, 2, 3))
show(pcall(assert, false))
show(pcall(assert, nil, 'message'))
show(pcall(assert, false, 42))
show(pcall(error))
show(pcall(error, 'x'))
show(pcall(error, 'x', 0))
show(pcall(function() error('here') end))
show(pcall(function() error('up', 2) end))
show(pcall(function() error(42) end))
show(pcall(function() error(42, 0) end))
local ok, e = pcall(error, {code = 7}); show(ok, e.code)
local function lvl2() error('two levels', 2) end
local function caller() lvl2() end
show(pcall(caller))
show(pcall(function() error('far', 50) end))
show(pcall(nil))
show(select('#', pcall(function() end)))
show(pcall(function(a, b) return a + b end, 1, 2))

-- xpcall
show(xpcall(function() error('oops') end, function(m) return 'handled: ' .. m end))
show(xpcall(function() return 1, 2 end, print))
show(xpcall(function() error({}) end, function(e) return type(e) end))
show(xpcall(function() error('a') end, function() error('b') end))
show(xpcall(function() error('a') end, function() end))
show(xpcall(function(...) return select('#', ...) end, print, 1, 2))
show(pcall(function() local x = nil; return x.y end))
show(pcall(function() return 1 < 'x' end))
show(pcall(function() return {} .. 'x' end))

-- loading
show(loadstring('return 1 + 1')())
show(loadstring('x ='))
show(loadstring('return ...', 'chunk')(7, 8))
show(loadstring('error("in chunk")', '=name'))
show(pcall(loadstring('error("in chunk")', '=name')))
show(pcall(loadstring('error("in chunk")')))
show(pcall(loadstring('error("in chunk")', '@file.lua')))
local pieces = {'return ', '5', ' + 1'}
local i = 0
show(load(function() i = i + 1; return pieces[i] end)())
show(load(function() return nil end)())
local once = false
show(load(function() if once then return nil end once = true return 'x =' end, '=named'))
local dumped = string.dump(function(a) return a * 3 end)
show(loadstring(dumped)(5))
local k = 0
show(load(function() k = k + 1; if k <= #dumped then return dumped:sub(k, k) end end)(4))
show(loadfile('no-such-file.lua') == nil)

-- environments
show(getfenv() == _G, getfenv(0) == _G, getfenv(print) == _G, getfenv(1) == _G)
local function envtest() return getfenv(1) end
local env = setmetatable({}, {__index = _G})
setfenv(envtest, env)
show(envtest() == env)
local function setter() setfenv(1, setmetatable({marker = 'set'}, {__index = _G})); return marker end
show(setter())
show(pcall(setfenv, print, {}))
show(_VERSION, _G._G == _G)

-- collectgarbage
show(collectgarbage(), collectgarbage('collect'), type(collectgarbage('count')), collectgarbage('step'))
local px = newproxy(true)
getmetatable(px).__index = function(_, k) return k .. '!' end
show(px.hi, type(px), type(newproxy()), getmetatable(newproxy(px)) == getmetatable(px))
