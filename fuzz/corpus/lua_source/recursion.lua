-- recursion and a mix of everything
local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
print(fib(20))
local function ack(m, n)
  if m == 0 then return n + 1 end
  if n == 0 then return ack(m - 1, 1) end
  return ack(m - 1, ack(m, n - 1))
end
print(ack(2, 3))
local memo = {}
local function mfib(n)
  if n < 2 then return n end
  local c = memo[n]
  if c then return c end
  local v = mfib(n - 1) + mfib(n - 2)
  memo[n] = v
  return v
end
print(mfib(80))
local function hanoi(n, a, b, c, moves)
  if n == 0 then return moves end
  moves = hanoi(n - 1, a, c, b, moves)
  moves = moves + 1
  return hanoi(n - 1, c, b, a, moves)
end
print(hanoi(10, 1, 2, 3, 0))
local function qsort(t, lo, hi)
  if lo < hi then
    local p, i = t[hi], lo - 1
    for j = lo, hi - 1 do
      if t[j] <= p then i = i + 1 t[i], t[j] = t[j], t[i] end
    end
    t[i + 1], t[hi] = t[hi], t[i + 1]
    qsort(t, lo, i)
    qsort(t, i + 2, hi)
  end
end
local data, seed = {}, 42
for i = 1, 200 do seed = (seed * 1103515245 + 12345) % 2147483648 data[i] = seed % 1000 end
qsort(data, 1, #data)
print(data[1], data[50], data[100], data[200])
local garbage = 0
for i = 1, 3000 do
  local t = {i, {i}, "s" .. i}
  garbage = garbage + #t[3]
end
print(garbage)
