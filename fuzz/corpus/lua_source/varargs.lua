-- varargs, select and unpack
local function count(...) return select('#', ...) end
print(count(), count(nil), count(1, nil, 3), count(nil, nil))
local function pass(...) return ... end
print(pass(1, 2, 3))
print((pass(1, 2, 3)))
local function tail(...) local a, b = ... return b, a end
print(tail(1, 2, 3))
local function pack(...) return {...}, select('#', ...) end
local t, n = pack(4, 5, 6, nil)
print(#t, n, t[1], t[3])
print(select(2, "a", "b", "c"))
print(select(-1, "a", "b", "c"))
print(unpack({1, 2, 3}))
print(unpack({1, 2, 3}, 2))
print(unpack({1, 2, 3}, 2, 5))
local function sum(...)
  local s = 0
  for i = 1, select('#', ...) do s = s + (select(i, ...)) end
  return s
end
print(sum(1, 2, 3, 4, 5, 6, 7, 8, 9, 10))
local function fixed(a, b, ...) return a, b, select('#', ...) end
print(fixed(1))
print(fixed(1, 2, 3, 4))
print(pcall(select, 0))
local function va2(...) local x, y, z = ... return x, y, z end
print(va2(1))
print(pass())
local big = {}
for i = 1, 300 do big[i] = i end
print(sum(unpack(big)))
