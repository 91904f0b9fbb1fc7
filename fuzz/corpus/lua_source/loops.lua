-- numeric and generic for
for i = 1, 3 do io = nil print(i) end
for i = 3, 1, -1 do print(i) end
for i = 1, 2, 0.5 do print(i) end
for i = 1, 0 do print("never") end
for i = 0.1, 0.35, 0.1 do print(i) end
for i = "1", "3" do print(i, type(i)) end
local n = 0
for i = 1, 10 do local j = i n = n + j end
print(n)
for i, v in ipairs({"a", "b", "c", nil, "e"}) do print(i, v) end
local t = {x = 1, y = 2, z = 3, 10, 20, 30, [100] = 100, w = 4, v = 5, [2.5] = 6}
local count, sum = 0, 0
for k, v in pairs(t) do count = count + 1 sum = sum + v end
print(count, sum)
local t2 = {x = 1, y = 2, z = 3, 10, 20, 30, u = 100, w = 4, v = 5, [true] = 6}
for k, v in pairs(t2) do print(k, v) end
for k, v in next, {5, 6, 7} do print(k, v) end
local function range(n)
  return function(state, ctl) if ctl < n then return ctl + 1 end end, nil, 0
end
for i in range(4) do print("r", i) end
local function iter3(s, i) if i < 3 then return i + 1, i * 2, i * 3 end end
for a, b, c in iter3, nil, 0 do print(a, b, c) end
print(pcall(function() for i = 1, "x" do end end))
print(pcall(function() for i = {}, 2 do end end))
print(pcall(function() for i = 1, 2, nil do end end))
local words = {}
for k in pairs({alpha = true, beta = true, gamma = true, delta = true, epsilon = true}) do words[#words + 1] = k end
print(#words, words[1], words[2], words[3], words[4], words[5])
local x = 0
while true do x = x + 1 if x > 5 then break end end
repeat x = x - 1 until x == 0
print(x)
