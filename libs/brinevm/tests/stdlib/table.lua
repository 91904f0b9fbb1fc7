-- Table library conformance.
local function show(...)
  local t = {}
  for i = 1, select('#', ...) do t[#t + 1] = tostring((select(i, ...))) end
  print(table.concat(t, ' | '))
end
local function list(t) local o = {} for i = 1, #t do o[i] = tostring(t[i]) end return '{' .. table.concat(o, ',') .. '}' end

show(table.concat({1, 2.5, 'x'}, ', '), table.concat({}, 'x'), table.concat({1, 2}, '-', 3, 2), table.concat({1, 2, 3}, '', 2))
show(table.concat({'a', 'b', 'c'}, 1), table.concat({'a', 'b', 'c'}, '', 1, 2), table.concat({[5] = 'e', [6] = 'f'}, ':', 5, 6))
local t = {1, 2}; table.insert(t, 1.9, 'a'); show(list(t))
t = {1, 2}; table.insert(t, 'b'); show(list(t))
t = {}; table.insert(t, 'x'); table.insert(t, 1, 'y'); table.insert(t, 2, 'z'); show(list(t))
t = {1, 2}; table.insert(t, 5, 'x'); show(t[5], #t == 2 or #t == 5)
show(pcall(table.insert, {}, 1, 2, 3))
show(select('#', table.remove({})), table.remove({1, 2, 3}), table.remove({1, 2, 3}, 1))
t = {1, 2, 3}; table.remove(t); show(list(t))
t = {1, 2, 3}; table.remove(t, 1); show(list(t))
local calls = {}
show(table.foreachi({10, 20, 30}, function(i, v) calls[#calls + 1] = i .. '=' .. v end), table.concat(calls, ','))
show(table.foreachi({10, 20, 30}, function(i, v) if v == 20 then return false end end))
show(table.foreach({a = 1}, function(k, v) return k .. v end))
show(table.getn({1, 2, 3}), table.getn({n = 5}), table.maxn({[2.5] = true, [-3] = true}), table.maxn({a = 1}), table.maxn({1, 2, [10] = 3}))
local s = {5, 2, 8, 1, 9, 3, 7, 4, 6, 0}; table.sort(s); show(list(s))
s = {'b', 'B', 'a', 'ab', 'A', ''}; table.sort(s); show(list(s))
s = {5, 2, 8, 1, 9, 3, 7, 4, 6, 0}; table.sort(s, function(a, b) return a > b end); show(list(s))
s = {3, 1, 2}; table.sort(s, function(a, b) return a < b end); show(list(s))
s = {}; table.sort(s); show(list(s))
s = {1}; table.sort(s); show(list(s))
local big = {}
for i = 1, 500 do big[i] = (i * 7919) % 1009 end
table.sort(big)
local ok = true for i = 2, #big do if big[i - 1] > big[i] then ok = false end end
show('sorted 500', ok)
local recs = {}
for i = 1, 50 do recs[i] = {k = (i * 37) % 11, i = i} end
table.sort(recs, function(a, b) if a.k ~= b.k then return a.k < b.k end return a.i < b.i end)
local o = {} for i = 1, 10 do o[i] = recs[i].k .. ':' .. recs[i].i end show(table.concat(o, ' '))
show(pcall(table.sort, {1, 'x'}))
local cmp = 0
table.sort({2, 1}, function(a, b) cmp = cmp + 1; return a < b end)
show('comparisons for two', cmp)
local mt = {__lt = function(a, b) return a.v < b.v end}
local objs = {}
for i, v in ipairs({4, 2, 3, 1}) do objs[i] = setmetatable({v = v}, mt) end
table.sort(objs)
o = {} for i = 1, 4 do o[i] = objs[i].v end show(table.concat(o))
