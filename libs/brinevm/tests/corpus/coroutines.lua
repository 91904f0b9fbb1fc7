-- Coroutines: resume and yield values, status, upvalues shared across a switch, errors.
local function gen(n)
  return coroutine.create(function(a, b)
    print("start", a, b)
    local sum = 0
    for i = 1, n do
      local got = coroutine.yield(i, i * i)
      sum = sum + (got or 0)
    end
    return "done", sum
  end)
end
local co = gen(3)
print(coroutine.status(co))
print(coroutine.resume(co, "x", "y"))
print(coroutine.status(co))
print(coroutine.resume(co, 10))
print(coroutine.resume(co, 20))
print(coroutine.resume(co, 30))
print(coroutine.status(co))
print(coroutine.resume(co))

-- A shared upvalue is read and written while the coroutine waits.
local shared = 1
local co2 = coroutine.create(function()
  local mine = 5
  local function bump() mine = mine + 1 return mine end
  shared = bump
  coroutine.yield(mine)
  coroutine.yield(mine)
  return mine
end)
print(coroutine.resume(co2))
print(shared(), shared())
print(coroutine.resume(co2))
print(coroutine.resume(co2))

-- Nested coroutines and the normal status.
local outer
local inner = coroutine.create(function()
  print("inner sees outer", coroutine.status(outer))
  coroutine.yield("from inner")
end)
outer = coroutine.create(function()
  print(coroutine.resume(inner))
  print("outer sees inner", coroutine.status(inner))
  return "outer done"
end)
print(coroutine.resume(outer))

-- Errors end a coroutine; the resumer goes on.
local bad = coroutine.create(function(x) local y = x.field return y end)
print(coroutine.resume(bad, nil))
print(coroutine.status(bad))
local thrower = coroutine.create(function() error({code = 7}) end)
local ok, e = coroutine.resume(thrower)
print(ok, type(e), e.code)
local self
self = coroutine.create(function() return coroutine.resume(self) end)
print(coroutine.resume(self))

-- Yield across a metamethod or pcall is refused.
local mt = {__index = function(t, k) return coroutine.yield(k) end}
local across = coroutine.create(function() local t = setmetatable({}, mt) return t.key end)
print(coroutine.resume(across))
local viapcall = coroutine.create(function() return pcall(coroutine.yield, 1) end)
print(coroutine.resume(viapcall))
print(pcall(coroutine.yield, 1))

-- Deep recursion inside a coroutine, then yields from nested Lua frames.
local deep = coroutine.create(function()
  local function down(n) if n == 0 then coroutine.yield("bottom") return 0 end return 1 + down(n - 1) end
  return down(100)
end)
print(coroutine.resume(deep))
print(coroutine.resume(deep))

-- Many short-lived coroutines are collected.
for i = 1, 2000 do
  local c = coroutine.create(function(a) coroutine.yield(a + 1) end)
  coroutine.resume(c, i)
end
collectgarbage()
print("many done")
