-- T.testC, case by case: each program runs with its further arguments and
-- its results (or its error) are compared as text. Returns "ok" or the
-- list of differences.

local function show(v)
  local t = type(v)
  if t == "table" or t == "function" or t == "userdata" or t == "thread" then return t end
  if t == "string" then return "'" .. v .. "'" end
  return tostring(v)
end

local function outcome(ok, ...)
  local parts = {}
  for i = 1, select('#', ...) do parts[i] = show((select(i, ...))) end
  local text = table.concat(parts, "|")
  if not ok then return "error: " .. (type((...)) == "string" and (...) or show((...))) end
  return text
end

local function run(program, args)
  args = args or {}
  return outcome(pcall(T.testC, program, unpack(args, 1, args.n or #args)))
end

local seven = function() return 7 end
local failing_table = {}
local raising = function() error(failing_table) end
local only_one = { "x" }
local mt_hit = setmetatable({}, { __index = function(_, k) return "got " .. k end,
                                  __newindex = function(t, k, v) rawset(t, k, v .. "!") end })
local eq_a = setmetatable({}, { __eq = function() return true end })
local eq_b = setmetatable({}, getmetatable(eq_a))
local lt_t = setmetatable({}, { __lt = function() return true end })
local lt_u = setmetatable({}, getmetatable(lt_t))
local tmp = os.tmpname()
do local f = io.open(tmp, "w") f:write("#!skip me\nreturn 40 + 2\n") f:close() end
local bad = os.tmpname()
do local f = io.open(bad, "w") f:write("return )") f:close() end

local cases = {
  -- Words and delimiters.
  { "", nil, "" },
  { " ,; ", nil, "" },
  { "pushnum 1,pushnum 2;return 2", nil, "1|2" },
  { "\tpushnum\n3\r\nreturn 1", nil, "3" },
  { "pushvalue 1 return 1", nil, "'pushvalue 1 return 1'" },
  { "PushNum 1", nil, "error: unknown testC instruction: PushNum" },
  { "newtable", nil, "error: unknown testC instruction: newtable" },
  { "pushstring return 1", nil, "error: unknown testC instruction: 1" },
  { "pushstring", nil, "" },
  { "pushstring pushstring return 1", nil, "'pushstring'" },
  { "pushstring a;b return 2", nil, "error: unknown testC instruction: b" },
  -- Number operands.
  { "pushnum 3.5 return 1", nil, "0" },
  { "pushnum -12 pushnum +4 pushnum 0x10 pushnum 12a pushnum + pushnum - return 6", nil, "-12|4|0|0|0|0" },
  { "pushnum 2147483647 pushnum -2147483648 pushnum 2147483648 return 3", nil, "2147483647|-2147483648|0" },
  { "pushnum 7 pushnum . return 1", nil, "7" },
  { "pushstring 5 pushnum . return 1", nil, "0" },
  { "pushnum", nil, "" },
  { "pushnum return 1", nil, "error: unknown testC instruction: 1" },
  { "pushnum 5 pushbool 0 pushbool -3 pushnil return 4", nil, "5|false|true|nil" },
  -- Stack shape.
  { "gettop return 1", nil, "1" },
  { "gettop return 1", { 1, 2, n = 2 }, "3" },
  { "pushnum 1 pushnum 2 settop -1 gettop return 1", nil, "2" },
  { "settop 3 gettop isnil 3 return 2", nil, "3|1" },
  { "settop -5 gettop return 1", nil, "0" },
  { "pop 100 gettop return 1", nil, "0" },
  { "pushnum 1 pushnum 2 pushnum 3 pop 2 return 1", nil, "1" },
  { "pushnum 1 pushnum 2 pushnum 3 remove -3 return 2", nil, "2|3" },
  { "pushnum 1 pushnum 2 pushnum 3 insert 2 return 3", nil, "3|1|2" },
  { "pushnum 1 remove G remove 0 insert 9 return 1", nil, "1" },
  { "pushnum 1 pushnum 2 return -1", nil, "'pushnum 1 pushnum 2 return -1'|1|2" },
  { "pushnum 1 pushnum 2 return 9", nil, "'pushnum 1 pushnum 2 return 9'|1|2" },
  { "pushnum 1 return 0", nil, "" },
  { "pushnum 1 pushnum 2 pushnum 9 replace 2 return -1", nil, "'pushnum 1 pushnum 2 pushnum 9 replace 2 return -1'|9|2" },
  { "pushnum 1 pushnum 2 replace -1 gettop return 2", nil, "1|2" },
  { "pushnum 4 replace 5 gettop return 1", nil, "1" },
  { "pushnum 4 replace 5 settop 5 pushvalue 5 return 1", nil, "nil" },
  { "pushnum 4 replace 0 gettop return 1", nil, "1" },
  -- Special indices.
  { "isnull 9 isnull G isnil G return 3", nil, "1|0|0" },
  { "isnull 0 isnull -100000 isnull 1 isnil 9 isnil U1 return 5", nil, "1|1|0|0|1" },
  { "pushvalue G pushstring print gettable -2 isfunction -1 return 1", nil, "1" },
  { "pushvalue R istable -1 remove -2 pushvalue E istable -1 remove -2 return 2", nil, "1|1" },
  { "pushvalue E equal -1 G return 1", nil, "true" },
  { "pushvalue g pushvalue G1 pushvalue U pushvalue U-1 pushvalue U1x pushvalue Rx return 6", nil, "nil|nil|nil|nil|nil|nil" },
  { "pushvalue U1 pushupvalueindex 0 pushupvalueindex 2 return 3", nil, "nil|nil|nil" },
  { "pushvalue U0 equal -1 G return 1", nil, "true" },
  { "pushvalue U+0 istable -1 return 1", nil, "1" },
  -- Queries.
  { "type 0 return 1", nil, "'nil'" },
  { "type 5 return 1", nil, "'no value'" },
  { "type 1 return 1", nil, "'string'" },
  { "type -100000 type 2 type 3 type 4 return 4", { {}, print, true, n = 3 }, "'nil'|'table'|'function'|'boolean'" },
  { "isnumber 2 isnumber 3 isnumber 4 isnumber 5 return 4", { 1, "12", "x", {}, n = 4 }, "1|1|0|0" },
  { "isstring 2 isstring 3 isstring 4 return 3", { 1, "a", true, n = 3 }, "1|1|0" },
  { "istable 2 isfunction 3 iscfunction 3 iscfunction 4 return 4", { {}, print, seven, n = 3 }, "1|1|1|0" },
  { "isuserdata 2 isudataval 2 isuserdata 3 return 3", { T.newuserdata(1), 5, n = 2 }, "1|0|0" },
  { "tobool 2 tobool 3 tobool 4 tobool 9 return 4", { false, 0, nil, n = 3 }, "0|1|0|0" },
  { "pushnil equal 2 9 return 1", nil, "false" },
  { "pushnum 1 pushnum 1 equal -1 -2 equal 1 G equal G G return 3", nil, "true|false|true" },
  { "equal 2 3 return 1", { eq_a, eq_b, n = 2 }, "true" },
  { "pushnil lessthan 2 9", nil, "error: attempt to compare two nil values" },
  { "lessthan 2 3 lessthan 3 2 return 2", { 1, 2, n = 2 }, "true|false" },
  { "lessthan 2 3 return 1", { "a", "b", n = 2 }, "true" },
  { "lessthan 2 3 return 1", { 1, "b", n = 2 }, "error: attempt to compare number with string" },
  { "lessthan 2 3 return 1", { lt_t, lt_u, n = 2 }, "true" },
  -- Conversions.
  { "tostring 2 return 1", { true }, "'true'" },
  { "tostring 2 return 1", { {} }, "nil" },
  { "tostring 2 tostring 3 return 2", { 0.1, "s", n = 2 }, "'0.1'|'s'" },
  { "objsize 2 return 1", { 12.5 }, "4" },
  { "objsize 2 objsize 3 objsize 4 objsize 5 return 4", { "abc", { 1, 2, 3 }, T.newuserdata(6), true, n = 4 }, "3|3|6|0" },
  { "isnumber 2 tonumber 2 return 2", { " 0x10 " }, "0|0" },
  { "isnumber 2 tonumber 2 return 2", { " 1e2 " }, "1|100" },
  { "isnumber 2 tonumber 2 return 2", { "\194\160-2.5\226\128\131" }, "1|-2.5" },
  { "isnumber 2 tonumber 2 isnumber 3 tonumber 3 return 4", { "INF", "-Infinity", n = 2 }, "1|inf|1|-inf" },
  { "isnumber 2 isnumber 3 isnumber 4 isnumber 5 isnumber 6 return 5", { ".5", "5.", ".", "1e", "1 2", n = 5 }, "1|1|0|0|0" },
  -- Tables and metatables.
  { "pushvalue 2 pushnil next return 3", { only_one }, "table|1|'x'" },
  { "pushvalue 2 pushnum 1 next return 2", { only_one }, "table|nil" },
  { "pushnum 1 next", nil, "error: table expected for next" },
  { "pushvalue 2 pushnum 5 next", { only_one }, "error: invalid key to 'next'" },
  { "pushstring k gettable 2 return 1", { mt_hit }, "'got k'" },
  { "pushstring k pushstring v settable 2 pushstring k gettable 2 return 1", { mt_hit }, "'v!'" },
  { "pushstring x pushnum 1 settable G pushstring x gettable G return 1", nil, "1" },
  { "pushnum 1 gettable 2 return 1", { 5 }, "nil" },
  { "pushnum 1 pushnum 2 settable 2", { 5 }, "error: attempt to index a number value" },
  { "getn 2 getn 3 return 2", { { 1, 2 }, "abc", n = 2 }, "2|0" },
  { "getmetatable 2 getmetatable 3 getmetatable 4 return 3", { mt_hit, {}, "s", n = 3 }, "table|nil|nil" },
  { "newuserdata 0 pushvalue 2 setmetatable -2 getmetatable -1 equal -1 2 return 1", { {} }, "true" },
  { "pushvalue 2 pushnil setmetatable -2 getmetatable -1 return 1", { setmetatable({}, {}) }, "nil" },
  { "pushnum 1 pushstring a pushnum 2 concat 3 return 1", nil, "'1a2'" },
  { "concat 0 return 1", nil, "''" },
  { "pushnum 1 pushvalue 2 concat 2", { {} }, "error: attempt to concatenate a table value" },
  { "concat 5", nil, "error: testC: 'concat' reaches below the frame" },
  -- Calls.
  { "pushvalue G pushstring type gettable -2 pushnum 1 call 1 1 return 1", nil, "'number'" },
  { "pushnil call 0 1 type -1 return 1", nil, "'string'" },
  { "pushnil call 0 1 return 1", nil, "'attempt to call a nil value'" },
  { "pushnil pcall 0 1 gettop return 1", nil, "2" },
  { "pushvalue 2 pcall 0 1 return 2", { seven }, "7|0" },
  { "pushvalue 2 call 0 -1 gettop return 1", { seven }, "3" },
  { "pushvalue 2 call 0 3 return 3", { seven }, "7|nil|nil" },
  { "pushnil rawcall 0 0", nil, "error: attempt to call a nil value" },
  { "pushvalue 2 call 0 1 return 1", { raising }, "table" },
  { "pushvalue 2 rawcall 0 0", { raising }, "error: table" },
  { "call 5 0", nil, "error: testC: 'call' reaches below the frame" },
  { "pushnil call 0 -2", nil, "error: testC: 'call' with an invalid result count" },
  -- Loading.
  { "loadstring 5 return 1", nil, "'no string to load'" },
  { "loadfile 5 return 1", nil, "'cannot read file'" },
  { "loadstring 2 call 0 1 return 1", { "return 1+1" }, "2" },
  { "loadstring -1 call 0 1 return 1", { "return 'last'" }, "'last'" },
  { "loadstring 2 return 1", { "return +" }, "'return +:1: unexpected symbol near '+''" },
  { "loadstring 2 return 1", { 5 }, "error: string expected" },
  { "loadstring 2 call 0 1 return 1", { string.dump(function() return "dumped" end) }, "'dumped'" },
  { "loadfile 2 call 0 1 return 1", { tmp }, "42" },
  { "loadfile 2 return 1", { bad }, "'" .. bad .. ":1: unexpected symbol near ')''" },
  { "loadfile 2 return 1", { "/no/such/file" }, "'cannot open /no/such/file: No such file or directory (os error 2)'" },
  -- Functions and userdata.
  { "pushnum 1 pushnum 2 pushcclosure 2 pushvalue 2 call 1 2 return 2", { "pushvalue U1 pushvalue U2 return 2" }, "1|2" },
  { "pushnum 1 pushcclosure 1 pushvalue 2 call 1 3 return 3",
    { "pushnum 5 replace U1 pushvalue U1 pushupvalueindex 1 pushvalue U2 return 3" }, "5|5|nil" },
  { "pushcclosure 0 iscfunction -1 return 1", nil, "1" },
  { "pushcclosure 9", nil, "error: testC: 'pushcclosure' reaches below the frame" },
  { "pushvalue 2 tocfunction -1 return 1", { print }, "function" },
  { "pushvalue 2 tocfunction -1 return 1", { seven }, "nil" },
  { "pushvalue 2 tocfunction -1 pushstring ab pushnum 2 call 2 1 return 1", { string.rep }, "'abab'" },
  { "newuserdata 4 objsize -1 return 1", nil, "4" },
  { "newuserdata -3 objsize -1 isuserdata -2 return 2", nil, "0|1" },
}

local failures = {}
for i, c in ipairs(cases) do
  local got = run(c[1], c[2])
  if got ~= c[3] then failures[#failures + 1] = i .. ": " .. c[1] .. "\n  want " .. c[3] .. "\n  got  " .. got end
end

-- Cases that are not one program and its results.
local function check(name, got, want)
  if got ~= want then failures[#failures + 1] = name .. ": want " .. tostring(want) .. ", got " .. tostring(got) end
end
check("no program", outcome(pcall(T.testC)), "error: testC: missing program string")
check("number program", outcome(pcall(T.testC, 5)), "error: string expected")
check("remote without program", outcome(pcall(T.testC, T.newuserdata(0))), "error: testC: missing program string for remote state")
check("not a remote state", outcome(pcall(T.testC, T.newuserdata(0), "return 0")), "error: testC: invalid remote state")
local r = T.newstate()
check("remote results stay", outcome(pcall(T.testC, r, "pushnum 1 return 1")), "")
-- What stays on a remote stack shows through an error raised there.
T.loadlib(r)
T.doremote(r, "baselibopen()")
local show_top = "gettop pushvalue G pushstring error gettable -2 insert -3 pop 1 rawcall 1 0"
check("remote stack", outcome(pcall(T.testC, r, show_top)), "error: 1")
check("remote emptied", outcome(pcall(T.testC, r, "pushnum 1")), "")
check("remote after empty", outcome(pcall(T.testC, r, show_top)), "error: 0")
check("remote error", outcome(pcall(T.testC, r, "pushnil rawcall 0 0")), "error: attempt to call a nil value")
check("remote after error", outcome(pcall(T.testC, r, "pushnil pcall 0 0 type -1 return 1")), "")
T.closestate(r)
check("closed remote", outcome(pcall(T.testC, r, "return 0")), "error: testC: invalid remote state")
-- The caller's position goes in front of errors raised for a Lua caller.
check("position", string.match(select(2, pcall(function() T.testC("bogus") end)), ":%d+: (.*)"), "unknown testC instruction: bogus")
-- "G" replaced changes the globals of the running state.
local g = setmetatable({}, { __index = _G })
T.testC("pushvalue 2 replace G", g)
check("replace G", rawget(g, "x_after"), nil)
T.testC("pushstring x_after pushnum 3 settable G")
T.testC("pushvalue 2 replace G", _G)
check("globals restored", rawget(g, "x_after"), 3)
-- A closure's environment and "E".
local env = {}
local f = T.testC("pushcclosure 0 return 1")
T.testC("pushvalue 2 pushvalue 3 call 1 0", f, "pushvalue 2 replace E")
check("closure env", T.testC("pushvalue 2 pushvalue 3 call 1 1 return 1", f, "pushvalue E return 1"), _G)
check("error position through call", T.testC("pushvalue 2 pushstring oops call 1 1 return 1", f), "unknown testC instruction: oops")
os.remove(tmp)
os.remove(bad)

if #failures == 0 then return "ok" end
return table.concat(failures, "\n")
