-- string and number coercion corners
print("0x10" + 0, " 10 " + 0, "1e2" * 1, "-0x10" + 0, ".5" + 0, "5." + 0)
print(pcall(function() return "0x" + 0 end))
print(pcall(function() return "1e" + 0 end))
print(pcall(function() return "10 x" + 0 end))
print(pcall(function() return "" + 0 end))
print("10" == 10, "abc" < "abd", 10 .. "" == "10")
print(tonumber("0x1F"), tonumber("  -7  "), tonumber("1.5e+3"), tonumber("inf") ~= nil)
print(2^31, 2^31 + 0.5, -2^31, 1e15, 1e16, 123e-20)
print(100000000000000, 99999999999999, 0.1 + 0.2, 1 / 7, 1e-300 * 1e-300)
local t = {}
t["1"] = "s" t[1] = "n"
print(t["1"], t[1])
print(#"\0\1\2", "a\0b" == "a\0b")
for _, v in ipairs({"12", "0x0A", "1e1", " 3 "}) do io = v + 1 print(io) end
