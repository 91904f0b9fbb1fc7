-- tail calls
local function loop(n, acc)
  if n == 0 then return acc end
  return loop(n - 1, acc + 1)
end
print(loop(100000, 0))
local function even(n) if n == 0 then return true end return odd(n - 1) end
function odd(n) if n == 0 then return false end return even(n - 1) end
print(pcall(even, 1000))
local even2, odd2
function even2(n) if n == 0 then return true end return odd2(n - 1) end
function odd2(n) if n == 0 then return false end return even2(n - 1) end
print(even2(50001), odd2(50001))
local function multi(n) if n == 0 then return 1, 2, 3 end return multi(n - 1) end
print(multi(1000))
local obj = {n = 0}
function obj:step(k) if k == 0 then return self.n end self.n = self.n + k return self:step(k - 1) end
print(obj:step(100))
local function host_tail(...) return select('#', ...) end
local function calls_host(...) return host_tail(...) end
print(calls_host(1, 2, 3))
