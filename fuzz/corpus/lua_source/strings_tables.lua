-- string comparison, table keys, lengths and iteration order
print("a" < "b", "abc" < "abd", "" < "a", "Z" < "a", "a" <= "a", "b" >= "a", "10" < "9")
print("a\0b" < "a\0c", "a" < "a\0", "a\0" == "a\0", #"a\0b")
local t = {}
t[1] = "one" t[2] = "two" t[3.0] = "three" t[-1] = "neg" t[0] = "zero" t[1.5] = "frac"
print(t[1], t[3], t[-1], t[0], t[1.5], #t)
t[2^53] = "big"
print(t[2^53], t["1"])
local keys = {}
for k, v in pairs({10, 20, 30, a = 1, b = 2, [3.5] = 3, [true] = 4, [false] = 5}) do keys[#keys + 1] = tostring(k) .. "=" .. tostring(v) end
print(#keys, keys[1], keys[2], keys[3])
local h = {}
for i = 1, 20 do h["k" .. i] = i end
local order = {}
for k in pairs(h) do order[#order + 1] = k end
print(order[1], order[2], order[3], order[10], order[20])
local arr = {}
for i = 1, 5 do arr[i] = i end
print(#arr)
arr[5] = nil
print(#arr)
arr[3] = nil
print(#arr == 4 or #arr == 2)
local hk = {}
for i = 1, 5 do hk[i * 1.0] = true end
print(#hk)
local dead = {a = 1}
dead.a = nil
dead.b = nil
for k, v in pairs(dead) do print("dead?", k, v) end
print(next({}), rawequal("a", "a"), rawequal({}, {}))
local n = 0
local tt = {}
for i = 1, 100 do tt[i] = i end
for i = 1, 100, 2 do tt[i] = nil end
for k, v in pairs(tt) do n = n + v end
print(n)
