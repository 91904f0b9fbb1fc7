-- collector stress: closures, upvalues and tables churned while cycles run
local live = {}
local function make(i)
  local cell = {i}
  local function get() return cell[1] end
  local function set(v) cell[1] = v end
  return get, set
end
local total = 0
for round = 1, 30 do
  for i = 1, 200 do
    local g, s = make(i)
    s(g() + round)
    live[(i * 7 + round) % 150 + 1] = {g = g, s = s, name = "n" .. i .. "_" .. round}
  end
  local t = {}
  for i = 1, 100 do t[i] = {i, tostring(i)} end
  for i = 1, 100, 3 do t[i] = nil end
  if round % 10 == 0 then collectgarbage("collect") end
end
for i = 1, 150 do if live[i] then total = total + live[i].g() + #live[i].name end end
print(total)
local acc = {}
local function adder(x) return function(y) return x + y end end
for i = 1, 500 do acc[#acc + 1] = adder(i) end
local s = 0
for i = 1, #acc do s = s + acc[i](i) end
print(s)
local shared
do
  local v = 0
  shared = {function() v = v + 1 return v end, function() return v end}
end
for i = 1, 1000 do shared[1]() local junk = {i, {i}} end
collectgarbage("collect")
print(shared[2]())
local weak = setmetatable({}, {__mode = "k"})
local keys = {}
for i = 1, 100 do local k = {} weak[k] = i if i <= 10 then keys[i] = k end end
collectgarbage("collect")
local n = 0
for k, v in pairs(weak) do n = n + v end
print(n)
