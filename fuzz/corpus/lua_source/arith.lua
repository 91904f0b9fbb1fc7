-- arithmetic, coercion and number formatting
print(1 + 2, 7 - 10, 3 * 4, 7 / 2, 7 % 3, 2 ^ 10)
print(-7 % 3, 7 % -3, 5.5 % 2, -5.5 % 2, 5 % 0 ~= 5 % 0)
print(1 / 0, -1 / 0, 0 / 0 ~= 0 / 0, -(0))
print(0.1, 100, 1e14, 1e15, 0.0001, 0.00001, 1.5e-7, 2 ^ 63, 1e308, 123456789012345)
print(1 / 3, 2 / 3, 10 / 3, 3.14159265358979, -2.5e-10, 12345.678)
print("10" + 1, " 0x1A " + 0, "3" * "4", "2" ^ "3", 10 .. 20, "0x10" * 1)
print(tonumber("  12  "), tonumber("1e2"), tonumber("abc"), tonumber("0x"), tonumber(""))
print(-"2", - -3, 2 ^ 0.5, 2 ^ -1, (-8) ^ (1 / 3) ~= (-8) ^ (1 / 3))
local a, b = 17, 5
print(a + b, a - b, a * b, a / b, a % b, a ^ 2, -a)
local s = 0
for i = 1, 100 do s = s + i * i end
print(s, s / 7)
print(1e100, 2 ^ 53, 2 ^ 53 + 1, 9007199254740993, -0.0 == 0.0)
print(8 % 3.5, -8 % 3.5, 2 ^ 0.5 * 2 ^ 0.5 == 2, 255 / 256)
print(pcall(function() return 1 + {} end))
print(pcall(function() local t = {} return t + 1 end))
print(pcall(function() return "abc" + 1 end))
print(pcall(function() local x = "x" return -x end))
print(pcall(function() return nil .. "a" end))
