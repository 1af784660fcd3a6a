-- The world map shown between two locations: an old map on parchment with
-- the seven places of the journey and the roads between them, a window at
-- the top left where the place of the moment shows, the compass of the five
-- magics at the top right, the satchel's row of item sockets at the foot,
-- and a candle with a cat beside it at the bottom left. Writes the pictures,
-- the candle's and the cat's animation sheets, and the map's description
-- "scripts/mapinfo.lua" (the global gMapInfo, read by scripts/map.lua).
local dir = "assets/images/map/"
local img = "images/map/"

local assets = {}
local function add(a) assets[#assets + 1] = a end

-- The seven places, their lit emblems' colours and their items.
local places = {
  { x = 190, y = 528, glow = "#ffd27a", item = "key" },
  { x = 330, y = 404, glow = "#9cf08a", item = "leaf" },
  { x = 478, y = 506, glow = "#ffe6a8", item = "wheel" },
  { x = 566, y = 302, glow = "#bfe4ff", item = "feather" },
  { x = 706, y = 432, glow = "#9fd0ff", item = "crystal" },
  { x = 846, y = 546, glow = "#a8f0e8", item = "shell" },
  { x = 880, y = 300, glow = "#e0b0ff", item = "star" },
}
-- Where the first road comes from.
local entry = { x = 64, y = 620 }
-- Finishing places 1 to 5 gives the magics 0 to 4.
local function unlocks(k) return k <= 5 end

local socketY = 712
local function socketX(k) return 262 + 84 * (k - 1) end
local compass = { x = 886, y = 118, r = 56 }
local function marker(i)  -- i = 0..4, earth at the top, then clockwise
  local a = math.rad(-90 + i * 72)
  return { x = math.floor(compass.x + compass.r * math.cos(a) + 0.5), y = math.floor(compass.y + compass.r * math.sin(a) + 0.5) }
end
local ball = { x = 46, y = 44 }  -- the place's picture, 180 x 130, hangs from here
local candle = { x = 84, y = 560 }  -- the wick

-- A road from a to b: a curve bowed to one side, as dashes.
local function road(a, b, bow)
  local mx, my = (a.x + b.x) / 2, (a.y + b.y) / 2
  local dx, dy = b.x - a.x, b.y - a.y
  local len = math.sqrt(dx * dx + dy * dy)
  local cx, cy = mx - dy / len * bow, my + dx / len * bow
  local pts = {}
  for i = 0, 24 do
    local t = i / 24
    local u = 1 - t
    pts[#pts + 1] = { u * u * a.x + 2 * u * t * cx + t * t * b.x, u * u * a.y + 2 * u * t * cy + t * t * b.y }
  end
  return pts
end

-- --- the parchment -------------------------------------------------------------

local map = { out = dir .. "map.jpg", width = 1024, height = 768, seed = 77, quality = 86,
  sky { stops = { { y = 0, color = "#e9d5a8" }, { y = 400, color = "#e2c892" }, { y = 768, color = "#cfae76" } } },
  clouds { y = 384, height = 768, scale = 180, coverage = 0.45, softness = 0.4, color = "#f4e4c0", shade = "#c4a06a", alpha = 0.35 },
  -- The lake and the sea.
  shape { kind = "ellipse", x = 420, y = 610, rx = 110, ry = 46, color = "#9ab8b0", color2 = "#6a9090", gradient = "radial", soft = 6 },
  shape { kind = "ellipse", x = 980, y = 660, rx = 200, ry = 160, color = "#8fb0b0", color2 = "#5e8a8c", gradient = "radial", soft = 10 },
  -- Forests: clusters of little round trees.
}
local function forest(cx, cy, n, spread, seed)
  for i = 1, n do
    local a = (i * 137.5 + seed) * math.pi / 180
    local r = spread * math.sqrt(i / n)
    local x, y = cx + math.cos(a) * r * 1.4, cy + math.sin(a) * r * 0.7
    map[#map + 1] = shape { kind = "circle", x = x + 1.5, y = y + 2, r = 9, color = "#6a5a30", alpha = 0.35, soft = 3 }
    map[#map + 1] = shape { kind = "circle", x = x, y = y, r = 8, color = "#7e8c4a", color2 = "#4e5a2a", gradient = "radial", soft = 1 }
  end
end
forest(300, 470, 26, 60, 3)
forest(620, 640, 18, 50, 41)
forest(160, 400, 12, 40, 17)
-- Mountains: ink triangles with a lit side.
local peaks = { { 520, 230, 60 }, { 600, 250, 70 }, { 660, 220, 50 }, { 470, 250, 40 }, { 760, 280, 45 }, { 820, 250, 55 } }
for _, p in ipairs(peaks) do
  local x, y, h = p[1], p[2], p[3]
  map[#map + 1] = shape { kind = "polygon", color = "#a8875a", soft = 1, points = { { x - h, y + h * 0.5 }, { x, y - h * 0.5 }, { x + h, y + h * 0.5 } } }
  map[#map + 1] = shape { kind = "polygon", color = "#7a5a34", soft = 1, points = { { x, y - h * 0.5 }, { x + h, y + h * 0.5 }, { x + h * 0.2, y + h * 0.5 } } }
  map[#map + 1] = shape { kind = "polygon", color = "#f4ead0", alpha = 0.8, soft = 1,
                          points = { { x - h * 0.2, y - h * 0.2 }, { x, y - h * 0.5 }, { x + h * 0.25, y - h * 0.15 } } }
end
-- The places as faint ink rings: lit emblems cover them as they are reached.
for _, p in ipairs(places) do
  map[#map + 1] = shape { kind = "ring", x = p.x, y = p.y, r = 30, thickness = 3, color = "#6a4a24", alpha = 0.55, soft = 1 }
  map[#map + 1] = shape { kind = "circle", x = p.x, y = p.y, r = 26, color = "#b8955e", alpha = 0.35, soft = 4 }
end
-- The window where the place of the moment shows.
map[#map + 1] = shape { kind = "rect", x = 136, y = 110, w = 212, h = 164, corner = 14, color = "#5a3a18", color2 = "#2e1c0a", gradient = "vertical", soft = 2 }
map[#map + 1] = shape { kind = "rect", x = 136, y = 110, w = 190, h = 142, corner = 8, color = "#1c1408", soft = 1 }
-- The compass of the magics: a disc with five sockets.
map[#map + 1] = shape { kind = "circle", x = compass.x, y = compass.y, r = 86, color = "#5a3a18", alpha = 0.25, soft = 10 }
map[#map + 1] = shape { kind = "ring", x = compass.x, y = compass.y, r = 80, thickness = 4, color = "#6a4a24", soft = 1 }
map[#map + 1] = shape { kind = "ring", x = compass.x, y = compass.y, r = compass.r, thickness = 2, color = "#6a4a24", alpha = 0.7, soft = 1 }
for i = 0, 4 do
  local m = marker(i)
  map[#map + 1] = shape { kind = "circle", x = m.x, y = m.y, r = 20, color = "#3a2612", color2 = "#6a4a24", gradient = "radial", soft = 1 }
end
-- The satchel's strip along the foot.
map[#map + 1] = shape { kind = "rect", x = 514, y = socketY, w = 640, h = 78, corner = 22, color = "#6a4422", color2 = "#3a2210", gradient = "vertical", soft = 2 }
map[#map + 1] = shape { kind = "rect", x = 514, y = socketY - 34, w = 600, h = 3, color = "#d8b070", alpha = 0.6, soft = 1 }
-- The candle in its holder and the cat curled beside it.
map[#map + 1] = shape { kind = "ellipse", x = candle.x, y = candle.y + 112, rx = 46, ry = 12, color = "#3a2612", soft = 4 }
map[#map + 1] = shape { kind = "rect", x = candle.x, y = candle.y + 58, w = 30, h = 104, corner = 4, color = "#f4ead0", color2 = "#c8b088", gradient = "horizontal", soft = 1 }
map[#map + 1] = shape { kind = "rect", x = candle.x, y = candle.y + 4, w = 2, h = 10, color = "#2a1a0a" }
map[#map + 1] = shape { kind = "ellipse", x = 176, y = 660, rx = 50, ry = 30, color = "#2a2028", color2 = "#141016", gradient = "radial", soft = 1.5 }
map[#map + 1] = shape { kind = "circle", x = 214, y = 640, r = 22, color = "#2a2028", soft = 1.5 }
map[#map + 1] = shape { kind = "ellipse", x = 136, y = 684, rx = 34, ry = 8, rotate = 0.05, color = "#2a2028", soft = 1.5 }
map[#map + 1] = shape { kind = "polygon", color = "#2a2028", soft = 1, points = { { 224, 624 }, { 232, 608 }, { 236, 630 } } }
-- The map's border.
map[#map + 1] = vignette { strength = 0.55, color = "#3a2410" }
add(picture(map))

-- --- the roads -----------------------------------------------------------------

local roads = {}
for p = 1, 7 do
  local a = p == 1 and entry or places[p - 1]
  local b = places[p]
  local pts = road(a, b, (p % 2 == 0) and 40 or -40)
  local minx, miny, maxx, maxy = 1e9, 1e9, -1e9, -1e9
  for _, q in ipairs(pts) do
    minx, miny = math.min(minx, q[1]), math.min(miny, q[2])
    maxx, maxy = math.max(maxx, q[1]), math.max(maxy, q[2])
  end
  local x0, y0 = math.floor(minx) - 8, math.floor(miny) - 8
  local w, h = math.ceil(maxx) - x0 + 8, math.ceil(maxy) - y0 + 8
  local t = { out = dir .. "path" .. p .. ".png", width = w, height = h }
  -- Dashes, leaving the places themselves free.
  for i = 3, #pts - 3 do
    if i % 2 == 1 then
      local q, r = pts[i], pts[i + 1]
      t[#t + 1] = shape { kind = "polygon", color = "#8a2e14", soft = 1,
                          points = { { q[1] - x0 - 2, q[2] - y0 - 2 }, { r[1] - x0 - 2, r[2] - y0 - 2 },
                                     { r[1] - x0 + 2, r[2] - y0 + 2 }, { q[1] - x0 + 2, q[2] - y0 + 2 } } }
    end
  end
  add(picture(t))
  roads[p] = { x = x0 + w / 2, y = y0 + h / 2 }
end

-- --- the places ----------------------------------------------------------------

-- The lit emblems.
local emblems = {
  -- a house with a warm window
  function(t) t[#t + 1] = shape { kind = "polygon", color = "#8a4a24", soft = 1, points = { { 28, 48 }, { 44, 30 }, { 60, 48 } } }
              t[#t + 1] = shape { kind = "rect", x = 44, y = 56, w = 28, h = 18, color = "#e8d2a4", color2 = "#a88a5a", gradient = "vertical" }
              t[#t + 1] = shape { kind = "rect", x = 44, y = 56, w = 8, h = 8, color = "#ffd27a" } end,
  -- an old tree
  function(t) t[#t + 1] = shape { kind = "rect", x = 44, y = 60, w = 8, h = 20, color = "#5a3a18" }
              t[#t + 1] = shape { kind = "circle", x = 44, y = 40, r = 18, color = "#8ad07a", color2 = "#3a7a34", gradient = "radial", soft = 1 } end,
  -- a mill wheel
  function(t) t[#t + 1] = shape { kind = "ring", x = 44, y = 44, r = 18, thickness = 4, color = "#c89a5a", soft = 1 }
              for i = 0, 3 do t[#t + 1] = shape { kind = "rect", x = 44, y = 44, w = 36, h = 4, rotate = i / 8, color = "#c89a5a" } end end,
  -- a peak in the wind
  function(t) t[#t + 1] = shape { kind = "polygon", color = "#9ab0d0", color2 = "#4a5a80", gradient = "vertical", soft = 1,
                                  points = { { 22, 62 }, { 44, 24 }, { 66, 62 } } }
              t[#t + 1] = shape { kind = "polygon", color = "#ffffff", soft = 1, points = { { 38, 34 }, { 44, 24 }, { 50, 34 } } } end,
  -- a crystal
  function(t) t[#t + 1] = shape { kind = "polygon", color = "#bfe4ff", color2 = "#3a7ad0", gradient = "horizontal", soft = 1,
                                  points = { { 36, 64 }, { 34, 36 }, { 44, 20 }, { 54, 36 }, { 52, 64 } } } end,
  -- a horn
  function(t) t[#t + 1] = shape { kind = "polygon", color = "#f4e4c0", color2 = "#b8955e", gradient = "horizontal", soft = 1,
                                  points = { { 24, 58 }, { 30, 50 }, { 56, 36 }, { 64, 26 }, { 66, 40 }, { 34, 62 } } } end,
  -- a tower under a star
  function(t) t[#t + 1] = shape { kind = "rect", x = 44, y = 52, w = 16, h = 34, color = "#c8b0e8", color2 = "#6a4a9a", gradient = "horizontal" }
              t[#t + 1] = shape { kind = "polygon", color = "#8a6ac0", soft = 1, points = { { 34, 36 }, { 44, 24 }, { 54, 36 } } }
              t[#t + 1] = glow { x = 44, y = 16, radius = 3, halo = 10, color = "#ffffff", strength = 1 } end,
}
for k, p in ipairs(places) do
  -- The glow fades out inside the picture's circle, not at its square.
  local t = { out = dir .. "place" .. k .. ".png", width = 88, height = 88, feather = 10, feathershape = "ellipse",
              glow { x = 44, y = 44, radius = 0, halo = 44, color = p.glow, strength = 0.8 },
              shape { kind = "circle", x = 44, y = 44, r = 30, color = "#f4e6c4", color2 = "#c8a468", gradient = "radial", soft = 1 },
              shape { kind = "ring", x = 44, y = 44, r = 30, thickness = 3, color = "#6a4a24", soft = 1 } }
  emblems[k](t)
  add(picture(t))
end

-- The place of the moment, as the window shows it.
local views = {
  { top = "#2a3a6a", bottom = "#f0b080", hill = "#4a6a4a", feature = function(t)
      for i = 0, 2 do t[#t + 1] = shape { kind = "rect", x = 60 + i * 30, y = 96, w = 20, h = 18, color = "#e8d2a4" }
                      t[#t + 1] = shape { kind = "polygon", color = "#8a4a24", points = { { 48 + i * 30, 88 }, { 60 + i * 30, 76 }, { 72 + i * 30, 88 } } } end end },
  { top = "#1a3a2a", bottom = "#a0d0a0", hill = "#2a5a34", feature = function(t)
      t[#t + 1] = trees { kind = "round", count = 6, x = { 10, 170 }, base = { 110, 126 }, height = { 50, 80 }, color = "#3a6a34", light = "#8ac070", shadow = "#1a3018" } end },
  { top = "#3a5a8a", bottom = "#f4d8a0", hill = "#5a7a44", feature = function(t)
      t[#t + 1] = water { y = 104, color = "#5a7aa0", deep = "#2a3a60" }
      t[#t + 1] = shape { kind = "rect", x = 120, y = 80, w = 30, h = 36, color = "#c8a878" }
      t[#t + 1] = shape { kind = "ring", x = 100, y = 92, r = 16, thickness = 4, color = "#6a4a24" } end },
  { top = "#2a3060", bottom = "#f0a98a", hill = "#6d5f9a", feature = function(t)
      t[#t + 1] = hills { y = 90, amplitude = 60, scale = 80, ridged = true, color = "#8a7ab0", color2 = "#403e74", rim = "#f6c6b0" } end },
  { top = "#101830", bottom = "#203060", hill = "#202840", feature = function(t)
      t[#t + 1] = crystals { x = 90, base = 120, height = 70, count = 5, color = "#9fd0ff", glow = 0.9 } end },
  { top = "#3a6a9a", bottom = "#f4e0b0", hill = "#c8b088", feature = function(t)
      t[#t + 1] = water { y = 96, color = "#4a8ab0", deep = "#1a4a70", sparkle = 0.8 } end },
  { top = "#1a1030", bottom = "#6a4a9a", hill = "#2a2040", feature = function(t)
      t[#t + 1] = stars { count = 40, y = { 0, 70 }, size = 1 }
      t[#t + 1] = shape { kind = "rect", x = 90, y = 80, w = 24, h = 80, color = "#c8b0e8", color2 = "#5a3a8a", gradient = "horizontal" }
      t[#t + 1] = glow { x = 90, y = 34, radius = 4, halo = 24, color = "#ffffff", strength = 1 } end },
}
for k, v in ipairs(views) do
  local t = { out = dir .. "view" .. k .. ".png", width = 180, height = 130,
              sky { top = v.top, bottom = v.bottom, horizon = 100 },
              hills { y = 100, amplitude = 30, scale = 90, color = v.hill, color2 = "#101010" } }
  v.feature(t)
  t[#t + 1] = vignette { strength = 0.5 }
  add(picture(t))
end

-- The items and the empty socket.
local items = {
  key = function(t) t[#t + 1] = shape { kind = "ring", x = 20, y = 28, r = 9, thickness = 4, color = "#e8c070" }
                    t[#t + 1] = shape { kind = "rect", x = 38, y = 28, w = 24, h = 5, color = "#e8c070" }
                    t[#t + 1] = shape { kind = "rect", x = 44, y = 33, w = 4, h = 8, color = "#e8c070" } end,
  leaf = function(t) t[#t + 1] = shape { kind = "ellipse", x = 28, y = 28, rx = 20, ry = 11, rotate = 0.12, color = "#8ad07a", color2 = "#3a7a34", gradient = "radial" }
                     t[#t + 1] = shape { kind = "rect", x = 28, y = 28, w = 34, h = 2, rotate = 0.12, color = "#2a5a24" } end,
  wheel = function(t) t[#t + 1] = shape { kind = "ring", x = 28, y = 28, r = 16, thickness = 4, color = "#c89a5a" }
                      t[#t + 1] = shape { kind = "rect", x = 28, y = 28, w = 32, h = 3, color = "#c89a5a" }
                      t[#t + 1] = shape { kind = "rect", x = 28, y = 28, w = 3, h = 32, color = "#c89a5a" } end,
  feather = function(t) t[#t + 1] = shape { kind = "ellipse", x = 28, y = 28, rx = 7, ry = 22, rotate = 0.1, color = "#f4f8ff", color2 = "#9ab0d0", gradient = "horizontal" } end,
  crystal = function(t) t[#t + 1] = shape { kind = "polygon", color = "#bfe4ff", color2 = "#3a7ad0", gradient = "horizontal", points = { { 20, 48 }, { 18, 22 }, { 28, 8 }, { 38, 22 }, { 36, 48 } } } end,
  shell = function(t) t[#t + 1] = shape { kind = "ellipse", x = 28, y = 30, rx = 20, ry = 16, color = "#ffe0d0", color2 = "#d89a8a", gradient = "radial" }
                      for i = -2, 2 do t[#t + 1] = shape { kind = "rect", x = 28 + i * 6, y = 30, w = 2, h = 24, rotate = i * 0.03, color = "#b87a6a" } end end,
  star = function(t) t[#t + 1] = glow { x = 28, y = 28, radius = 6, halo = 24, color = "#e0b0ff", strength = 1 } end,
}
for k, p in ipairs(places) do
  local t = { out = dir .. "item" .. k .. ".png", width = 56, height = 56, feather = 6, feathershape = "ellipse",
              shape { kind = "circle", x = 28, y = 28, r = 22, color = "#fff0c0", alpha = 0.25, soft = 8 } }
  items[p.item](t)
  add(picture(t))
end
add(picture {
  out = dir .. "socket.png", width = 56, height = 56,
  shape { kind = "circle", x = 28, y = 28, r = 24, color = "#1a0e06", color2 = "#4a2e16", gradient = "radial", soft = 1 },
  shape { kind = "ring", x = 28, y = 28, r = 24, thickness = 2.5, color = "#d8b070", alpha = 0.7, soft = 1 },
})

-- The magics' gems for the compass: earth, air, water, fire, aether.
local gems = { { "#7ed88a", "#2a6a34" }, { "#eef8ff", "#8aa8c8" }, { "#7ab8ff", "#1a4a9a" }, { "#ffa060", "#a02a10" }, { "#d8a8ff", "#5a2a9a" } }
for i, g in ipairs(gems) do
  add(picture {
    out = dir .. "magic" .. (i - 1) .. ".png", width = 48, height = 48, feather = 8, feathershape = "ellipse",
    glow { x = 24, y = 24, radius = 0, halo = 24, color = g[1], strength = 0.7 },
    shape { kind = "circle", x = 24, y = 24, r = 15, color = g[1], color2 = g[2], gradient = "radial", soft = 1 },
    shape { kind = "circle", x = 19, y = 19, r = 5, color = "#ffffff", alpha = 0.6, soft = 3 },
  })
end

-- --- the candle and the cat ------------------------------------------------------

add(sheet {
  out = dir .. "flame", frames = 8, width = 40, height = 64, frametime = 90, regx = 20, regy = 60,
  glow { x = 20, y = wave(34, 38), radius = 0, halo = wave(18, 22), color = "#ffb040", strength = 0.6 },
  shape { kind = "polygon", color = "#fff4c0", color2 = "#ff9a30", gradient = "vertical", soft = 1.5,
          points = { { 13, 56 }, { 14, 44 }, { wave(17, 23), 20 }, { 26, 44 }, { 27, 56 } } },
  shape { kind = "ellipse", x = 20, y = 52, rx = 4, ry = 6, color = "#6aa0ff", alpha = 0.6, soft = 1.5 },
})
add(sheet {
  out = dir .. "catear", frames = 8, width = 24, height = 24, frametime = 110, regx = 12, regy = 22,
  shape { kind = "polygon", color = "#2a2028", soft = 1,
          points = { { 4, 22 }, { wave(10, 14, 1), wave(2, 7, 1) }, { 20, 22 } } },
})
add(sheet {
  out = dir .. "cateyes", frames = 12, width = 28, height = 12, frametime = 150, regx = 14, regy = 6,
  shape { kind = "ellipse", x = 8, y = 6, rx = 4, ry = function(t) return t > 0.85 and 0.6 or 3 end, color = "#d8f060", soft = 1 },
  shape { kind = "ellipse", x = 20, y = 6, rx = 4, ry = function(t) return t > 0.85 and 0.6 or 3 end, color = "#d8f060", soft = 1 },
})

-- --- the description -------------------------------------------------------------

local locations, paths, magics, particlepaths = {}, {}, {}, {}
for k, p in ipairs(places) do
  locations[string.format("location%02d", k)] = {
    filledimage = img .. "place" .. k .. ".png", x = p.x, y = p.y,
    image = img .. "view" .. k .. ".png",
    itemimage = img .. "item" .. k .. ".png", itemblank = img .. "socket.png",
    itemx = socketX(k), itemy = socketY, unlocksmagic = unlocks(k),
  }
  paths[string.format("path%02d", k)] = { image = img .. "path" .. k .. ".png", x = roads[k].x, y = roads[k].y }
end
for i = 0, 4 do
  local m = marker(i)
  magics[string.format("magic%02d", i)] = { image = img .. "magic" .. i .. ".png", x = m.x, y = m.y }
end
-- Arriving at place c from c - 1: from its item's socket to place c, by
-- way of the new magic's gem when c - 1 gave one.
for c = 2, 7 do
  local from = { x = socketX(c - 1), y = socketY }
  local to = places[c]
  local pts = { point01 = from, point02 = { x = to.x, y = to.y }, point03 = { x = to.x, y = to.y } }
  if unlocks(c - 1) then
    pts.point03 = marker(c - 2)
    pts.point04 = { x = to.x, y = to.y }
  end
  particlepaths[string.format("loc%02d", c - 1)] = pts
end

add(luatable {
  out = "assets/scripts/mapinfo.lua",
  comment = "The world map's description (the map window's own keys), made by\n" ..
            "tools/contentkit/recipes/worldmap.lua. scripts/map.lua adds the place reached and the buttons.",
  globals = {
    gMapInfo = {
      -- Centred above the pointer: the hand is drawn below its point, and
      -- its fingertip meets only the box's border.
      tooltipmap = {
        font = { "fonts/default.mvec", 24, { 1, 0.95, 0.85, 1 } }, w = 360, h = 40, position = 1,
        backgroundcolor = { 0.16, 0.1, 0.05, 0.85 }, borderwidth = 12, borderheight = 6,
        timeinitialwait = 250, timevisible = 0, timefade = 150, minx = 8, miny = 8, maxx = 1016, maxy = 760,
      },
      tooltipcolor = { 0.16, 0.1, 0.05, 0.85 },
      background = img .. "map.jpg",
      arcamount = 70, particlesflytime = 1100,
      ballx = ball.x, bally = ball.y, bobamount = 3, bobtime = 1600,
      soundflyto = "map_fly", soundhighlight = "map_chime",
      particleshighlightitems = "fx/map_highlight.lua", particleshighlightloc = "fx/map_highlight.lua",
      particlessmoke = "fx/map_smoke.lua", particlesembers = "fx/map_embers.lua",
      candleparticlesx = candle.x, candleparticlesy = candle.y - 10,
      particlesflytoo = "fx/map_trail.lua",
      locationfadetime = 900,
      candleflame = { image = img .. "flame", x = candle.x, y = candle.y + 10, animation = "wrap", framespeed = 90 },
      catsear = { image = img .. "catear", x = 222, y = 620, animation = "wrap", framespeed = 110 },
      catseyes = { image = img .. "cateyes", x = 210, y = 640, animation = "wrap", framespeed = 150 },
      particlepaths = particlepaths, magics = magics, paths = paths, locations = locations,
    },
  },
})

return assets
