-- nested protected calls, error values and handlers
local function level(n)
  if n == 0 then error({code = 42}) end
  local ok, e = pcall(level, n - 1)
  if not ok then error(e) end
end
local ok, e = pcall(level, 20)
print(ok, type(e), e.code)
local depth = 0
local function nest(n)
  depth = depth + 1
  if n > 0 then return pcall(nest, n - 1) end
  return "bottom"
end
print(nest(50))
print(depth)
local ok2, msg = pcall(function()
  local ok3, inner = pcall(error, "inner", 0)
  error("outer:" .. inner, 0)
end)
print(ok2, msg)
print(pcall(pcall, error, "x"))
print(select('#', pcall(function() return 1, 2, 3 end)))
local mt = {__index = function(t, k) error("missing " .. k, 2) end}
local strict = setmetatable({}, mt)
print(pcall(function() return strict.foo end))
local count = 0
local obj = setmetatable({}, {__call = function(self, a) count = count + a return count end})
local function tailcall(x) return obj(x) end
print(tailcall(5), tailcall(6))
print(pcall(obj, 1))
local co = setmetatable({}, {__concat = function(a, b) error("no concat") end})
print(pcall(function() return co .. "x" end))
