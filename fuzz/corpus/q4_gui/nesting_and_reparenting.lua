TeLayout({ name = "deep", size = {{{{{{{{{{{1}}}}}}}}}}}, color = {1e300, -1e300, 0/0} })
local a = TeLayout({})
local b = TeLayout({ a })
local c = TeLayout({ b, a })
