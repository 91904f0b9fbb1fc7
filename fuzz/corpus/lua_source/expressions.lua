-- logical operators, booleans as values, nil assignment, scoping and upvalues through levels
local a, b, c = 1, nil, false
print(a and b, a or b, b or c, c or "d", b and 1, nil and nil, false or nil)
print(not a, not b, not not c, a == 1 and "one" or "other", b == nil)
local x = 5
local r1 = x > 3 and x < 10
local r2 = x >= 5, x <= 4
print(r1, r2, x ~= 5, 1 == 1.0, "1" == 1, {} == {})
local p, q, s, t = 1
print(p, q, s, t)
local u1, u2 = (function() return 1, 2, 3 end)()
print(u1, u2)
local function lvl1()
  local v = 10
  return function()
    local w = 20
    return function()
      v = v + 1
      return v + w
    end
  end
end
local f = lvl1()()
print(f(), f())
local out = {}
local i = 1
while i <= 5 do
  local captured = i * i
  out[i] = function() return captured end
  if i == 4 then break end
  i = i + 1
end
print(#out, out[1](), out[4]())
do
  local k = 0
  repeat
    local inner = k
    out[#out + 1] = function() return inner end
    k = k + 1
  until inner >= 2
end
print(#out, out[5](), out[7]())
local n = 0
for j = 1, 10 do
  if j % 2 == 0 then n = n + j elseif j % 3 == 0 then n = n - j else n = n + 100 end
end
print(n)
local len1, len2 = #"", #{n = 1}
print(len1, len2, #{1, 2, 3, nil}, -(-3), - -"4")
local big = 2 ^ 31 * 4
print(big, big % 7, big / 3)
local cond = nil
local val = cond and cond.field or "default"
print(val)
local t2 = {a = {b = {c = "deep"}}}
print(t2.a.b.c, t2["a"]["b"].c, (t2.a).b["c"])
