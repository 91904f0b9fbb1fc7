-- Debug library conformance.
local function show(...)
  local t = {}
  for i = 1, select('#', ...) do
    local v = select(i, ...)
    if type(v) == 'function' or type(v) == 'table' then v = type(v) end
    t[#t + 1] = tostring(v)
  end
  print(table.concat(t, ' | '))
end
local info = debug.getinfo(1, 'S')
show(info.source, info.short_src, info.what, info.linedefined)
info = debug.getinfo(print)
show(info.what, info.source, info.short_src, info.currentline, info.nups, info.func == print, info.activelines)
local function f(a, b)
  local c = a + b
  local i = debug.getinfo(1, 'nSl')
  return i.name, i.namewhat, i.what, i.currentline, i.linedefined, i.lastlinedefined
end
show(f(1, 2))
show(debug.getinfo(100))
local function locals(x)
  local y = x * 2
  return debug.getlocal(1, 1), debug.getlocal(1, 2)
end
show(locals(21))
local function setl() local v = 1; debug.setlocal(1, 1, 5); return v end
show(setl())
show(debug.getlocal(1, 100))
local up1, up2 = 5, 'two'
local function g() return up1, up2 end
show(debug.getupvalue(g, 1)); show(debug.getupvalue(g, 2)); show(debug.getupvalue(g, 3))
show(debug.setupvalue(g, 1, 9), g())
show(debug.getupvalue(string.format, 1))
local lines = debug.getinfo(g, 'L').activelines
local count = 0 for _ in pairs(lines) do count = count + 1 end show('activelines', count)
debug.sethook(print, 'crl', 100)
local hook, mask, n = debug.gethook()
debug.sethook()
show(hook == print, mask, n)
show(debug.gethook())
local events = {}
debug.sethook(function(e) events[#events + 1] = e end, 'l')
local z = 1
z = z + 1
debug.sethook()
show('line events', #events > 0, events[1])
show(debug.traceback('msg'))
show(debug.traceback('msg', 2))
local function rec(k) if k == 0 then return debug.traceback('shallow') end return (rec(k - 1)) end
show(rec(3))
show(debug.traceback({}), debug.traceback(nil))
show(debug.getmetatable('x').__index == string, debug.setmetatable({}, nil))
show(debug.getfenv(print) == _G, debug.getregistry() ~= nil, debug.getfenv(g) == _G)
local co = coroutine.create(function() local inside = 1; coroutine.yield() end)
coroutine.resume(co)
show(debug.getinfo(co, 1, 'Sl').currentline, debug.getlocal(co, 1, 1))
show(xpcall(function() error('boom') end, function(m) return (debug.traceback(m, 2):gsub('\n.*', '')) end))

-- A count hook set and cleared while functions run, and one set inside a
-- coroutine: every instruction in between is counted, none after.
do
  local n = 0
  local function body() local x = 0 for i = 1, 10 do x = x + i end return x end
  debug.sethook(function() n = n + 1 end, '', 1)
  body()
  debug.sethook()
  local after = n
  body()
  print('count hook', n, after == n)
  local co = coroutine.create(function()
    debug.sethook(function() n = n + 1 end, '', 3)
    body()
    coroutine.yield()
    body()
    debug.sethook()
    body()
  end)
  n = 0
  coroutine.resume(co)
  print('in coroutine', n)
  body()
  print('outside', n)
  coroutine.resume(co)
  print('resumed', n)
  local lines = {}
  local function f(a)
    debug.sethook(function(e, l) lines[#lines + 1] = l end, 'l')
    local b = a + 1
    debug.sethook()
    return b
  end
  f(1)
  print('lines', table.concat(lines, ','))
end
