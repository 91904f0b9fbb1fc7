-- table.insert and table.remove at positions inside, past and before the
-- list, and closing the standard files (refused, the streams stay usable).
local function show(t, lo, hi)
  local parts = {}
  for i = lo, hi do parts[#parts + 1] = tostring(t[i]) end
  return #t .. ': ' .. table.concat(parts, ' ')
end
local t = {1, 2, 3}
print(table.remove(t, 7), show(t, 0, 4))
print(table.remove(t, 4), show(t, 0, 4))
print(table.remove(t, 0), show(t, 0, 4))
print(table.remove(t, -3), show(t, 0, 4))
print(select('#', table.remove({})), select('#', table.remove({}, 1)))
print(table.remove(t, 1), show(t, 0, 4))
print(table.remove(t), show(t, 0, 4))
t = {1, 2, 3}
table.insert(t, 2, 'x') print(show(t, 0, 5))
table.insert(t, 9, 'y') print(show(t, 0, 9))
t = {1, 2, 3}
table.insert(t, 0, 'z') print(show(t, -1, 5))
t = {1, 2, 3, [-2] = 'm'}
table.insert(t, -3, 'w') print(show(t, -4, 5))
print(io.close(io.stdin))
print(io.stdout:close())
print(io.stderr:close())
print(io.close())
io.write('still open\n')
io.stderr:write('')
print(io.type(io.stdout), io.type(io.stdin))
