-- The crystal puzzle: a cavern whose floor bears a star, with a dais at each
-- of its five points. Once the five crystals stand on their daises they
-- light up in turn, and the player repeats the patterns they show; each
-- round draws one more line of the star in the crystals' light. Writes the
-- cavern with its daises, the place on each dais where its crystal goes (an
-- area), each crystal standing there (a layer), the crystals' lit images
-- (two frames: the lit crystal, and the shape that takes clicks), the lines
-- and glows the story events show, the trail's path round the star, the
-- chimes, and "scripts/minigames/crystalpuzzle.lua" for a scene named
-- "crystalpuzzle". A crystal's layer and frames share one box of 120 x 150
-- centred on its point of the star; its dais's area is a box of 150 x 200
-- with the same top, which reaches down over the dais.
local dir = "assets/images/puzzles/crystal/"
local img = "images/puzzles/crystal/"

-- Crystal n at the star's points, 1 at the top and going round
-- anticlockwise, so that 1, 4, 2, 5, 3 run along the star's lines.
local centre, radius = { x = 512, y = 352 }, 215
local colours = {
  { name = "green", lit = "#8dffbc", body = "#2f9a62", dark = "#0f4028", note = 1046.5 },
  { name = "white", lit = "#f4f8ff", body = "#aab6d2", dark = "#3e4866", note = 1174.7 },
  { name = "blue", lit = "#9fd0ff", body = "#3a6ed0", dark = "#142a60", note = 1318.5 },
  { name = "red", lit = "#ffa898", body = "#c83a3a", dark = "#501418", note = 1568.0 },
  { name = "yellow", lit = "#fff2a8", body = "#d8b43a", dark = "#5a4410", note = 1760.0 },
}
local at = {}
for n = 1, 5 do
  local a = math.rad(-90 - (n - 1) * 72)
  at[n] = { x = math.floor(centre.x + radius * math.cos(a) + 0.5), y = math.floor(centre.y + radius * math.sin(a) + 0.5) }
end
local star = { 1, 4, 2, 5, 3, 1 }
-- The line each pair of crystals draws, as the story events name it.
local lines = { { 1, 3, "green" }, { 1, 4, "red" }, { 2, 4, "white" }, { 2, 5, "yellow" }, { 3, 5, "blue" } }

local fw, fh = 120, 150   -- a crystal's box; the crystal's centre is the box's
local dw, dh = 150, 200   -- a dais's area: the crystal's box widened, and down over the dais

-- A sheet's frames are painted from the same layers at t = 0 and t = 0.5:
-- these keep a layer to one of them.
local function first(a) return function(t) return t < 0.25 and a or 0 end end
local function second(a) return function(t) return t >= 0.25 and a or 0 end end

local function shard(cx, base, h, w, lean, body, dark, alpha)
  return shape { kind = "polygon", color = body, color2 = dark, gradient = "horizontal", alpha = alpha, soft = 1,
                 points = { { cx - w, base }, { cx - w * 0.9, base - h * 0.7 }, { cx + lean, base - h },
                            { cx + w * 0.9, base - h * 0.7 }, { cx + w, base } } }
end

-- The crystal painted into t: three shards, the middle one tallest; lit, a
-- halo of its colour and a bright core. alpha: a number or a function of t.
local function crystal_layers(t, cx, cy, c, lit, alpha)
  local base = cy + 54
  local body, dark = c.body, c.dark
  if lit then
    body, dark = c.lit, c.body
    t[#t + 1] = glow { x = cx, y = cy - 4, halo = 24, color = c.lit, strength = alpha }
  end
  t[#t + 1] = shard(cx - 21, base, 62, 11, -8, body, dark, alpha)
  t[#t + 1] = shard(cx + 21, base, 72, 12, 7, body, dark, alpha)
  t[#t + 1] = shard(cx, base, 106, 16, 0, body, dark, alpha)
  t[#t + 1] = shape { kind = "polygon", color = "#ffffff", alpha = lit and alpha or 0.35, soft = 1,
                      points = { { cx - 2, base - 98 }, { cx + 6, base - 62 }, { cx + 1, base - 22 } } }
  if lit then t[#t + 1] = glow { x = cx, y = cy - 16, halo = 22, color = "#ffffff", strength = alpha } end
end

-- A dais whose top is at (x, y): its stone and its lit rim.
local function dais_layers(t, x, y)
  t[#t + 1] = shape { kind = "rect", x = x, y = y + 24, w = 104, h = 40, corner = 6, color = "#5a5480",
                      color2 = "#2a2444" }
  t[#t + 1] = shape { kind = "ellipse", x = x, y = y + 4, rx = 54, ry = 13, color = "#847ea8", color2 = "#4a4470" }
  t[#t + 1] = shape { kind = "ellipse", x = x, y = y + 3, rx = 46, ry = 9, color = "#a898ff", alpha = 0.2, soft = 3 }
end

local assets = {}

-- The cavern: dark walls over a pool of violet light, the star cut into
-- its floor.
local cavern = {
  out = dir .. "background.jpg", width = 1024, height = 768, seed = 5, quality = 84,
  sky { stops = { { y = 0, color = "#0a0b1c" }, { y = 300, color = "#1d1a3a" }, { y = 768, color = "#0c0a18" } } },
  glow { x = 512, y = 380, radius = 0, halo = 420, color = "#5a4a9a", strength = 0.55 },
  shape { kind = "ellipse", x = 512, y = 420, rx = 440, ry = 300, color = "#2c2850", color2 = "#120f24",
          gradient = "radial", soft = 40 },
  shape { kind = "ring", x = centre.x, y = centre.y, r = radius + 46, thickness = 5, color = "#8c7ce0", alpha = 0.35,
          soft = 2 },
  shape { kind = "ring", x = centre.x, y = centre.y, r = radius + 56, thickness = 2, color = "#8c7ce0", alpha = 0.25,
          soft = 1.5 },
}
for i = 1, 5 do
  local p, q = at[star[i]], at[star[i + 1]]
  local dx, dy = q.x - p.x, q.y - p.y
  local len = math.sqrt(dx * dx + dy * dy)
  local nx, ny = -dy / len * 2.5, dx / len * 2.5
  cavern[#cavern + 1] = shape { kind = "polygon", color = "#a898ff", alpha = 0.28, soft = 1.5,
                                points = { { p.x + nx, p.y + ny }, { q.x + nx, q.y + ny }, { q.x - nx, q.y - ny },
                                           { p.x - nx, p.y - ny } } }
end
for i = 0, 11 do
  local x = 30 + i * 88 + (i * 37) % 23
  local h = 50 + (i * 53) % 90
  cavern[#cavern + 1] = shape { kind = "polygon", color = "#2e2a52", color2 = "#0e0c1e", gradient = "vertical",
                                points = { { x - 20, 0 }, { x + 20, 0 }, { x + 3, h }, { x - 2, h } } }
end
cavern[#cavern + 1] = rocks { count = 4, x = { 20, 200 }, base = { 640, 760 }, size = { 60, 120 }, color = "#302a50",
                              light = "#8070c8", shadow = "#0c0a18", lightfrom = "right" }
cavern[#cavern + 1] = rocks { count = 4, x = { 824, 1004 }, base = { 640, 760 }, size = { 60, 120 },
                              color = "#302a50", light = "#8070c8", shadow = "#0c0a18", lightfrom = "left" }
cavern[#cavern + 1] = crystals { x = 80, base = 610, height = 90, count = 4, color = "#8a7aff", glow = 0.5 }
-- Clear of the HUD's pentagram at the bottom right, which would hide it.
cavern[#cavern + 1] = crystals { x = 760, base = 628, height = 70, count = 3, color = "#7ac8ff", glow = 0.5 }
-- The five daises.
for n = 1, 5 do
  local x, y = at[n].x, at[n].y + 54
  cavern[#cavern + 1] = shape { kind = "ellipse", x = x + 4, y = y + 44, rx = 64, ry = 14, color = "#000000",
                                alpha = 0.55, soft = 8 }
  dais_layers(cavern, x, y)
end
cavern[#cavern + 1] = vignette { strength = 0.5 }
assets[#assets + 1] = picture(cavern)

for n, c in ipairs(colours) do
  -- Where the crystal goes: the dais the background paints and the
  -- crystal's shape over it, the hit mask and highlight of an area the
  -- location completes once the crystal is placed (its box wider and
  -- taller than the crystal's, with room for the glow) ...
  local place = { out = dir .. "dais_" .. c.name, width = dw, height = dh, highlight = c.lit, picture = false }
  dais_layers(place, dw / 2, fh / 2 + 54)
  place[#place + 1] = glow { x = dw / 2, y = fh / 2 + 52, halo = 14, color = c.lit, strength = 0.5 }
  crystal_layers(place, dw / 2, fh / 2, { body = c.lit, dark = c.body }, false, 0.55)
  assets[#assets + 1] = area(place)
  -- ... and the crystal standing there.
  local stand = { out = dir .. "crystalstand_" .. c.name .. ".png", width = fw, height = fh }
  crystal_layers(stand, fw / 2, fh / 2, c, false, 1)
  assets[#assets + 1] = picture(stand)

  -- The lit crystal (first frame) and the shape that takes clicks (second).
  local sheetT = { out = dir .. "crystal_" .. c.name, frames = 2, width = fw, height = fh, frametime = 1000,
                   loop = false,
                   shape { kind = "rect", x = fw / 2, y = fh / 2 + 6, w = 70, h = 120, corner = 20, color = "#ffffff",
                           alpha = second(1) } }
  crystal_layers(sheetT, fw / 2, fh / 2, c, true, first(1))
  assets[#assets + 1] = sheet(sheetT)

  -- The glow round a crystal whose line is drawn.
  assets[#assets + 1] = picture {
    out = dir .. "glow_" .. c.name .. ".png", width = 200, height = 200,
    glow { x = 100, y = 100, halo = 96, color = c.lit, strength = 0.8 },
  }
  -- Its chime.
  assets[#assets + 1] = sound {
    out = "assets/audio/" .. (3 + n) .. ".ogg", seconds = 1.4, peak = 0.7,
    chime { freq = c.note, decay = 0.7, amp = 0.6 },
    chime { at = 0.02, freq = c.note * 1.5, decay = 0.5, amp = 0.2 },
  }
end

-- The star's lines, each a beam of light between two crystals.
local beams = {}
for _, l in ipairs(lines) do
  local p, q = at[l[1]], at[l[2]]
  local x0, y0 = math.min(p.x, q.x) - 24, math.min(p.y, q.y) - 24
  local x1, y1 = math.max(p.x, q.x) + 24, math.max(p.y, q.y) + 24
  local dx, dy = q.x - p.x, q.y - p.y
  local len = math.sqrt(dx * dx + dy * dy)
  local function band(w, colour, alpha)
    local nx, ny = -dy / len * w, dx / len * w
    return shape { kind = "polygon", color = colour, alpha = alpha,
                   points = { { p.x - x0 + nx, p.y - y0 + ny }, { q.x - x0 + nx, q.y - y0 + ny },
                              { q.x - x0 - nx, q.y - y0 - ny }, { p.x - x0 - nx, p.y - y0 - ny } } }
  end
  local c
  for _, k in ipairs(colours) do if k.name == l[3] then c = k end end
  -- A soft beam: glows all along the line, then a bright core.
  local beam = { out = dir .. "beam_" .. l[3] .. ".png", width = x1 - x0, height = y1 - y0 }
  local steps = math.floor(len / 6)
  for i = 0, steps do
    local f = i / steps
    beam[#beam + 1] = glow { x = p.x - x0 + dx * f, y = p.y - y0 + dy * f, halo = 8, color = c.lit, strength = 0.3 }
  end
  beam[#beam + 1] = band(2.5, c.lit, 0.9)
  beam[#beam + 1] = band(1, "#ffffff", 0.9)
  assets[#assets + 1] = picture(beam)
  beams[l[3]] = { x = x0, y = y0 }
end

-- The finale's trail runs round the star.
local points = {}
for i, n in ipairs(star) do points[i] = { at[n].x, at[n].y } end
assets[#assets + 1] = path { out = "assets/scripts/minigames/crystalpuzzle_star.path", points = points }

-- The chime of the pointer over a crystal.
assets[#assets + 1] = sound {
  out = "assets/audio/9.ogg", seconds = 0.8, peak = 0.5,
  chime { freq = 2637, decay = 0.3, amp = 0.3 },
  noise { duration = 0.3, filter = "highpass", from = 5000, amp = 0.05, attack = 0.01, release = 0.25 },
}

-- The description the scene reads.
local description = {
  sound = { sounds = { "puzzle_crystalhover" } },
  particles = "fx/puzzles/startrail.lua",
  path = "scripts/minigames/crystalpuzzle_star.path",
  crystals = {},
  crystalinfo = { timeonfade = 150, timeofffade = 300, timeflash = 160 },
  patterninfofirst = { idletimermax = 700, sequencetimermax = 650 },
  patterninfo = { idletimermax = 500, sequencetimermax = 600 },
  particletable = {},
}
for n, c in ipairs(colours) do
  description.crystals[string.format("crystal%02d", n - 1)] = {
    x = at[n].x, y = at[n].y, image = img .. "crystal_" .. c.name .. ".xml",
    sound = { sounds = { "puzzle_chime" .. n } } }
  description.particletable[c.name] = { x = at[n].x, y = at[n].y }
end
assets[#assets + 1] = luatable {
  out = "assets/scripts/minigames/crystalpuzzle.lua",
  comment = "The crystal puzzle's description for a scene named \"crystalpuzzle\" (kind\n" ..
            "\"crystalpuzzlescene\"), made by tools/contentkit/recipes/puzzle_crystal.lua. The standing\n" ..
            "crystals (crystalstand_<colour>.png) go at: " .. (function()
              local s = {}
              for n, c in ipairs(colours) do s[n] = c.name .. " " .. (at[n].x - fw / 2) .. "," .. (at[n].y - fh / 2) end
              return table.concat(s, "; ")
            end)() .. ";\nthe dais areas (dais_<colour>) " .. (dw - fw) / 2 .. " pixels left of them; the lines\n" ..
            "(beam_<colour>.png) at: " .. (function()
              local s = {}
              for _, l in ipairs(lines) do s[#s + 1] = l[3] .. " " .. beams[l[3]].x .. "," .. beams[l[3]].y end
              return table.concat(s, "; ")
            end)() .. ".",
  globals = {
    gs_cursorHandClosed = "cursor_handclosed", gs_cursorPointer = "cursor_pointer",
    gs_cursorDefaultBusy = "cursor_busy",
    timebetweenflashes = 110, numberofrounds = 1, minblinktime = 1800,
    crystalpuzzle = description,
  },
}
return assets
