-- Coroutine library conformance.
local function show(...)
  local t = {}
  for i = 1, select('#', ...) do t[#t + 1] = tostring((select(i, ...))) end
  print(table.concat(t, ' | '))
end
local co = coroutine.create(function(a, b)
  local c = coroutine.yield(a + b)
  local d, e = coroutine.yield(c * 2)
  return d + e, 'done'
end)
show(coroutine.status(co))
show(coroutine.resume(co, 1, 2))
show(coroutine.status(co))
show(coroutine.resume(co, 10))
show(coroutine.resume(co, 3, 4))
show(coroutine.status(co))
show(coroutine.resume(co))
show(pcall(coroutine.yield))
local inner
local outer = coroutine.create(function()
  inner = coroutine.create(function()
    show('inner sees outer', coroutine.status(outer))
    show(coroutine.resume(outer))
    coroutine.yield('from inner')
  end)
  show(coroutine.resume(inner))
  coroutine.yield('from outer')
end)
show(coroutine.resume(outer))
show(coroutine.status(outer), coroutine.status(inner))
local gen = coroutine.wrap(function() for i = 1, 3 do coroutine.yield(i) end end)
show(gen(), gen(), gen())
local w = coroutine.wrap(function(...) coroutine.yield(...) end)
show(w(1, nil, 3))
show(pcall(coroutine.wrap(function() error('x') end)))
show(select('#', pcall(coroutine.wrap(function() error({}) end))))
show(pcall(coroutine.wrap(function() error(5, 0) end)))
local dead = coroutine.wrap(function() end)
dead()
show(pcall(dead))
local failing = coroutine.create(function() local x = nil; return x.y end)
show(coroutine.resume(failing))
show(coroutine.status(failing))
show(coroutine.resume(coroutine.create(function() return end)))
local shared = 1
local c2 = coroutine.create(function() coroutine.yield(shared); return shared end)
show(coroutine.resume(c2)); shared = 99; show(coroutine.resume(c2))
local yielder = coroutine.create(function() pcall(coroutine.yield, 1) end)
show(coroutine.resume(yielder))
local running_inside
local c3 = coroutine.create(function() running_inside = coroutine.running(); return coroutine.status(running_inside) end)
show(coroutine.resume(c3))
show(running_inside == c3)
-- a producer and consumer
local function producer() return coroutine.create(function() for _, v in ipairs({'a', 'b', 'c'}) do coroutine.yield(v) end end) end
local p = producer()
local got = {}
while true do local ok, v = coroutine.resume(p) if not v then break end got[#got + 1] = v end
show(table.concat(got))
