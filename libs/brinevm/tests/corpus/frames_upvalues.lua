-- Returns and calls around open upvalues: closing at the right frame, across coroutine switches, errors and tail calls; missing arguments and results.

-- A frame without closures returning while an outer frame keeps one open.
local outer = 1
local function get_outer() return outer end
local function plain(a, b, c) return a, b, c end
local function depth(n) if n == 0 then return get_outer() end return depth(n - 1) end
outer = 2
print(depth(5), plain(1), plain(), select('#', plain(1, 2, 3, 4)))

-- Closures that capture locals at several depths, closed as their frames end.
local function maker(n)
  local a = n
  local function inner(m)
    local b = m
    return function() a = a + 1; b = b + 10; return a, b end
  end
  return inner(n * 2), function() return a end
end
local f1, g1 = maker(1)
local f2, g2 = maker(5)
print(f1()); print(f1()); print(f2()); print(g1(), g2())

-- A loop whose body makes closures: each pass closes its own variable.
local fs = {}
for i = 1, 4 do
  local j = i * i
  fs[i] = function() j = j + 1; return i, j end
end
for i = 1, 4 do print(fs[i]()) end
print(fs[2]())

-- Open upvalues while a coroutine runs and yields.
local shared = 0
local co = coroutine.create(function(x)
  local mine = x
  local get = function() return mine, shared end
  while true do
    mine = mine + 1
    shared = shared + 100
    x = coroutine.yield(get)
    if x == nil then return get end
    mine = mine + x
  end
end)
local ok, get = coroutine.resume(co, 1)
print(ok, get())
shared = shared + 1
ok, get = coroutine.resume(co, 5)
print(ok, get())
ok, get = coroutine.resume(co)
print(ok, get(), coroutine.status(co))

-- Upvalues open when an error unwinds the frames that hold them.
local saved
local function failing(v)
  local captured = v
  saved = function() return captured end
  captured = captured * 3
  error("boom")
end
print(pcall(failing, 7))
print(saved())

-- Tail calls from frames with open upvalues.
local function tail_target(k) return k, outer end
local function tail_caller(k)
  local t = k + 1
  local peek = function() return t end
  t = t + 1
  return tail_target(peek())
end
print(tail_caller(10))

-- Results: none where one is wanted, and many.
local function none() end
local function many() return 1, 2, 3 end
local x, y = none(), many()
local p, q, r, s = many()
print(x, y, p, q, r, s, (many()))
local t = { many(), many() }
print(#t, t[1], t[2], t[4])

-- Deep recursion with a closure per level, then the values they captured.
local function levels(n, acc)
  if n == 0 then return acc end
  local here = n
  acc[#acc + 1] = function() return here end
  return levels(n - 1, acc)
end
local got = levels(30, {})
local sum = 0
for _, fn in ipairs(got) do sum = sum + fn() end
print(#got, sum)
