-- load with a reader function: how many times the reader is called for sources cut into pieces of each size.
local function count(src, step)
  local i, n = 1, 0
  local f, e = load(function()
    n = n + 1
    local s = string.sub(src, i, i + step - 1)
    i = i + step
    return s
  end)
  return n, f ~= nil
end

local sources = {
  "*a = 123", "return 1", "x = 1", "return 'abc'", "-- c\nreturn [[x]]", "return 1.5e3",
  "local a = {1, 2}", "x = = 1 ", "return a..b", "return ...", "return 0x10", "return 1 -- c",
  "return \"a\\\nb\"", "--[==[ long\ncomment ]==] return 2", "return [=[\nx]=]", "x = 1\r\ny = 2\n\r",
  "return a ~= b", "return a <= b and c >= d", "return '\\65\\066'", "return {a = 1; [2] = 3}",
  "return 'unfinished", "x = [==[ unfinished", "return 1 ~ 2", "",
}
for _, src in ipairs(sources) do
  local line = {}
  for _, step in ipairs({1, 2, 3, 5, 100}) do
    local n, ok = count(src, step)
    line[#line + 1] = n .. (ok and "" or "!")
  end
  print(string.format("%q", src), table.concat(line, " "))
end

-- The reader of calls.lua: one byte per call and a collection at each.
local x = "-- a comment\0\0\0\n  x = 10 + \n23; \
     local a = function () x = 'hi' end; \
     return '\0'"
local i = 0
local function read1(s)
  return function()
    collectgarbage()
    i = i + 1
    return string.sub(s, i, i)
  end
end
local a = assert(load(read1(x), "modname"))
print(a() == "\0", _G.x, i)
i = 0
print(load(read1("*a = 123")), i)

-- Precompiled chunks: the loader asks for the bytes it needs.
local dumped = string.dump(loadstring("x = 1; return x"))
for _, step in ipairs({1, 7, 1000}) do
  local n, ok = count(dumped, step)
  print("dumped", step, ok)
end
print(count("return 1", 0))
