-- Math library conformance (the generator of math.random is this engine's own and is tested apart).
local function show(...)
  local t = {}
  for i = 1, select('#', ...) do t[#t + 1] = tostring((select(i, ...))) end
  print(table.concat(t, ' | '))
end
show(math.abs(-3), math.abs(3.5), math.abs(-2.5), math.ceil(1.2), math.ceil(-1.2), math.floor(1.8), math.floor(-1.2), math.floor('2.5'))
show(math.sqrt(2), math.sqrt(16), math.exp(1), math.log(10), math.log10(1000), math.log(0), math.pow(2, 10), math.pow(2, 0.5))
show(math.sin(1), math.cos(1), math.tan(1), math.asin(0.5), math.acos(0.5), math.atan(1), math.atan2(1, 2), math.atan2(-1, -1))
show(math.sinh(1), math.cosh(1), math.tanh(1), math.sin(0.25), math.cos(0), math.sin(math.pi / 6))
show(math.deg(math.pi), math.rad(180) == math.pi, math.deg(1), math.rad(1))
show(math.fmod(7, 3), math.fmod(-7, 3), math.fmod(7, -3), math.mod(7.5, 2), math.fmod(1, 0) ~= math.fmod(1, 0))
show(math.frexp(0), math.frexp(8), math.frexp(-3), math.frexp(1), math.frexp(0.1))
show(math.ldexp(1, 1024), math.ldexp(1, -1074), math.ldexp(1, -1075), math.ldexp(3, 4), math.ldexp(0.5, 1))
show(math.modf(5), math.modf(-0.5), math.modf(3.75), math.modf(-3.75))
show(math.max(1, 3, 2), math.min(4, 2, 8), math.max(-1), math.min(1, 1.5), math.max(1, 0/0))
show(math.pi, math.huge, -math.huge, math.huge > 1e308)
show(pcall(math.floor, {}))
show(pcall(math.max))
math.randomseed(42)
local r = math.random()
show(r >= 0 and r < 1)
for i = 1, 100 do local x = math.random(3, 5) if x < 3 or x > 5 or x ~= math.floor(x) then show('bad', x) end end
show(pcall(math.random, 0))
show(pcall(math.random, 3, 2))
