-- weak tables and finalizers
local weakk = setmetatable({}, {__mode = "k"})
local weakv = setmetatable({}, {__mode = "v"})
local strong = {}
local keep = {}
for i = 1, 10 do
  local key = {}
  weakk[key] = i
  if i % 2 == 0 then keep[#keep + 1] = key end
  weakv[i] = {i}
  if i % 3 == 0 then strong[#strong + 1] = weakv[i] end
end
weakv.s = "strings stay"
collectgarbage("collect")
local nk, nv = 0, 0
for k, v in pairs(weakk) do nk = nk + 1 end
for k, v in pairs(weakv) do nv = nv + 1 end
print(nk, nv, weakv.s, weakv[3] ~= nil, weakv[1])
local order = {}
do
  for i = 1, 5 do
    local u = newproxy(true)
    getmetatable(u).__gc = function() order[#order + 1] = i end
  end
end
collectgarbage("collect")
collectgarbage("collect")
print(#order, order[1], order[2], order[3], order[4], order[5])
local resurrect
do
  local u = newproxy(true)
  getmetatable(u).__gc = function(self) resurrect = self end
end
collectgarbage("collect")
print(type(resurrect))
resurrect = nil
collectgarbage("collect")
local both = setmetatable({}, {__mode = "kv"})
both[{}] = {}
both[1] = {}
both.k = "v"
collectgarbage("collect")
local nb = 0
for k in pairs(both) do nb = nb + 1 end
print(nb, both.k)
local live = {}
for i = 1, 2000 do live[i] = {i, tostring(i)} end
collectgarbage("collect")
local s = 0
for i = 1, 2000 do s = s + live[i][1] + #live[i][2] end
print(s)
local errs = newproxy(true)
getmetatable(errs).__gc = function() error("in gc") end
errs = nil
print(pcall(collectgarbage, "collect"))
collectgarbage("collect")
print("done")
