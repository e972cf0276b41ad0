-- The cart total of bench/script/bench_cart.cpp in Lua: the same fifty cart lines, the price
-- cut out by position, the running total held as text and converted at every step.
-- Prints the totals per second of each variant and the total reached.

local names = { "Widget", "Gadget", "Sprocket", "Flange", "Gizmo" }
local lines, whole = {}, {}
for i = 0, 49 do
  local line = string.format("%-12sx%-5d$%5.2f", names[i % 5 + 1], i % 9 + 1,
                             ((i * 3737) % 9000 + 100) / 100.0)
  lines[#lines + 1] = line
  whole[#whole + 1] = line
end
local cart = table.concat(whole)

-- Text in, text out, as the script variables hold it.
local function unrolled()
  local total = "0"
  for i = 1, #lines do
    local price = string.sub(lines[i], 20, 24)
    total = tostring((tonumber(total) or 0) + (tonumber(price) or 0))
  end
  return string.format("%.2f", tonumber(total))
end

local function loop()
  local total, at = "0", "20"
  repeat
    local start = tonumber(at)
    local price = string.sub(cart, start, start + 4)
    total = tostring((tonumber(total) or 0) + (tonumber(price) or 0))
    at = tostring(start + 24)
  until not (tonumber(at) < 1200)
  return string.format("%.2f", tonumber(total))
end

local function rate(name, fn)
  local result = fn()
  local runs, started = 0, os.clock()
  local elapsed = 0
  repeat
    for _ = 1, 200 do fn() end
    runs = runs + 200
    elapsed = os.clock() - started
  until elapsed >= 1.0
  print(string.format("%s %.1f %s", name, runs / elapsed, result))
end

rate("lua_cart_total", unrolled)
rate("lua_cart_total_loop", loop)
