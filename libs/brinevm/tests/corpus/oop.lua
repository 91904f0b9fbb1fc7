-- classes and method calls
local Animal = {}
Animal.__index = Animal
function Animal.new(name, sound) return setmetatable({name = name, sound = sound}, Animal) end
function Animal:speak() return self.name .. " says " .. self.sound end
local Dog = setmetatable({}, {__index = Animal})
Dog.__index = Dog
function Dog.new(name) local d = Animal.new(name, "woof") return setmetatable(d, Dog) end
function Dog:fetch() return self.name .. " fetches" end
local d = Dog.new("rex")
print(d:speak(), d:fetch(), getmetatable(d) == Dog)
local Account = {balance = 0}
Account.__index = Account
function Account:deposit(v) self.balance = self.balance + v return self end
function Account:withdraw(v)
  if v > self.balance then error("insufficient funds", 2) end
  self.balance = self.balance - v
  return self
end
local acc = setmetatable({}, Account)
acc:deposit(100):deposit(50):withdraw(30)
print(acc.balance, Account.balance)
print(pcall(acc.withdraw, acc, 1000))
local Stack = {}
Stack.__index = Stack
Stack.__len = function(s) return s.n end
function Stack.new() return setmetatable({n = 0, items = {}}, Stack) end
function Stack:push(v) self.n = self.n + 1 self.items[self.n] = v end
function Stack:pop() local v = self.items[self.n] self.items[self.n] = nil self.n = self.n - 1 return v end
local s = Stack.new()
for i = 1, 10 do s:push(i * i) end
print(s:pop(), s:pop(), s.n)
local total = 0
local counter = {count = 0}
function counter:add(n) self.count = self.count + n end
for i = 1, 1000 do counter:add(i) end
print(counter.count)
