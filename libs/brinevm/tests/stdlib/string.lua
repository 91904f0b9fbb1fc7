-- String library conformance: basic functions, patterns and format.
local function show(...)
  local t = {}
  for i = 1, select('#', ...) do t[#t + 1] = tostring((select(i, ...))) end
  print(table.concat(t, ' | '))
end

-- basic
show(string.len('a\0b'), string.len(10), ('abc'):len(), #'')
show(('hello'):sub(2, 4), ('hello'):sub(-3), ('hello'):sub(0, 2), ('hello'):sub(4, 2), ('hello'):sub(2, 100), ('hello'):sub(-100, -4))
show(('hello'):sub('2'), ('hello'):sub(2.9), ('hello'):sub(-1.5))
show(('ab'):rep(3), ('ab'):rep(0), ('ab'):rep(-1), (''):rep(5), ('x'):rep(1))
show(('ABC'):byte(), ('ABC'):byte(-1), ('ABC'):byte(1, -1))
show(('ABC'):byte(10), (''):byte())
show(string.char(72, 105), string.char(), string.char(65.9), #string.char(0, 1, 2))
show(('abc'):upper(), ('MiXeD 123'):lower(), ('abc'):reverse(), (''):reverse())
show(pcall(string.char, 256))
show(pcall(string.rep))
show(pcall(string.sub))
show(string.byte(string.dump(function() end), 1, 5))

-- find and match
show(('abc'):find('b'), ('abc'):find(''), ('abc'):find('', 10), ('abc'):find('b', -1), ('abc'):find('b', -2))
show(('a.b'):find('.', 1, true), ('a+b'):find('+', 1, true), ('abc'):find('x', 1, true), ('abc'):find('', 2, true))
show(('abc'):find('()b()'))
show(('key=val'):match('(%w+)=(%w+)'))
show(('hello world'):match('^(%w+)'), ('hello'):match('^l'), ('hello'):match('o$'), ('hello'):match('l+'))
show(('  trim  '):match('^%s*(.-)%s*$'), ('x = 10'):match('(%a+)%s*=%s*(%d+)'))
show(('(a(b)c)'):match('%b()'), ('*x+y+'):match('%b*+'), ('abc'):match('%bxy'))
show(('THE (quick) fox'):find('%f[%a]%a+'), ('THE (quick) fox'):match('%f[%l]%a+'))
show(('aaab'):match('a-b'), ('aaab'):match('a*'), ('aaab'):match('a+'), ('b'):match('a?b'), ('ab'):match('a?b'))
show(('abcabc'):match('(a)(b)(c)%1%2%3'), ('xyzxyz'):match('(xyz)%1'))
show(('[test]'):match('%[(.*)%]'), ('a]b'):match('[]]'), ('a^b'):match('[%^]'), ('a-b'):match('[a-]+'))
show(('hello123'):match('%a+'), ('hello123'):match('%d+'), ('hello123'):match('%w+'), ('a b'):match('%s'))
show(('ABCdef'):match('%u+'), ('ABCdef'):match('%l+'), ('a,b'):match('%p'), ('\1x'):match('%c'), ('ff'):match('%x+'))
show(('x\0y'):match('%z') == '\0', ('abc'):match('%A'), ('abc1'):match('%D+'), ('a b'):match('%S+'))
show(('%'):match('%%'), ('a.b'):match('%.'), ('abc'):match('.-c'), ('abc'):match('[^a]+'))
show(('hello'):find('l', 1), ('hello'):find('l', 4), ('hello'):find('xyz'))
show(pcall(string.find, 'abc', '(b'))
show(pcall(string.match, 'abc', '(()'))
show(pcall(string.match, 'abc', '%1'))
show(pcall(string.match, 'abc', '%f'))
show(pcall(string.match, 'abc', '%b'))

-- gmatch
local words = {}
for w in ('one two three'):gmatch('%a+') do words[#words + 1] = w end
show(table.concat(words, ','))
local pairs_ = {}
for k, v in ('a=1, b=2, c=3'):gmatch('(%w+)=(%w+)') do pairs_[#pairs_ + 1] = k .. v end
show(table.concat(pairs_, ','))
local n = 0 for _ in ('ab'):gmatch('') do n = n + 1 end show(n)
local digits = {} for d in string.gmatch(123, '%d') do digits[#digits + 1] = d end show(table.concat(digits))
show(string.gfind ~= nil)

-- gsub
show(('THE (quick) fox'):gsub('%f[%a]%a+', 'X'))
show(('abc'):gsub('', '-'))
show(('hello world'):gsub('o', '0', 1))
show(('hello world'):gsub('o', '0', 0))
show(('abc'):gsub('%w', '%1'))
show(('abc'):gsub('%w', '%0%0'))
show(('hello world'):gsub('(%w+)', '<%1>'))
show(('hello world'):gsub('(%w+) (%w+)', '%2 %1'))
show(('abc'):gsub('b', '%%'))
show(('aaa'):gsub('^a', 'x'))
show(('abc'):gsub('b', 7))
show(('$name is $age'):gsub('%$(%w+)', {name = 'bob', age = 42}))
show(('$name is $unknown'):gsub('%$(%w+)', {name = 'bob'}))
show(('1 2 3'):gsub('%d', function(d) return d * 2 end))
show(('1 2 3'):gsub('%d', function(d) if d == '2' then return nil end return 'x' end))
show(('abc'):gsub('()', '%1'))
show(('hello'):gsub('l+', function(s) return #s end))
show(('x'):rep(20):gsub('x', 'y', 5.5))

-- format
show(string.format('%5.2f|%-5d|%05d|%+d|% d', 3.14159, 42, -42, 5, 5))
show(string.format('%x|%X|%#x|%#X|%o|%#o|%.3d|%08.3d|%#x', 255, 255, 255, 255, 8, 8, 5, 5, 0))
show(string.format('%d|%d|%i|%5.1d|%-8.3x|', 3.99, -3.99, 7, 3, 255))
show(string.format('%e|%.0e|%E|%.2e|%.3e', 12345.678, 5, 0.00012, 1e100, -0.000123456))
show(string.format('%g|%g|%g|%g|%g|%g', 100000, 1000000, 0.0001, 0.00001, 0.5, 999999.5))
show(string.format('%.3g|%.0g|%G|%g|%.10g', 2/3, 123, 1e-10, 1e20, 1/3))
show(string.format('%f|%.0f|%.1f|%10.3f|%-10.2f|%+.2f', 1.5, 2.5, 0.05, math.pi, -1.5, 2))
show(string.format('%c%c%c|%3c|%-3c|', 65, 66, 67, 65, 66))
show(string.format('%s|%s|%5s|%-5s|%.2s|%s', 'x', 12, 'ab', 'ab', 'abcdef', 1.5))
show(string.format('%q', 'a "quoted" \\ line\nnext'))
show(string.format('%d', '12'), string.format('%.1f', ' 2.25 '), string.format('%5.3s|', 'abcdef'))
show(string.format('no conversions'), string.format('%s %s', 1, 2, 3))
show(string.format('%-05d|%--5d|%+ d|% +d', 7, 7, 5, 5))
show(('abc'):gsub('.', {a = 1, b = 'B'}))
show(string.format('%%'))
show(string.format('%.14g|%.17g|%.20f', 0.1, 0.1, 0.1))

-- searches that skip to the pattern's first byte, and what they must not skip
show(('banana'):gsub('an', '[%0]'), ('banana'):gsub('a+', '-'), ('banana'):gsub('na?', '.'), ('banana'):gsub('ab-', '!'))
show(('banana'):gsub('a*', '-'), ('banana'):gsub('n-a', '+'), ('abcabc'):gsub('c$', 'X'), string.gsub(12345, '3', 'x'))
show(('xyz'):gsub('q%', ''), pcall(string.gsub, 'xyz', ')', ''), pcall(string.gsub, 'x)z', ')', ''))
show(pcall(string.find, 'abc', 'q%'), pcall(string.find, 'abc', '('))
show(('hello'):find('l'), ('hello'):find('lo', 1), ('hello'):find('z'), ('hello'):find('l', -2), ('aXb'):find('X', 10))
show((''):find('a'), ('abc'):find('c', 4), ('key=val'):match('y=(%w+)'), ('a.b'):find('.', 2), ('a]b'):gsub(']', '['))
show(('one two  three'):gsub(' ', '_'), ('^^a'):gsub('^^', 'c'), ('a-b-c'):gsub('-', '+', 1), ('xax'):gsub('a', '%%'))
for w in ('one, two,three'):gmatch(',') do show(w) end
for a, b in ('k1=v1; k2=v2'):gmatch('k(%d)=v(%d)') do show(a, b) end
show(('abc'):gsub('b', function(c) collectgarbage() return c:upper() end))
show(('x'):rep(70):upper(), ('ABC'):rep(30):lower())
show(string.format('%3d|%-3d|%03d|%.0d|%#.3o|%#o|%5.3x|%-+5d|', -4, -4, -4, 0, 8, 0, 10, 3))
show(string.format('a%db%sc', 1, 'x'), string.format('%d%d', 1, 2), string.format('%10d|%-10d|', 123456, 123456))
