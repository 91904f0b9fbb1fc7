-- metatables: __index/__newindex chains, __call, comparisons, __concat, __len, arithmetic
local base = {greet = function(self) return "hi " .. self.name end, kind = "base"}
local mid = setmetatable({kind = "mid"}, {__index = base})
local obj = setmetatable({name = "obj"}, {__index = mid})
print(obj:greet(), obj.kind, obj.missing, rawget(obj, "kind"))
local log = {}
local proxy = setmetatable({}, {
  __index = function(t, k) return k .. "?" end,
  __newindex = function(t, k, v) log[#log + 1] = k .. "=" .. tostring(v); rawset(t, k, v) end,
})
print(proxy.foo, proxy[1])
proxy.a = 1
proxy.a = 2
proxy.b = 3
print(#log, log[1], log[2], proxy.a)
local store = {}
local chain = setmetatable({}, {__newindex = setmetatable({}, {__newindex = store})})
chain.x = 42
print(rawget(chain, "x"), store.x)
local callable = setmetatable({}, {__call = function(self, a, b) return a + b, self == nil end})
print(callable(3, 4))
local V = {}
V.__index = V
V.__add = function(a, b) return setmetatable({x = a.x + b.x}, V) end
V.__sub = function(a, b) return setmetatable({x = a.x - b.x}, V) end
V.__mul = function(a, b) if type(b) == "number" then return setmetatable({x = a.x * b}, V) end return a.x * b.x end
V.__unm = function(a) return setmetatable({x = -a.x}, V) end
V.__eq = function(a, b) return a.x == b.x end
V.__lt = function(a, b) return a.x < b.x end
V.__le = function(a, b) return a.x <= b.x end
V.__concat = function(a, b)
  local sa = type(a) == "table" and ("V" .. a.x) or tostring(a)
  local sb = type(b) == "table" and ("V" .. b.x) or tostring(b)
  return sa .. "|" .. sb
end
V.__tostring = function(a) return "V(" .. a.x .. ")" end
local function v(x) return setmetatable({x = x}, V) end
local p, q = v(1), v(2)
print(tostring(p + q), tostring(q - p), tostring(p * 3), p * q, tostring(-p))
print(p == q, p == v(1), p ~= v(1), p < q, p <= q, q < p, q <= p, p > q, p >= v(1))
print(p .. q, p .. "s", "s" .. q, 1 .. p, p .. q .. "end")
local W = {__eq = function() return true end}
local w1, w2 = setmetatable({}, W), setmetatable({}, W)
local w3 = setmetatable({}, {__eq = function() return true end})
print(w1 == w2, w1 == w3, w1 == {})
local OnlyLt = {__lt = function(a, b) return a.n < b.n end}
local o1, o2 = setmetatable({n = 1}, OnlyLt), setmetatable({n = 2}, OnlyLt)
print(o1 <= o2, o2 <= o1)
print(pcall(function() return {} < {} end))
print(pcall(function() return {} < 1 end))
print(pcall(function() return 1 < "2" end))
print(pcall(function() return print < print end))
local u = newproxy(true)
getmetatable(u).__len = function() return 99 end
getmetatable(u).__index = function(_, k) return k * 2 end
print(#u, u[21])
local tlen = setmetatable({1, 2, 3}, {__len = function() return 0 end})
print(#tlen, #"abcd")
local deep = {}
local cur = deep
for i = 1, 50 do local nxt = {} setmetatable(cur, {__index = nxt}) cur = nxt end
cur.found = "yes"
print(deep.found)
local loop = setmetatable({}, {})
getmetatable(loop).__index = loop
print(pcall(function() return loop.x end))
local loopw = setmetatable({}, {})
getmetatable(loopw).__newindex = loopw
print(pcall(function() loopw.x = 1 end))
local ro = setmetatable({}, {__index = function(t, k) error("no field " .. k) end})
print(pcall(function() return ro.zzz end))
print(getmetatable(setmetatable({}, {__metatable = "locked"})))
local cachemt = {}
local cached = setmetatable({}, cachemt)
print(cached.k)
cachemt.__index = function() return "late" end
print(cached.k)
cachemt.__index = nil
print(cached.k)
cachemt.__index = function() return "again" end
print(cached.k)
