#!/usr/bin/python3
"""Writes one Lua 5.1 program for a seed, for the differential check of the
brine driver against lua5.1 (tools/lua_diff/lua_diff.py).

  lua_gen.py SEED [--stopped]

The same seed always gives the same program, on any machine and any Python
3 (the generator draws from its own SplitMix64 stream, not from the random
module). A program is a prelude of helpers and a run of sections, each in a
block of its own: tables of string, number and boolean keys grown past
rehashes and shrunk again, constructors, metatables with __index and
__newindex, closures and upvalues, coroutines, string building and calls of
the collector, with garbage made between the steps so that the collector
works while the tables change. Everything a program prints depends only on
Lua's semantics: table contents are printed as counts and digests of their
sorted entries, never in the order of pairs, and nothing prints an address
or a memory figure. --stopped stops the collector first (a run that shows
whether a difference is the collector's).
"""

import sys

MASK = (1 << 64) - 1


class Rng:
    """SplitMix64: small, fast and the same everywhere."""

    def __init__(self, seed):
        self.state = seed & MASK

    def next(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & MASK
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
        return z ^ (z >> 31)

    def below(self, n):
        return self.next() % n

    def between(self, lo, hi):
        return lo + self.below(hi - lo + 1)

    def pick(self, items):
        return items[self.below(len(items))]

    def chance(self, percent):
        return self.below(100) < percent


# The helpers every program shares. `digest` is the count of a table's
# entries and a hash of their sorted texts, so that two runtimes agree
# whatever order their tables keep; references print as their type only.
PRELUDE = r"""
local floor = math.floor
local function hash(acc, s)
  s = tostring(s)
  for i = 1, #s do acc = (acc * 31 + string.byte(s, i)) % 4294967296 end
  return acc
end
local function show(v)
  local t = type(v)
  if t == "table" or t == "function" or t == "thread" or t == "userdata" then return t end
  return t .. ":" .. tostring(v)
end
local function digest(t)
  local lines = {}
  for k, v in pairs(t) do lines[#lines + 1] = show(k) .. "=" .. show(v) end
  table.sort(lines)
  local acc = 0
  for i = 1, #lines do acc = hash(acc, lines[i]) end
  return #lines, acc
end
local keep = {}
local function churn(n, tag)
  local junk = {}
  for i = 1, n do junk[i] = { tag, i, tag .. i } end
  keep[#keep % 8 + 1] = junk[n]
  return #junk
end
"""


def lua_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def table_size(rng):
    """Sizes around the hash part's rehash points and well past them."""
    return rng.pick([521, 1000, 5000, rng.between(1, 64), rng.between(500, 1100), rng.between(100, 6000)])


class Program:
    def __init__(self, seed, stopped):
        self.rng = Rng(seed)
        self.lines = []
        self.label = 0
        self.stopped = stopped

    def emit(self, text):
        self.lines.append(text)

    def tag(self, name):
        self.label += 1
        return "%s%d" % (name, self.label)

    def gc_call(self):
        """A call of the collector whose result does not depend on its pace."""
        rng = self.rng
        if self.stopped:
            return ""
        return rng.pick([
            'collectgarbage("collect")',
            'collectgarbage("step", %d)' % rng.between(0, 64),
            'collectgarbage("step")',
            'assert(type(collectgarbage("count")) == "number")',
            'churn(%d, "g")' % rng.between(10, 400),
        ])

    # -- sections -----------------------------------------------------

    def string_keys(self):
        rng = self.rng
        label = self.tag("skeys")
        n = table_size(rng)
        prefix = rng.pick(["key", "k", "name_", "x", "a long prefix for keys "])
        step = rng.between(2, 7)
        churn_every = rng.pick([0, 7, 50, 333])
        self.emit("do")
        self.emit("  local t, n, p = {}, %d, %s" % (n, lua_string(prefix)))
        self.emit("  for i = 1, n do")
        self.emit("    t[p .. i] = i")
        if churn_every:
            self.emit('    if i %% %d == 0 then churn(3, "s") end' % churn_every)
        self.emit("  end")
        self.emit("  local bad = 0")
        self.emit("  for i = 1, n do if t[p .. i] ~= i then bad = bad + 1 end end")
        self.emit('  print("%s", n, bad)' % label)
        self.emit("  " + self.gc_call())
        self.emit("  for i = 1, n, %d do t[p .. i] = nil end" % step)
        self.emit("  local present, wrong = 0, 0")
        self.emit("  for i = 1, n do")
        self.emit("    local v = t[p .. i]")
        self.emit("    if (i - 1) %% %d == 0 then if v ~= nil then wrong = wrong + 1 end" % step)
        self.emit("    elseif v == i then present = present + 1 else wrong = wrong + 1 end")
        self.emit("  end")
        self.emit('  print("%s removed", present, wrong)' % label)
        self.emit("  for i = 1, n, %d do t[p .. i] = (i %% 3 == 0) or tostring(-i) end" % step)
        if rng.chance(50):
            more = rng.between(100, 3000)
            self.emit("  for i = n + 1, n + %d do t[p .. i] = i * 2 end" % more)
        self.emit("  " + self.gc_call())
        self.emit('  print("%s digest", digest(t))' % label)
        self.emit("end")

    def number_keys(self):
        rng = self.rng
        label = self.tag("nkeys")
        n = table_size(rng)
        scale = rng.pick(["i", "-i", "i * 2", "i + 0.5", "i * 1024", "2 ^ (i % 60)", "i % 97 - 40"])
        self.emit("do")
        self.emit("  local t, n = {}, %d" % n)
        self.emit("  for i = 1, n do t[%s] = i end" % scale)
        self.emit("  t[true], t[false] = %s, %s" % (rng.pick(['"yes"', "1", "false"]), rng.pick(['"no"', "0", "true"])))
        self.emit("  local sum = 0")
        self.emit("  for i = 1, n do sum = sum + (t[%s] or 0) end" % scale)
        self.emit('  print("%s", n, sum, show(t[true]), show(t[false]))' % label)
        self.emit('  print("%s digest", digest(t))' % label)
        # Removal while walking the table is allowed for present keys.
        cut = rng.between(2, 5)
        self.emit("  for k, v in pairs(t) do")
        self.emit("    if type(v) == \"number\" and v %% %d == 0 then t[k] = nil end" % cut)
        self.emit("  end")
        self.emit("  t[false] = nil")
        self.emit("  " + self.gc_call())
        self.emit('  print("%s cut", digest(t))' % label)
        self.emit("  for i = 1, n, %d do t[%s] = -i end" % (cut, scale))
        self.emit('  print("%s again", digest(t))' % label)
        self.emit("end")

    def array_part(self):
        rng = self.rng
        label = self.tag("array")
        n = table_size(rng)
        self.emit("do")
        self.emit("  local t = {}")
        self.emit("  for i = 1, %d do t[#t + 1] = i * 3 end" % n)
        self.emit("  local s = 0")
        self.emit("  for i, v in ipairs(t) do s = s + v end")
        self.emit('  print("%s", #t, s)' % label)
        pops = rng.between(0, n)
        self.emit("  for i = 1, %d do table.remove(t) end" % pops)
        self.emit("  table.insert(t, 1, \"first\")")
        self.emit("  table.insert(t, \"last\")")
        self.emit('  print("%s shrunk", #t, t[1], t[#t], digest(t))' % label)
        self.emit("  " + self.gc_call())
        self.emit("  table.sort(t, function(a, b) return tostring(a) < tostring(b) end)")
        self.emit('  print("%s sorted", #t, show(t[1]), show(t[#t]))' % label)
        self.emit("end")

    def constructors(self):
        rng = self.rng
        label = self.tag("ctor")
        count = rng.between(1, 6)
        self.emit("do")
        self.emit("  local function three(x) return x, x .. \"b\", x .. \"c\" end")
        self.emit("  local function gather(...) return { ... }, select(\"#\", ...) end")
        self.emit("  local made = {}")
        for i in range(count):
            fields = []
            for j in range(rng.between(0, 12)):
                kind = rng.below(5)
                if kind == 0:
                    fields.append(str(rng.between(-5, 100)))
                elif kind == 1:
                    fields.append("f%d = %d" % (rng.below(20), rng.below(1000)))
                elif kind == 2:
                    fields.append('["s" .. %d] = "v%d"' % (rng.below(30), j))
                elif kind == 3:
                    fields.append("[%s] = %s" % (rng.pick(["true", "false", "1.5", "-3", "2^40"]), rng.pick(['"b"', "7", "{}"])))
                else:
                    fields.append('"item%d"' % j)
            if rng.chance(40):
                fields.append('three("t%d")' % i)
            sep = rng.pick([", ", "; "])
            self.emit("  made[%d] = { %s }" % (i + 1, sep.join(fields)))
        self.emit("  for i = 1, #made do print(\"%s\", i, digest(made[i])) end" % label)
        self.emit("  local g, c = gather(1, nil, \"x\", nil)")
        self.emit('  print("%s varargs", c, g[1], g[2], g[3])' % label)
        self.emit("end")

    def metatables(self):
        rng = self.rng
        label = self.tag("meta")
        ops = rng.between(20, 400)
        self.emit("do")
        self.emit("  local log, base = 0, { a = 1, b = 2 }")
        if rng.chance(50):
            self.emit("  local mt = { __index = function(t, k) log = hash(log, \"get\" .. tostring(k)) return base[k] end,")
        else:
            self.emit("  local mt = { __index = base,")
        if rng.chance(50):
            self.emit("    __newindex = function(t, k, v) log = hash(log, \"set\" .. tostring(k)) rawset(base, k, v) end }")
        else:
            self.emit("    __newindex = base }")
        self.emit("  local proxy = setmetatable({}, mt)")
        self.emit("  local seen = 0")
        self.emit("  for i = 1, %d do" % ops)
        self.emit("    local k = \"f\" .. (i %% %d)" % rng.between(3, 600))
        self.emit("    if i % 3 == 0 then proxy[k] = i")
        self.emit("    elseif i % 7 == 0 then rawset(proxy, k, -i)")
        self.emit("    else seen = seen + (proxy[k] or 0) end")
        self.emit("  end")
        self.emit('  print("%s", seen, log, digest(base))' % label)
        self.emit('  print("%s raw", digest(proxy))' % label)
        # A chain of classes, as objects are usually made.
        depth = rng.between(1, 4)
        self.emit("  local class = { name = \"root\", depth = 0 }")
        self.emit("  class.__index = class")
        self.emit("  for d = 1, %d do" % depth)
        self.emit("    local sub = setmetatable({ depth = d }, class)")
        self.emit("    sub.__index = sub")
        self.emit("    class = sub")
        self.emit("  end")
        self.emit("  local objs = {}")
        self.emit("  for i = 1, %d do objs[i] = setmetatable({ id = i }, class) end" % rng.between(10, 2000))
        self.emit("  " + self.gc_call())
        self.emit("  local total = 0")
        self.emit("  for i = 1, #objs do total = total + objs[i].depth + objs[i].id end")
        self.emit('  print("%s chain", total, objs[1].name, getmetatable(objs[1]) == class)' % label)
        self.emit("end")

    def closures(self):
        rng = self.rng
        label = self.tag("clos")
        n = rng.between(5, 2000)
        self.emit("do")
        self.emit("  local fs = {}")
        self.emit("  for i = 1, %d do" % n)
        self.emit("    local own = i * %d" % rng.between(1, 9))
        self.emit("    fs[i] = function(x) own = own + x return own end")
        self.emit("  end")
        self.emit("  local shared = 0")
        self.emit("  local function inc() shared = shared + 1 return shared end")
        self.emit("  local function get() return shared end")
        self.emit("  local s = 0")
        self.emit("  for r = 1, %d do for i = 1, #fs, %d do s = s + fs[i](r) end inc() end" % (rng.between(1, 5), rng.between(1, 13)))
        self.emit("  " + self.gc_call())
        self.emit("  local function maker(a) return function(b) return function(c) return a .. b .. c end end end")
        self.emit('  print("%s", s, get(), maker("x")("y")("z"), fs[1](0))' % label)
        self.emit("end")

    def coroutines(self):
        rng = self.rng
        label = self.tag("co")
        n = rng.between(3, 3000)
        self.emit("do")
        self.emit("  local gen = coroutine.wrap(function(limit)")
        self.emit("    local made = {}")
        self.emit("    for i = 1, limit do")
        self.emit("      made[\"c\" .. i] = { i }")
        self.emit("      if i %% %d == 0 then coroutine.yield(i, made) end" % rng.between(1, 50))
        self.emit("    end")
        self.emit("    return -1, made")
        self.emit("  end)")
        self.emit("  local last, made = gen(%d)" % n)
        self.emit("  local steps = 1")
        self.emit("  while last ~= -1 do")
        if not self.stopped and rng.chance(50):
            self.emit("    if steps % 5 == 0 then collectgarbage(\"step\") end")
        self.emit("    last, made = gen()")
        self.emit("    steps = steps + 1")
        self.emit("  end")
        self.emit("  local bad = 0")
        self.emit("  for i = 1, %d do if made[\"c\" .. i][1] ~= i then bad = bad + 1 end end" % n)
        self.emit('  print("%s", steps, bad, digest(made))' % label)
        # Values passed both ways, status, a failing coroutine.
        self.emit("  local co = coroutine.create(function(a, b)")
        self.emit("    local c = coroutine.yield(a + b)")
        self.emit("    local d, e = coroutine.yield(c * 2)")
        self.emit("    if e then error(\"stop\" .. d, 0) end")
        self.emit("    return d")
        self.emit("  end)")
        self.emit("  local r = {}")
        self.emit("  r[#r + 1] = show(select(2, coroutine.resume(co, 1, 2)))")
        self.emit("  r[#r + 1] = coroutine.status(co)")
        self.emit("  r[#r + 1] = show(select(2, coroutine.resume(co, 10)))")
        self.emit("  r[#r + 1] = show(select(2, coroutine.resume(co, 5, %s)))" % rng.pick(["true", "false"]))
        self.emit("  r[#r + 1] = coroutine.status(co)")
        self.emit("  r[#r + 1] = show(select(2, coroutine.resume(co)))")
        self.emit('  print("%s talk", table.concat(r, " "))' % label)
        self.emit("end")

    def strings(self):
        rng = self.rng
        label = self.tag("str")
        n = rng.between(10, 3000)
        self.emit("do")
        self.emit("  local parts = {}")
        self.emit("  for i = 1, %d do" % n)
        self.emit("    parts[#parts + 1] = string.format(%s, i, i * 0.25)" % rng.pick(['"%d:%5.2f"', '"<%x|%g>"', '"%03d-%.1f"']))
        self.emit("  end")
        self.emit("  local joined = table.concat(parts, %s)" % rng.pick(['","', '""', '" / "']))
        self.emit("  local s = \"\"")
        self.emit("  for i = 1, %d do s = s .. string.char(65 + i %% 26) end" % rng.between(1, 1500))
        self.emit("  local r = string.rep(\"ab\", %d)" % rng.between(0, 500))
        self.emit("  " + self.gc_call())
        self.emit('  print("%s", #joined, hash(0, joined), #s, hash(0, s:upper():lower()), #r, s:sub(2, 9))' % label)
        self.emit('  print("%s find", joined:find(":", 1, true), (s:gsub("A", "%%%%")):len(), string.byte(s, -1))' % label)
        self.emit("end")

    def collector(self):
        rng = self.rng
        label = self.tag("gc")
        self.emit("do")
        if not self.stopped:
            self.emit('  collectgarbage("stop")')
        self.emit("  local t = {}")
        self.emit("  for i = 1, %d do t[\"g\" .. i] = { i } end" % rng.between(100, 3000))
        if not self.stopped:
            self.emit('  collectgarbage("restart")')
        self.emit("  for i = 1, %d do" % rng.between(1, 200))
        self.emit("    t[\"h\" .. i] = tostring(i)")
        if not self.stopped:
            self.emit("    collectgarbage(\"step\", %d)" % rng.between(0, 8))
        self.emit("  end")
        if not self.stopped:
            self.emit('  collectgarbage("collect")')
        self.emit('  print("%s", digest(t))' % label)
        self.emit("end")

    SECTIONS = [string_keys, number_keys, array_part, constructors, metatables, closures, coroutines, strings, collector]

    def write(self):
        rng = self.rng
        if self.stopped:
            self.emit('collectgarbage("stop")')
        self.emit(PRELUDE)
        if not self.stopped:
            # Other paces of the collector move its steps to other places.
            self.emit('collectgarbage("setpause", %d)' % rng.pick([200, 100, 120, 300]))
            self.emit('collectgarbage("setstepmul", %d)' % rng.pick([200, 100, 400, 1000]))
        # The first section of every program grows a table of string keys,
        # where a lost key shows soonest.
        self.string_keys()
        for _ in range(rng.between(3, 8)):
            rng.pick(Program.SECTIONS)(self)
        self.emit('print("end")')
        return "\n".join(self.lines) + "\n"


def program(seed, stopped=False):
    return Program(seed, stopped).write()


def main(argv):
    args = [a for a in argv[1:] if not a.startswith("--")]
    if len(args) != 1 or not args[0].isdigit():
        sys.stderr.write("usage: lua_gen.py SEED [--stopped]\n")
        return 2
    sys.stdout.write(program(int(args[0]), "--stopped" in argv))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
