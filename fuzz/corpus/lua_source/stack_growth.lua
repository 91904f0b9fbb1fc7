-- metamethods and iterators that grow the stack while the interpreter holds operands
local function deep(n) if n == 0 then return 0 end return 1 + deep(n - 1) end
local t = setmetatable({}, {
  __index = function(t, k) deep(3000) return k .. "!" end,
  __newindex = function(t, k, v) deep(3000) rawset(t, k, v .. "?") end,
  __add = function(a, b) deep(3000) return 7 end,
  __concat = function(a, b) deep(3000) return "cat" end,
  __eq = function(a, b) deep(3000) return true end,
  __lt = function(a, b) deep(3000) return true end,
  __call = function(self, a, b) deep(3000) return a .. b end,
})
local u = setmetatable({}, getmetatable(t))
local key = "abc"
for i = 1, 3 do
  local k = key .. i
  print(t[k], t + 1, 1 + t, t .. "x", "x" .. t, t == u, t < u, t("p", "q"))
  t[k .. "n"] = k
  print(rawget(t, k .. "n"))
end
local function iter(s, c) deep(2000) if c < 3 then return c + 1, c * 2 end end
for a, b in iter, nil, 0 do print(a, b) end
local function va(...) deep(1000) return select('#', ...), ... end
print(va(1, 2, 3, 4, 5, 6, 7, 8, 9, 10))
print(pcall(function() local x = t.y .. deep(4000) return x end))
