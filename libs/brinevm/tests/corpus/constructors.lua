-- table constructors and SETLIST
local function three() return 1, 2, 3 end
local t1 = {three()}
local t2 = {three(), three()}
local t3 = {(three())}
local t4 = {three(), 10}
print(#t1, #t2, #t3, #t4, t2[4], t4[2])
local big = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
  21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40,
  41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60,
  61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80,
  81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 96, 97, 98, 99, 100,
  101, 102, 103, 104, 105, 106, 107, 108, 109, 110, three()}
print(#big, big[50], big[51], big[100], big[113])
local mixed = {1, 2, x = "x", [10] = 10, "three", y = {nested = {deep = true}}, [1.5] = "f"}
print(#mixed, mixed[3], mixed.x, mixed[10], mixed.y.nested.deep, mixed[1.5])
local holes = {1, nil, 3}
print(#holes, holes[3])
local keys = {}
for k in pairs({a = 1, b = 2, c = 3, d = 4, e = 5, 10, 20, 30}) do keys[#keys + 1] = tostring(k) end
print(#keys)
local function va(...) return {n = select('#', ...), ...} end
local v = va(7, 8, 9)
print(v.n, v[1], v[3])
local grid = {}
for i = 1, 10 do grid[i] = {i, i * i, {i}} end
print(grid[7][2], grid[10][3][1])
local s = {}
for i = 1, 100 do s[#s + 1] = i end
print(#s, s[64], s[65], s[100])
local r = {}
for i = 100, 1, -1 do r[i] = i end
print(#r)
local sparse = {}
sparse[1] = 1 sparse[2] = 2 sparse[4] = 4
print(#sparse == 2 or #sparse == 4)
