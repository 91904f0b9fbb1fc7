-- io and os conformance on temporary files (run with TZ=UTC).
local function show(...)
  local t = {}
  for i = 1, select('#', ...) do
    local v = select(i, ...)
    if type(v) == 'userdata' then v = io.type(v) end
    t[#t + 1] = tostring(v)
  end
  print(table.concat(t, ' | '))
end
local name = os.tmpname()
local f = assert(io.open(name, 'w'))
show(io.type(f), f:write('line1\n', 42, ' ', 1/3, '\n', '\n', 'x\0y\n', 'last'))
show(f:close(), io.type(f), tostring(f), io.type(42), io.type(nil))
f = io.open(name)
show(f:read('*l'))
show(f:read('*n', '*l'))
show(f:read('*l'), f:read('*l'))
show(f:read('*line'), f:read('*l'), f:read('*l'))
show(f:seek('set'), f:read(3), f:read(0), f:seek('cur'), f:seek('end'), f:read(1), f:read(0), f:read('*a'), f:read('*a'))
show(f:seek('set', 2), f:read(4), f:seek('cur', -1), f:read(2))
f:close()
local lines = {}
for l in io.lines(name) do lines[#lines + 1] = '[' .. l .. ']' end
show(table.concat(lines))
f = io.open(name)
local n = 0 for l in f:lines() do n = n + 1 end show(n, io.type(f))
f:close()
show(pcall(f.read, f))
show(pcall(f.close, f))
f = io.open(name, 'a+'); f:write('\nappended'); f:seek('set'); show(f:read('*a'):sub(-8)); f:close()
f = io.open(name, 'r'); show(f:setvbuf('full', 1024), f:setvbuf('no'), f:flush()); f:close()
show(io.write('io.write ', 1, ' ', 2.5, '\n') ~= nil)
io.output():write('')
local t = io.tmpfile(); t:write('tmp data'); t:seek('set'); show(t:read('*a')); t:close()
show(os.remove(name))
show(os.remove(name) == nil)
local n2 = os.tmpname()
local n3 = n2 .. '.renamed'
show(os.rename(n2, n3), os.remove(n3))
show(os.date('!%Y-%m-%d %H:%M:%S', 0), os.date('!%H', 3600 * 5), os.date('!%j %a %b', 86400 * 40))
local d = os.date('!*t', 1000000000)
show(d.year, d.month, d.day, d.hour, d.min, d.sec, d.wday, d.yday, d.isdst)
show(os.date('!', 0), os.date('', 0), os.date('!*t ', 0) ~= nil)
show(os.time({year = 2000, month = 1, day = 1, hour = 0}), os.time({year = 2001, month = 13, day = 1}))
show(os.time({year = 1970, month = 1, day = 2, hour = 0, min = 0, sec = 0}))
show(pcall(os.time, {year = 2000, month = 1}))
show(os.difftime(10, 5), type(os.time()), type(os.clock()), os.getenv('QUELVARA_SURELY_UNSET_VARIABLE'))
show(os.setlocale('C'), os.setlocale(nil, 'numeric'))
