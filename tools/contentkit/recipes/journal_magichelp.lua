-- The pictures of the magic tab's help, one a page: page n is the help for
-- a player who owns the first n magics (1 earth, 2 air, 3 water, 4 fire,
-- 5 aether). Each is a small board in the frame of the help screen's pages
-- (280 x 168, a dark panel between two gilded rules): the colour stones on
-- the left with the owned ones lit and the newest chosen, the start rune
-- at the bottom of the board, the runes whose pipes lead the light from it
-- up to the star and join the newest colour's two boxes, a curved arrow
-- where a click turns a rune, and on the right the gems of the owned
-- magics lit in their holder.
--
-- Colour order everywhere: 0 earth, 1 air, 2 water, 3 fire, 4 aether.

local dir = "assets/images/journal/"
local lit = { "#5fdc6a", "#bfe4ff", "#3f8cff", "#ff6a28", "#b46bff" }
local core = { "#dcffd2", "#ffffff", "#d2e6ff", "#ffe2b4", "#f2e0ff" }
local deep = { "#1d5a2a", "#4b6f96", "#14357a", "#7a2410", "#48207a" }
local gold, goldDark = "#e2b85c", "#6e4a17"

local function add(list, items)
  for _, item in ipairs(items) do list[#list + 1] = item end
end

-- A straight stroke from (x1, y1) to (x2, y2).
local function stroke(x1, y1, x2, y2, width, fields)
  local dx, dy = x2 - x1, y2 - y1
  local s = shape { kind = "rect", x = (x1 + x2) / 2, y = (y1 + y2) / 2,
                    w = math.sqrt(dx * dx + dy * dy) + width, h = width, corner = width / 2,
                    rotate = math.atan2(dy, dx) / (2 * math.pi) }
  for k, v in pairs(fields) do s[k] = v end
  return s
end

-- The board: cells of 24 pixels, four columns from x0 and four rows from
-- y0; the light comes in under column 2 and leaves above it.
local cell, x0, y0 = 24, 82, 34
local function centre(c, r)
  return x0 + c * cell + cell / 2, y0 + r * cell + cell / 2
end
-- The runes and their open sides: the trunk up column 2 from the start to
-- the star, two branches that end in the newest colour's boxes. Every side
-- meets a side that opens back, so no light leaks.
local runes = {
  { 2, 3, "DUL" }, { 1, 3, "RU" }, { 1, 2, "D", box = true },
  { 2, 2, "DU" }, { 2, 1, "DUR" }, { 3, 1, "LD" }, { 3, 2, "U", box = true },
  { 2, 0, "DU" },
}
local reach = { U = { 0, -1 }, D = { 0, 1 }, L = { -1, 0 }, R = { 1, 0 } }

local function board(layers, colour)
  -- The stones of the board, those that bear a rune a little lighter.
  local carved = {}
  for _, t in ipairs(runes) do carved[t[1] .. "," .. t[2]] = true end
  for c = 0, 3 do
    for r = 0, 3 do
      local x, y = centre(c, r)
      local rune = carved[c .. "," .. r]
      add(layers, { shape { kind = "rect", x = x, y = y, w = cell - 2, h = cell - 2, corner = 4,
                            color = rune and "#343a5e" or "#232640", color2 = "#10111e", gradient = "radial",
                            soft = 1 } })
    end
  end
  -- The lit pipes: a soft glow, the coloured pipe, its bright core.
  for _, pass in ipairs { { 11, lit[colour], 0.3, 4 }, { 6, lit[colour], 1, 1 }, { 2.4, core[colour], 1, 0.8 } } do
    for _, t in ipairs(runes) do
      local x, y = centre(t[1], t[2])
      for side in t[3]:gmatch(".") do
        local d = reach[side]
        add(layers, { stroke(x, y, x + d[1] * cell / 2, y + d[2] * cell / 2, pass[1],
                             { color = pass[2], alpha = pass[3], soft = pass[4] }) })
      end
    end
  end
  -- The boxes: a round stone at the end of each branch.
  for _, t in ipairs(runes) do
    if t.box then
      local x, y = centre(t[1], t[2])
      add(layers, {
        shape { kind = "circle", x = x, y = y, r = 7, color = lit[colour], color2 = deep[colour], gradient = "radial",
                soft = 1 },
        shape { kind = "ring", x = x, y = y, r = 7, thickness = 1.5, color = core[colour], alpha = 0.8 },
      })
    end
  end
  -- The start rune under the board, its light rising into the first rune.
  local sx, sy = centre(2, 4)
  add(layers, {
    stroke(sx, sy - 4, sx, sy - cell / 2, 6, { color = lit[colour], alpha = 0.9 }),
    glow { x = sx, y = sy, radius = 0, halo = 18, color = lit[colour], strength = 0.6 },
    shape { kind = "circle", x = sx, y = sy, r = 9, color = "#f6dc96", color2 = goldDark, gradient = "radial",
            soft = 1 },
    shape { kind = "polygon", color = "#4a2e0c", soft = 0.8,
            points = { { sx, sy - 5 }, { sx + 5, sy + 4 }, { sx - 5, sy + 4 } } },
  })
  -- The star over the board, where the light leaves.
  local tx, ty = centre(2, -1)
  local star = {}
  for i = 0, 9 do
    local a = -math.pi / 2 + i * math.pi / 5
    local rr = i % 2 == 0 and 10 or 4.2
    star[#star + 1] = { tx + math.cos(a) * rr, ty + 2 + math.sin(a) * rr }
  end
  add(layers, {
    stroke(tx, ty + 6, tx, ty + cell / 2, 6, { color = lit[colour], alpha = 0.9 }),
    glow { x = tx, y = ty + 2, radius = 0, halo = 20, color = "#fff0bf", strength = 0.55 },
    shape { kind = "polygon", points = star, color = "#fff0bf", color2 = gold, gradient = "radial", soft = 0.8 },
  })
  -- A curved arrow round the rune by the start: a click turns a rune.
  local ax, ay = centre(1, 3)
  for i = 0, 9 do
    local a = math.pi * (0.8 + i * 0.11)
    add(layers, { shape { kind = "circle", x = ax + math.cos(a) * 17, y = ay + math.sin(a) * 17, r = 1.6,
                          color = "#fff0bf", alpha = 0.9 } })
  end
  local a = math.pi * 1.85
  local hx, hy = ax + math.cos(a) * 17, ay + math.sin(a) * 17
  add(layers, { shape { kind = "polygon", color = "#fff0bf", alpha = 0.9,
                        points = { { hx + 5, hy - 1 }, { hx - 3, hy - 5 }, { hx - 1, hy + 4 } } } })
end

-- The colour stones down the left: the owned ones lit, the newest chosen
-- (a gold ring round it), the others dark with a small padlock.
local function stones(layers, owned)
  for i = 1, 5 do
    local x, y = 30, 36 + (i - 1) * 24
    if i <= owned then
      add(layers, {
        glow { x = x, y = y, radius = 0, halo = 14, color = lit[i], strength = 0.45 },
        shape { kind = "circle", x = x, y = y, r = 8, color = core[i], color2 = deep[i], gradient = "radial", soft = 1 },
      })
      if i == owned then
        add(layers, { shape { kind = "ring", x = x, y = y, r = 11, thickness = 2, color = gold, soft = 0.8 } })
      end
    else
      add(layers, {
        shape { kind = "circle", x = x, y = y, r = 8, color = "#2c2a3c", color2 = "#15141f", gradient = "radial",
                soft = 1 },
        shape { kind = "ring", x = x, y = y - 2, r = 2.6, thickness = 1.2, color = "#8a7a52" },
        shape { kind = "rect", x = x, y = y + 2, w = 7, h = 5, corner = 1, color = "#8a7a52" },
      })
    end
  end
end

-- The gem holder on the right: a gem for each owned magic, lit in its
-- colour; empty sockets for the others.
local function gems(layers, owned)
  add(layers, { shape { kind = "rect", x = 246, y = 84, w = 28, h = 128, corner = 14, color = "#2a1d10",
                        color2 = "#120c06", gradient = "horizontal", soft = 1 } })
  for i = 1, 5 do
    local x, y = 246, 36 + (i - 1) * 24
    add(layers, { shape { kind = "ring", x = x, y = y, r = 9, thickness = 1.5, color = gold, alpha = 0.7 } })
    if i <= owned then
      add(layers, {
        glow { x = x, y = y, radius = 0, halo = 14, color = lit[i], strength = 0.5 },
        shape { kind = "polygon", color = lit[i], color2 = deep[i], gradient = "radial", soft = 0.8,
                points = { { x, y - 7 }, { x + 6, y - 3 }, { x + 6, y + 3 }, { x, y + 7 }, { x - 6, y + 3 },
                           { x - 6, y - 3 } } },
        shape { kind = "circle", x = x - 2, y = y - 2, r = 1.8, color = "#ffffff", alpha = 0.8 },
      })
    end
  end
end

local assets = {}
for n = 1, 5 do
  local t = { out = dir .. "magichelp" .. n .. ".png", width = 280, height = 168,
              shape { kind = "rect", x = 140, y = 84, w = 276, h = 164, corner = 12, color = "#1c1638",
                      color2 = "#0c0a1c", gradient = "vertical", soft = 1 },
              stars { count = 24, x = { 60, 220 }, y = { 12, 156 }, size = 0.8, brightness = 0.4, color = "#cfd8ff" } }
  stones(t, n)
  board(t, n)
  gems(t, n)
  t[#t + 1] = shape { kind = "rect", x = 140, y = 3, w = 250, h = 2, color = "#d8b46a", alpha = 0.8, soft = 1 }
  t[#t + 1] = shape { kind = "rect", x = 140, y = 165, w = 250, h = 2, color = "#d8b46a", alpha = 0.8, soft = 1 }
  assets[#assets + 1] = picture(t)
end
return assets
