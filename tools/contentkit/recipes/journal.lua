-- The journal: an open book of old parchment on a dark writing desk, its
-- ribbon bookmarks (the tab buttons), page arrows, close, help and skip
-- buttons, the skip timer bar, the portraits' frame sheet the goals pages
-- measure their lines with, and the world map of the map tab with its
-- location seals and the dotted roads between them. Writes
-- "assets/scripts/journal/journalmap.lua", the map tab's script.
local dir = "assets/images/journal/"

-- The seven locations on the map picture's own pixels, and where the map
-- sits on the screen (its centre).
local mapW, mapH = 720, 470
local mapX, mapY = 512, 396
local places = {
  { 120, 300 }, { 236, 262 }, { 490, 300 }, { 402, 112 }, { 320, 186 }, { 650, 250 }, { 600, 104 },
}

local function onScreen(p)
  return mapX - mapW / 2 + p[1], mapY - mapH / 2 + p[2]
end

local function page(x, w, flip)
  return shape { kind = "rect", x = x, y = 392, w = w, h = 640, corner = 18,
                 color = flip and "#efe0bd" or "#f3e6c6", color2 = flip and "#d9c49a" or "#dcc8a0",
                 gradient = "horizontal", soft = 2 }
end

-- Both pages are plain paper: the map and the magic board lie over them and
-- leave the right page's outer side bare, where ruled lines would show.
local book = picture {
  out = dir .. "book.jpg", width = 1024, height = 768, quality = 85,
  sky { top = "#2a1a12", bottom = "#120a06", horizon = 768 },
  glow { x = 300, y = 120, radius = 0, halo = 700, color = "#ffcf8a", strength = 0.25 },
  -- the leather cover under the pages
  shape { kind = "rect", x = 512, y = 396, w = 980, h = 700, corner = 26, color = "#5a2718", color2 = "#3a170d",
          gradient = "vertical", soft = 3 },
  shape { kind = "rect", x = 512, y = 396, w = 956, h = 676, corner = 22, color = "#000000", alpha = 0.25, soft = 10 },
  page(272, 470, false), page(752, 470, true),
  -- the gutter's shadow and the page edges
  shape { kind = "rect", x = 512, y = 392, w = 60, h = 640, color = "#5b3f22", alpha = 0.45, soft = 22 },
  shape { kind = "rect", x = 512, y = 392, w = 4, h = 640, color = "#3c2a16", alpha = 0.6, soft = 1 },
  shape { kind = "rect", x = 272, y = 716, w = 462, h = 6, color = "#c8b185", soft = 1 },
  shape { kind = "rect", x = 752, y = 716, w = 462, h = 6, color = "#c8b185", soft = 1 },
  vignette { strength = 0.3, radius = 0.7 },
  grain { amount = 0.015 },
}
-- A ribbon bookmark hanging from the book's top edge, notched at its foot.
local function ribbon(out, color, color2, lit)
  return picture {
    out = out, width = 64, height = 110,
    shape { kind = "polygon", points = { { 10, 0 }, { 54, 0 }, { 54, 104 }, { 32, 88 }, { 10, 104 } },
            color = color, color2 = color2, gradient = "vertical", soft = 1.2 },
    shape { kind = "rect", x = 32, y = 44, w = 4, h = 84, color = "#ffffff", alpha = lit and 0.35 or 0.15, soft = 2 },
    shape { kind = "polygon", points = { { 10, 0 }, { 54, 0 }, { 54, 8 }, { 10, 8 } }, color = "#000000",
            alpha = 0.3, soft = 3 },
  }
end

-- A round brass button with a symbol drawn by the caller's shapes.
local function brass(out, size, symbol)
  local c = size / 2
  local t = { out = out, width = size, height = size,
              shape { kind = "circle", x = c + 1, y = c + 2, r = c - 3, color = "#00000080", soft = 3 },
              shape { kind = "circle", x = c, y = c, r = c - 3, color = "#e8c878", color2 = "#8a6226",
                      gradient = "radial", soft = 1.2 },
              shape { kind = "ring", x = c, y = c, r = c - 5, thickness = 2, color = "#5a3c12", soft = 1 } }
  for _, s in ipairs(symbol(c)) do t[#t + 1] = s end
  return picture(t)
end

local ink = "#3b2410"

-- A page arrow: its tip points the way dir goes (-1 left, 1 right).
local function arrow(out, dir)
  return brass(out, 48, function(c)
    local s = dir
    return { shape { kind = "polygon", color = ink, soft = 1,
                     points = { { c + 9 * s, c }, { c - 6 * s, c - 11 }, { c - 6 * s, c + 11 } } } }
  end)
end

-- The skip timer bar: left cap, right cap, empty track, filled track.
local function only(i, value)
  return function(t)
    return math.floor(t * 4 + 0.5) == i and value or 0
  end
end
local bar = sheet {
  out = dir .. "skipbar", frames = 4, width = 16, height = 12, columns = 4, loop = false,
  shape { kind = "circle", x = 12, y = 6, r = 5, color = "#5a3c12", alpha = only(0, 1) },
  shape { kind = "circle", x = 4, y = 6, r = 5, color = "#5a3c12", alpha = only(1, 1) },
  shape { kind = "rect", x = 8, y = 6, w = 16, h = 6, color = "#5a3c12", alpha = only(2, 1) },
  shape { kind = "rect", x = 8, y = 6, w = 16, h = 6, color = "#ffd466", color2 = "#c07a1c",
          gradient = "vertical", alpha = only(3, 1) },
}

-- The portraits' sheet: one 40-pixel cameo per character number.
local portraits = sheet {
  out = dir .. "portraits", frames = 8, width = 40, height = 40, columns = 8, loop = false,
  shape { kind = "circle", x = 20, y = 20, r = 18, color = "#7a5a3a", color2 = "#3a2616", gradient = "radial" },
  shape { kind = "circle", x = 20, y = 16, r = 7, color = "#e9d7b4", alpha = 0.8 },
  shape { kind = "ellipse", x = 20, y = 32, rx = 11, ry = 7, color = "#e9d7b4", alpha = 0.8 },
}

-- The world map: a sea-girt land on parchment, with its mountains, woods,
-- a lake and its river, and a compass rose.
local coast = {}
do
  local cx, cy, n = 372, 240, 72
  for i = 0, n - 1 do
    local a = i / n * 2 * math.pi
    local r = 1 + 0.1 * math.sin(a * 5 + 0.7) + 0.06 * math.sin(a * 11 + 2.1) + 0.035 * math.sin(a * 23)
    coast[#coast + 1] = { cx + math.cos(a) * 318 * r, cy + math.sin(a) * 196 * r }
  end
end
local map = picture {
  out = dir .. "map.jpg", width = mapW, height = mapH, quality = 86,
  fill { color = "#e9d6ad" },
  shape { kind = "rect", x = mapW / 2, y = mapH / 2, w = mapW - 8, h = mapH - 8, corner = 10, color = "#a9c6c4",
          color2 = "#7ea2a6", gradient = "radial", soft = 4 },
  shape { kind = "polygon", points = coast, color = "#c9b281", soft = 10, alpha = 0.8 },
  shape { kind = "polygon", points = coast, color = "#ecdcb2", color2 = "#d8c08c", gradient = "radial", soft = 2 },
  shape { kind = "ellipse", x = 470, y = 214, rx = 40, ry = 20, color = "#8fb1b4", color2 = "#6c9298",
          gradient = "radial", soft = 3 },
  trees { count = 30, kind = "pine", x = { 170, 300 }, base = { 220, 300 }, height = { 12, 22 },
          color = "#4d6b3a", light = "#7d9a5a", seed = 7 },
  trees { count = 16, kind = "round", x = { 540, 660 }, base = { 300, 390 }, height = { 10, 18 },
          color = "#587a40", seed = 9 },
  vignette { strength = 0.4, radius = 0.75, color = "#6a4a22" },
  grain { amount = 0.02 },
}
-- Mountains round the summit of the winds, snow on their tops.
for i, m in ipairs({ { 360, 150, 34 }, { 402, 128, 42 }, { 446, 150, 30 }, { 330, 176, 24 }, { 470, 120, 26 } }) do
  local x, y, s = m[1], m[2], m[3]
  map[#map + 1] = shape { kind = "polygon", color = "#9a7d52", color2 = "#6e5636", gradient = "horizontal", soft = 1,
                          points = { { x - s, y + s * 0.6 }, { x, y - s * 0.7 }, { x + s, y + s * 0.6 } } }
  map[#map + 1] = shape { kind = "polygon", color = "#fbf6ea", soft = 1,
                          points = { { x - s * 0.3, y - s * 0.28 }, { x, y - s * 0.7 }, { x + s * 0.3, y - s * 0.28 } } }
end
-- The river from the lake down to the southern shore.
for i = 0, 40 do
  local f = i / 40
  map[#map + 1] = shape { kind = "circle", x = 470 + 60 * f + 14 * math.sin(f * 9), y = 232 + 190 * f,
                          r = 2.5 + 2 * f, color = "#7ea2a6" }
end
-- A compass rose in the south-western sea.
map[#map + 1] = shape { kind = "ring", x = 60, y = 410, r = 26, thickness = 2, color = "#5a4022", soft = 1 }
for q = 0, 3 do
  local a = q * math.pi / 2
  local c, n = math.cos(a), math.sin(a)
  local function at(px, py) return { 60 + px * c - py * n, 410 + px * n + py * c } end
  map[#map + 1] = shape { kind = "polygon", color = q == 0 and "#8a2418" or "#5a4022", soft = 1,
                          points = { at(0, -34), at(6, 0), at(0, 6), at(-6, 0) } }
end

local seal = picture {
  out = dir .. "seal.png", width = 36, height = 36,
  shape { kind = "circle", x = 19, y = 20, r = 14, color = "#00000060", soft = 3 },
  shape { kind = "circle", x = 18, y = 18, r = 14, color = "#d0402c", color2 = "#7a1a10", gradient = "radial", soft = 1.2 },
  shape { kind = "ring", x = 18, y = 18, r = 9, thickness = 2, color = "#ffb08a", alpha = 0.6, soft = 1 },
  shape { kind = "circle", x = 18, y = 18, r = 3, color = "#ffd0b0", alpha = 0.7 },
}

-- A dotted road between two places: a picture the size of its box, its
-- centre halfway.
local assets = { book, map, seal, bar, portraits,
  ribbon(dir .. "tab_magic.png", "#7a3ab0", "#3a1460", false),
  ribbon(dir .. "tab_magic_on.png", "#b676ff", "#6a34b0", true),
  ribbon(dir .. "tab_goals.png", "#2e6a3a", "#143a1c", false),
  ribbon(dir .. "tab_goals_on.png", "#5ac46e", "#2a7a3c", true),
  ribbon(dir .. "tab_map.png", "#2a4c8a", "#12244a", false),
  ribbon(dir .. "tab_map_on.png", "#5a8ee8", "#2a4c9a", true),
  arrow(dir .. "arrow_left.png", -1), arrow(dir .. "arrow_right.png", 1),
  brass(dir .. "close.png", 48, function(c)
    return { shape { kind = "rect", x = c, y = c, w = 24, h = 5, corner = 2, rotate = 0.125, color = ink },
             shape { kind = "rect", x = c, y = c, w = 24, h = 5, corner = 2, rotate = -0.125, color = ink } }
  end),
  brass(dir .. "help.png", 48, function(c)
    return { shape { kind = "ring", x = c, y = c - 5, r = 7, thickness = 4, color = ink },
             shape { kind = "rect", x = c + 4, y = c - 1, w = 8, h = 8, color = "#d6b060" },
             shape { kind = "rect", x = c, y = c + 5, w = 4, h = 7, color = ink },
             shape { kind = "circle", x = c, y = c + 13, r = 2.5, color = ink } }
  end),
  brass(dir .. "skip.png", 48, function(c)
    return { shape { kind = "polygon", color = ink, points = { { c - 11, c - 9 }, { c - 1, c }, { c - 11, c + 9 } } },
             shape { kind = "polygon", color = ink, points = { { c, c - 9 }, { c + 10, c }, { c, c + 9 } } } }
  end),
}

local locations, paths = {}, {}
for i, p in ipairs(places) do
  local x, y = onScreen(p)
  locations[string.format("location%02d", i - 1)] = { image = "images/journal/seal.png", x = x, y = y }
end
for i = 1, #places - 1 do
  local a, b = places[i], places[i + 1]
  local x0, y0 = math.min(a[1], b[1]) - 4, math.min(a[2], b[2]) - 4
  local w, h = math.abs(a[1] - b[1]) + 8, math.abs(a[2] - b[2]) + 8
  local road = { out = string.format("%spath%02d.png", dir, i - 1), width = w, height = h }
  local steps = math.floor(math.sqrt((b[1] - a[1]) ^ 2 + (b[2] - a[2]) ^ 2) / 12)
  for s = 1, steps - 1 do
    local f = s / steps
    road[#road + 1] = shape { kind = "circle", x = a[1] + (b[1] - a[1]) * f - x0, y = a[2] + (b[2] - a[2]) * f - y0,
                              r = 2.2, color = "#7a1a10", alpha = 0.8 }
  end
  assets[#assets + 1] = picture(road)
  local cx, cy = onScreen({ (a[1] + b[1]) / 2, (a[2] + b[2]) / 2 })
  paths[string.format("path%02d", i - 1)] = { image = string.format("images/journal/path%02d.png", i - 1),
                                                x = cx, y = cy }
end

assets[#assets + 1] = luatable {
  out = "assets/scripts/journal/journalmap.lua", name = "journalmap",
  comment = "The journal's world map: the map picture, a seal for each location, the roads between them.",
  value = { particles = "fx/journal/here.lua", map = { image = "images/journal/map.jpg", x = mapX, y = mapY },
            locations = locations, paths = paths },
}

return assets
