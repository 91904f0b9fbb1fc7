-- concatenation
local s = ""
for i = 1, 200 do s = s .. i .. "," end
print(#s)
local a, b, c, d, e = "a", "b", 3, 4.5, "e"
print(a .. b .. c .. d .. e .. 1e20 .. -0.25)
local parts = {}
for i = 1, 60 do parts[i] = "x" .. i end
print(parts[1] .. parts[2] .. parts[3] .. parts[4] .. parts[5] .. parts[6] .. parts[7] .. parts[8] .. parts[9] .. parts[10] .. parts[11] .. parts[12] .. parts[13] .. parts[14] .. parts[15] .. parts[16] .. parts[17] .. parts[18] .. parts[19] .. parts[20])
print(1 .. 2, 1.5 .. "", 1e15 .. "", 2^63 .. "", -0 .. "")
print(pcall(function() return "a" .. {} end))
print(pcall(function() local t = {} return "a" .. t .. "b" end))
print(pcall(function() return "a" .. nil end))
print(pcall(function() return true .. "x" end))
local big = "y"
for i = 1, 10 do big = big .. big end
print(#big)
