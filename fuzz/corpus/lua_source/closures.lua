-- closures and upvalues
local function counter()
  local n = 0
  return function() n = n + 1 return n end, function() return n end
end
local inc, get = counter()
inc() inc() inc()
print(get(), inc(), get())
local fns = {}
for i = 1, 5 do fns[i] = function() return i * 10 end end
print(fns[1](), fns[3](), fns[5]())
local acc = {}
local j = 0
while j < 4 do
  j = j + 1
  local k = j
  acc[j] = function(d) k = k + d return k end
end
print(acc[1](100), acc[1](1), acc[2](0), acc[4](-4))
local function outer()
  local x = 1
  local function mid()
    local function inner() x = x * 2 return x end
    return inner
  end
  return mid(), function() return x end
end
local f, g = outer()
f() f()
print(g(), f(), g())
local function make(n)
  if n == 0 then return function() return 0 end end
  local prev = make(n - 1)
  return function() return n + prev() end
end
print(make(10)())
do
  local shared = 5
  local a = function() shared = shared + 1 end
  local b = function() return shared end
  a() a()
  print(b())
end
local t = {}
for _, name in ipairs({"a", "b", "c"}) do
  t[name] = function() return name .. "!" end
end
print(t.a(), t.b(), t.c())
