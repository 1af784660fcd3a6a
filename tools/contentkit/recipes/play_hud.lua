-- The play screen's HUD: a band of night-blue stone with a gold rim along
-- the foot of the screen; at its right a bronze disc cut with a pentagram,
-- a socket at each point where the gem of a magic sits (aether at the top,
-- then fire, earth, air and water clockwise); at its left a glass vial, the
-- hint meter, that fills with golden light; beside it the journal, and the
-- inventory strip between its two arrows; in the top right corner the
-- button that asks for the pause. Writes the pictures, the meter's
-- three layers, the magics' held hums and the hot spots' sounds, and
-- "scripts/play/hud.lua": the HUD's description (kPlayHud, kPlayHudButtons),
-- the magics' ("magicinventory") and the scene entities' description
-- tables (kPlayEntityInfo). The places below are the screen's (1024 x 768).
local dir = "assets/images/hud/"
local img = "images/hud/"

local band = 648                      -- the band's top edge
local star = { x = 906, y = 660 }      -- the pentagram's centre
local arm = 74                         -- from the centre to a gem
local meter = { x = 70, y = 702 }      -- the vial's centre
local bar = { x = 362, y = 755 }       -- the progress bar's top left (260 x 8)

-- The magics in index order, with the angle of their point on the star
-- (clockwise from the top, in fifths of a turn) and their colours.
local magics = {
  { key = "earth", point = 2, light = "#a8f08a", body = "#3f9a43", dark = "#124418", grey = "#7f8a7c",
    rgb = { 0.45, 0.85, 0.4 }, hum = 110.0 },
  { key = "air", point = 3, light = "#ffffff", body = "#b8d8ea", dark = "#4f7590", grey = "#9aa4aa",
    rgb = { 0.85, 0.95, 1.0 }, hum = 196.0 },
  { key = "water", point = 4, light = "#b4e0ff", body = "#3a7ee0", dark = "#0e2a66", grey = "#7c8494",
    rgb = { 0.35, 0.6, 1.0 }, hum = 146.8 },
  { key = "fire", point = 1, light = "#ffd08a", body = "#e5502a", dark = "#5e1006", grey = "#94827c",
    rgb = { 1.0, 0.45, 0.15 }, hum = 164.8 },
  { key = "aether", point = 0, light = "#f0dcff", body = "#9a5ce0", dark = "#34106a", grey = "#8c849a",
    rgb = { 0.7, 0.45, 1.0 }, hum = 130.8 },
}
for _, m in ipairs(magics) do
  local a = m.point * 2 * math.pi / 5
  m.x = math.floor(star.x + arm * math.sin(a) + 0.5)
  m.y = math.floor(star.y - arm * math.cos(a) + 0.5)
end

local function octagon(x, y, r, turn)
  local points = {}
  for i = 0, 7 do
    local a = (i + (turn or 0.5)) * math.pi / 4
    points[#points + 1] = { x + r * math.cos(a), y + r * math.sin(a) }
  end
  return points
end

local assets = {}
local function add(a) assets[#assets + 1] = a end

-- --- the band, its rim and the progress bar -------------------------------------------------

-- The band rises into a round mount behind the star; above it all is clear.
local top = 96  -- the band's top in the picture, which stands at y = 552
add(picture {
  out = dir .. "hud_bg.png", width = 1024, height = 216,
  shape { kind = "circle", x = star.x, y = 108, r = 116, color = "#000000", alpha = 0.45, soft = 10 },
  shape { kind = "circle", x = star.x, y = 108, r = 110, color = "#2c2558", color2 = "#100c26", gradient = "radial" },
  shape { kind = "rect", x = 512, y = top + 60, w = 1024, h = 120, color = "#2a2452", color2 = "#0f0c22",
          gradient = "vertical", soft = 0.5 },
  shape { kind = "ring", x = star.x, y = 108, r = 110, thickness = 3, color = "#c9a45a", soft = 1 },
  -- The strip's recess and the vial's niche.
  shape { kind = "rect", x = 492, y = top + 60, w = 548, h = 100, corner = 18, color = "#07061a", alpha = 0.55, soft = 3 },
  shape { kind = "rect", x = 492, y = top + 61, w = 540, h = 92, corner = 16, color = "#3a3270", alpha = 0.25, soft = 6 },
  shape { kind = "rect", x = meter.x, y = top + 56, w = 86, h = 112, corner = 20, color = "#07061a", alpha = 0.5, soft = 4 },
  -- Faint stars in the stone.
  stars { count = 60, x = { 0, 1024 }, y = { top + 8, 214 }, size = 0.9, brightness = 0.35 },
  -- The progress bar's track: a groove as long as the whole bar, the bar
  -- faint in it, so that the part found fills a gauge of the place (the
  -- bar itself is drawn over it as far as the items found reach).
  shape { kind = "rect", x = bar.x + 130, y = bar.y - (band - top) + 4, w = 264, h = 10, corner = 5,
          color = "#07061a", soft = 0.8 },
  shape { kind = "rect", x = bar.x + 130, y = bar.y - (band - top) + 4, w = 258, h = 6, corner = 3,
          color = "#fff0b8", color2 = "#d29a3a", gradient = "vertical", alpha = 0.22, soft = 0.8 },
})
add(picture {
  out = dir .. "hud_fg.png", width = 1024, height = 14,
  shape { kind = "rect", x = 512, y = 6, w = 1024, h = 4, color = "#f2d58e", color2 = "#9a7432", gradient = "vertical", soft = 0.6 },
  shape { kind = "rect", x = 512, y = 10, w = 1024, h = 2, color = "#000000", alpha = 0.4, soft = 1 },
})
add(picture {
  out = dir .. "hud_bar.png", width = 260, height = 8,
  shape { kind = "rect", x = 130, y = 4, w = 258, h = 6, corner = 3, color = "#fff0b8", color2 = "#d29a3a",
          gradient = "vertical", soft = 0.8 },
})

-- --- the pentagram -------------------------------------------------------------------------

local starPicture = { out = dir .. "star.png", width = 220, height = 220 }
local function s(layer) starPicture[#starPicture + 1] = layer end
s(shape { kind = "circle", x = 110, y = 110, r = 102, color = "#43357a", color2 = "#171231", gradient = "radial", soft = 1.5 })
s(shape { kind = "ring", x = 110, y = 110, r = 100, thickness = 5, color = "#f0cf7a", color2 = "#a07628", gradient = "vertical", soft = 1 })
s(shape { kind = "ring", x = 110, y = 110, r = 90, thickness = 1.5, color = "#e8c470", alpha = 0.7, soft = 0.8 })
for i = 0, 39 do
  local a = i * math.pi / 20
  s(shape { kind = "circle", x = 110 + 95 * math.cos(a), y = 110 + 95 * math.sin(a), r = 1.1, color = "#f6dc98",
            alpha = (i % 2 == 0) and 0.9 or 0.45, soft = 0.6 })
end
-- The star's lines: each point to the one two along.
local pts = {}
for i = 0, 4 do
  local a = i * 2 * math.pi / 5
  pts[i] = { 110 + arm * math.sin(a), 110 - arm * math.cos(a) }
end
for i = 0, 4 do
  local p, q = pts[i], pts[(i + 2) % 5]
  local dx, dy = q[1] - p[1], q[2] - p[2]
  local len = math.sqrt(dx * dx + dy * dy)
  local nx, ny = -dy / len * 1.8, dx / len * 1.8
  s(shape { kind = "polygon", color = "#ffe7a8", alpha = 0.85, soft = 0.8,
            points = { { p[1] + nx, p[2] + ny }, { q[1] + nx, q[2] + ny }, { q[1] - nx, q[2] - ny }, { p[1] - nx, p[2] - ny } } })
end
s(glow { x = 110, y = 110, halo = 26, color = "#d6c0ff", strength = 0.5 })
-- The sockets the gems sit in.
for i = 0, 4 do
  s(shape { kind = "circle", x = pts[i][1], y = pts[i][2], r = 25, color = "#0b0818", soft = 1.2 })
  s(shape { kind = "ring", x = pts[i][1], y = pts[i][2], r = 25, thickness = 3, color = "#f0cf7a", color2 = "#8a6422",
            gradient = "vertical", soft = 0.8 })
end
add(picture(starPicture))
add(picture {
  out = dir .. "starglow.png", width = 260, height = 260,
  glow { x = 130, y = 130, halo = 128, color = "#c9a8ff", strength = 0.8 },
})
-- The bracket over the gem at the top.
add(picture {
  out = dir .. "bracket.png", width = 80, height = 80,
  shape { kind = "ring", x = 40, y = 40, r = 31, thickness = 2, color = "#fff0c0", alpha = 0.8, soft = 1 },
  shape { kind = "polygon", color = "#ffe7a8", soft = 0.8, points = { { 6, 24 }, { 12, 24 }, { 12, 56 }, { 6, 56 }, { 2, 40 } } },
  shape { kind = "polygon", color = "#ffe7a8", soft = 0.8, points = { { 74, 24 }, { 68, 24 }, { 68, 56 }, { 74, 56 }, { 78, 40 } } },
  shape { kind = "polygon", color = "#ffe7a8", soft = 0.8, points = { { 32, 2 }, { 48, 2 }, { 40, 9 } } },
  glow { x = 40, y = 40, halo = 38, color = "#fff0c0", strength = 0.25 },
})

-- --- the gems ------------------------------------------------------------------------------

-- A gem of 48 x 48: a cut stone in its colours, lit from the top left.
local function gem(out, light, body, dark, opts)
  opts = opts or {}
  local t = { out = out, width = 48, height = 48 }
  local d = opts.press and 1 or 0
  if opts.halo then t[#t + 1] = glow { x = 24, y = 24, halo = 24, color = light, strength = 0.7 } end
  t[#t + 1] = shape { kind = "polygon", points = octagon(24 + d, 24 + d, 21), color = dark, soft = 1 }
  t[#t + 1] = shape { kind = "polygon", points = octagon(24 + d, 24 + d, 19), color = light, color2 = body,
                      gradient = "vertical", soft = 1 }
  t[#t + 1] = shape { kind = "polygon", points = octagon(24 + d, 25 + d, 11), color = body, color2 = dark,
                      gradient = "vertical", soft = 0.8 }
  t[#t + 1] = shape { kind = "polygon", points = octagon(24 + d, 22 + d, 8), color = light, alpha = 0.55, soft = 0.8 }
  t[#t + 1] = shape { kind = "ellipse", x = 17 + d, y = 14 + d, rx = 7, ry = 4, rotate = -0.1, color = "#ffffff",
                      alpha = opts.dim and 0.3 or 0.75, soft = 2 }
  if not opts.dim then
    t[#t + 1] = shape { kind = "polygon", color = "#ffffff", soft = 0.6, alpha = 0.9,
                        points = { { 31, 12 }, { 32, 16 }, { 36, 17 }, { 32, 18 }, { 31, 22 }, { 30, 18 }, { 26, 17 }, { 30, 16 } } }
  end
  return picture(t)
end

for _, m in ipairs(magics) do
  local base = dir .. "gem_" .. m.key
  add(gem(base .. ".png", m.light, m.body, m.dark))
  add(gem(base .. "_down.png", m.body, m.dark, m.dark, { press = true }))
  add(gem(base .. "_over.png", m.light, m.light, m.body, { halo = true }))
  add(gem(base .. "_off.png", m.grey, m.dark, "#101018", { dim = true }))
  -- The ring of light that pulses round an active gem.
  add(picture {
    out = dir .. "gemglow_" .. m.key .. ".png", width = 64, height = 64,
    shape { kind = "ring", x = 32, y = 32, r = 25, thickness = 8, color = m.light, alpha = 0.35, soft = 4 },
    shape { kind = "ring", x = 32, y = 32, r = 24, thickness = 2.5, color = m.light, alpha = 0.9, soft = 1.2 },
  })
end
add(picture {
  out = dir .. "gemshadow.png", width = 56, height = 56,
  shape { kind = "circle", x = 28, y = 28, r = 20, color = "#000000", alpha = 0.8, soft = 6 },
})

-- --- the journal and the strip's arrows ----------------------------------------------------

local function book(out, cover, rim, opts)
  opts = opts or {}
  local d = opts.press and 1 or 0
  local t = { out = out, width = 56, height = 56 }
  if opts.halo then t[#t + 1] = glow { x = 28, y = 28, halo = 28, color = "#ffe7a8", strength = 0.45 } end
  t[#t + 1] = shape { kind = "rect", x = 30 + d, y = 30 + d, w = 40, h = 46, corner = 4, color = "#000000", alpha = 0.5, soft = 3 }
  t[#t + 1] = shape { kind = "rect", x = 30 + d, y = 28 + d, w = 38, h = 44, corner = 3, color = "#efe2c4", color2 = "#b8a47c", gradient = "horizontal" }
  t[#t + 1] = shape { kind = "rect", x = 27 + d, y = 27 + d, w = 38, h = 46, corner = 4, color = cover, color2 = "#2a0f14", gradient = "vertical", soft = 0.8 }
  t[#t + 1] = shape { kind = "ring", x = 27 + d, y = 27 + d, r = 11, thickness = 2, color = rim, soft = 0.8 }
  t[#t + 1] = shape { kind = "polygon", color = rim, soft = 0.6,
                      points = { { 27 + d, 18 + d }, { 30 + d, 25 + d }, { 37 + d, 27 + d }, { 30 + d, 29 + d },
                                 { 27 + d, 36 + d }, { 24 + d, 29 + d }, { 17 + d, 27 + d }, { 24 + d, 25 + d } } }
  for _, c in ipairs({ { 10, 6 }, { 44, 6 }, { 10, 48 }, { 44, 48 } }) do
    t[#t + 1] = shape { kind = "circle", x = c[1] + d, y = c[2] + d, r = 3, color = rim, soft = 0.8 }
  end
  return picture(t)
end
add(book(dir .. "book.png", "#7a2230", "#f0cf7a"))
add(book(dir .. "book_down.png", "#5a1822", "#c9a45a", { press = true }))
add(book(dir .. "book_over.png", "#8e2a3a", "#fff0b8", { halo = true }))
add(book(dir .. "book_off.png", "#4a3a40", "#8a8070"))

local function arrow(out, right, color, alpha)
  local function x(v) return right and (24 - v) or v end
  return picture {
    out = out, width = 24, height = 52,
    shape { kind = "polygon", color = "#000000", alpha = 0.5 * alpha, soft = 2,
            points = { { x(18), 8 }, { x(6), 27 }, { x(18), 46 } } },
    shape { kind = "polygon", color = color, color2 = "#8a6422", gradient = "vertical", alpha = alpha, soft = 0.8,
            points = { { x(17), 6 }, { x(4), 26 }, { x(17), 46 }, { x(20), 42 }, { x(10), 26 }, { x(20), 10 } } },
  }
end
for _, side in ipairs({ { "left", false }, { "right", true } }) do
  add(arrow(dir .. "arrow" .. side[1] .. ".png", side[2], "#f0cf7a", 1))
  add(arrow(dir .. "arrow" .. side[1] .. "_over.png", side[2], "#fff4cc", 1))
  add(arrow(dir .. "arrow" .. side[1] .. "_off.png", side[2], "#807060", 0.5))
end

-- --- the hint meter ------------------------------------------------------------------------

-- Three layers of 76 x 108, one per frame: 0 the vial, 1 the light that
-- fills it (rows 26 to 98 fill), 2 the glow of a full vial.
local function layer(n) return function(t) return math.floor(t * 3 + 0.01) == n and 1 or 0 end end
local vial = { out = dir .. "hintmeter", frames = 3, width = 76, height = 108, frametime = 1000, loop = false }
local function v(l) vial[#vial + 1] = l end
local f0, f1, f2 = layer(0), layer(1), layer(2)
-- 0: the glass, dark inside, a cork, a gold foot.
v(shape { kind = "ellipse", x = 38, y = 102, rx = 26, ry = 5, color = "#000000", alpha = function(t) return 0.6 * f0(t) end, soft = 3 })
v(shape { kind = "circle", x = 38, y = 66, r = 31, color = "#cfe6ff", alpha = function(t) return 0.55 * f0(t) end, soft = 1 })
v(shape { kind = "rect", x = 38, y = 30, w = 22, h = 30, corner = 3, color = "#cfe6ff", alpha = function(t) return 0.55 * f0(t) end, soft = 1 })
v(shape { kind = "circle", x = 38, y = 66, r = 28, color = "#120c28", alpha = f0, soft = 1 })
v(shape { kind = "rect", x = 38, y = 32, w = 16, h = 30, corner = 2, color = "#120c28", alpha = f0, soft = 1 })
v(shape { kind = "rect", x = 38, y = 11, w = 24, h = 14, corner = 3, color = "#b07a48", color2 = "#5a3a20", gradient = "vertical", alpha = f0, soft = 0.8 })
v(shape { kind = "rect", x = 38, y = 98, w = 50, h = 8, corner = 3, color = "#f0cf7a", color2 = "#8a6422", gradient = "vertical", alpha = f0, soft = 0.8 })
v(shape { kind = "ellipse", x = 27, y = 54, rx = 5, ry = 12, rotate = 0.05, color = "#ffffff", alpha = function(t) return 0.25 * f0(t) end, soft = 3 })
-- 1: the light in the vial, golden at the top, violet below, with bubbles.
v(shape { kind = "circle", x = 38, y = 66, r = 26, color = "#fff1b0", color2 = "#b57aff", gradient = "vertical", alpha = f1, soft = 1 })
v(shape { kind = "rect", x = 38, y = 40, w = 12, h = 28, color = "#fff6c8", color2 = "#ffe9a0", gradient = "vertical", alpha = f1, soft = 0.8 })
for i, b in ipairs({ { 30, 76, 3 }, { 44, 62, 2.2 }, { 36, 50, 1.6 }, { 48, 80, 2.6 }, { 26, 64, 1.8 } }) do
  v(shape { kind = "circle", x = b[1], y = b[2], r = b[3], color = "#ffffff", alpha = function(t) return 0.55 * f1(t) end, soft = 0.8 })
end
-- 2: the glow of the full vial.
v(glow { x = 38, y = 60, halo = 38, color = "#ffe9a0", strength = function(t) return 0.9 * f2(t) end })
v(shape { kind = "polygon", color = "#ffffff", alpha = f2, soft = 0.8,
          points = { { 38, 38 }, { 41, 57 }, { 58, 60 }, { 41, 63 }, { 38, 82 }, { 35, 63 }, { 18, 60 }, { 35, 57 } } })
add(sheet(vial))

-- The shape a held magic touches areas with: never drawn (the held magic
-- shows as particles), only its mask is read, a disc round the pointer.
local held = { out = dir .. "magicheld", frames = 1, width = 48, height = 48, loop = false, regx = 24, regy = 24 }
held[#held + 1] = shape { kind = "circle", x = 24, y = 24, r = 20, color = "#ffffff", soft = 1 }
add(sheet(held))
local heldmask = { out = dir .. "magicheld.xml", width = 48, height = 48, picture = false }
heldmask[#heldmask + 1] = shape { kind = "circle", x = 24, y = 24, r = 20, color = "#ffffff", soft = 1 }
add(area(heldmask))

-- --- sounds --------------------------------------------------------------------------------

-- Each magic hums while it is held: a low chord that loops.
for i, m in ipairs(magics) do
  add(sound {
    out = "assets/audio/" .. (26 + i) .. ".ogg", seconds = 1.2, peak = 0.5, loop = true, crossfade = 0.3, quality = 0.3,
    tone { freq = m.hum, duration = 1.2, wave = "soft", vibrato = 3, vibratodepth = 0.006, amp = 0.4 },
    tone { freq = m.hum * 1.5, duration = 1.2, wave = "sine", amp = 0.18 },
    tone { freq = m.hum * 3.01, duration = 1.2, wave = "sine", vibrato = 5, vibratodepth = 0.01, amp = 0.06 },
  })
end
-- A hot spot a magic can be used on, under the pointer; one made whole; a way on.
add(sound {
  out = "assets/audio/32.ogg", seconds = 0.9, peak = 0.5, quality = 0.3,
  chime { freq = 1318.5, decay = 0.5, amp = 0.4 },
  chime { at = 0.08, freq = 1975.5, decay = 0.4, amp = 0.25 },
})
add(sound {
  out = "assets/audio/33.ogg", seconds = 1.6, peak = 0.7, quality = 0.3,
  chime { freq = 784.0, decay = 0.9, amp = 0.4 },
  chime { at = 0.12, freq = 987.8, decay = 0.9, amp = 0.35 },
  chime { at = 0.24, freq = 1174.7, decay = 1.0, amp = 0.35 },
  noise { duration = 0.8, color = "pink", filter = "bandpass", from = 3000, to = 8000, q = 2, amp = 0.05, release = 0.5 },
})
add(sound {
  out = "assets/audio/34.ogg", seconds = 0.7, peak = 0.5, quality = 0.3,
  noise { duration = 0.6, color = "pink", filter = "bandpass", from = 400, to = 2200, q = 1.5, amp = 0.4, attack = 0.1, release = 0.3 },
})

-- --- the descriptions ----------------------------------------------------------------------

local fx = "scripts/particles/"
local hud = {
  name = "hud", x = 0, y = 0, w = 1024, h = 768,
  background = { image = img .. "hud_bg.png", x = 0, y = band - top },
  foreground = { image = img .. "hud_fg.png", x = 0, y = band - 6 },
  progressbar = { image = img .. "hud_bar.png", x = bar.x, y = bar.y },
  inventorybounds = { x = 226, y = 660, w = 532, h = 92 },
  inventoryminhorzgap = 14, inventoryminwidth = 64, inventoryvertplacement = 706, inventoryhidedelay = 60,
  growtime = 600,
  starpulsetime = 800, pentagramrotationspeed = 320, bobtime = 420, bobheight = 3,
  brackethighlightimage = img .. "bracket.png", highlightfadetime = 250,
  highlightx = magics[5].x, highlighty = magics[5].y,
  magicparticleoffsetx = 0, magicparticleoffsety = 0,
  pentagrampulsecolor = { 0.62, 0.56, 0.78, 1 },
  star = { image = img .. "star.png", centerx = 110, centery = 110, x = star.x - 110, y = star.y - 110,
           glowimage = img .. "starglow.png", glowxoffset = 20, glowyoffset = 20 },
  -- The meter's click box is placed from the sheet's own registration
  -- point, which the sheet leaves at its corner (each frame's is its
  -- centre): the box starts half a vial up and left of the vial's centre.
  hint = { image = img .. "hintmeter.xml", x = meter.x, y = meter.y,
           bounds = { x = -38, y = -54, w = 76, h = 108 }, sourcerect = { x = 0, y = 26, w = 76, h = 72 },
           timetocharge = 60000, timepulse = 900, timehilight = 250, timetodrain = 1500, alphaminpulse = 0.35,
           particlescript = fx .. "hintmeter.lua", chargedtooltip = "hint_charged", chargingtooltip = "hint_charging" },
}
for _, m in ipairs(magics) do hud[m.key .. "particles"] = fx .. "magicaura" .. m.key .. ".lua" end

local buttons = {}
for _, m in ipairs(magics) do
  local g = img .. "gem_" .. m.key
  buttons[#buttons + 1] = {
    kind = "HintButton", name = "magic_" .. m.key, x = m.x - 32, y = m.y - 32, w = 64, h = 64,
    buttongraphics = { g .. ".png", g .. "_down.png", g .. "_over.png", g .. "_off.png" },
    images = { { image = img .. "gemglow_" .. m.key .. ".png", x = 0, y = 0 } },
    imagepulsetime = 700, imagepulsemin = 0.15, imagepulsemax = 0.9,
    dropshadow = img .. "gemshadow.png", shadowxoffset = 34, shadowyoffset = 35,
    particles = { location = { x = 0, y = 0 }, particlescript = fx .. "hudsparkle.lua" },
  }
end
buttons[#buttons + 1] = {
  kind = "HintButton", name = "book", x = 116, y = 676, w = 60, h = 60,
  buttongraphics = { img .. "book.png", img .. "book_down.png", img .. "book_over.png", img .. "book_off.png" },
  timedisabledfade = 250, alphadisabledfade = 0.6,
}
for _, side in ipairs({ { "left", 196 }, { "right", 764 } }) do
  local a = img .. "arrow" .. side[1]
  buttons[#buttons + 1] = {
    kind = "Button", name = "inventory" .. side[1], x = side[2], y = 680, w = 24, h = 52,
    buttongraphics = { a .. ".png", a .. ".png", a .. "_over.png", a .. "_off.png" },
  }
end
-- The way out of the place by the mouse: the play window's small face
-- (recipes/play_window.lua) with its caption, as the log's button has; its
-- press asks for the pause, as Escape does. It stands in the top right
-- corner, where no place has a hot spot, just under the puzzle scenes'
-- "Skip" (894, 12, 120 x 36); the left corner holds their way out, and
-- above the band the places' paths and the open log lie.
local face = "images/play/button"
buttons[#buttons + 1] = {
  kind = "Button", name = "pause", x = 894, y = 56, w = 120, h = 36,
  buttongraphics = { face .. "0.png", face .. "1.png", face .. "2.png" },
  text = "#play_menu", font = { "fonts/default.mvec", 18, { 1, 0.94, 0.84, 1 } },
  soundclick = "click",
  -- Faded as the book is while the HUD takes no press (a box waits).
  alphadisabledfade = 0.6, timedisabledfade = 250,
}

local magicinfo = {
  particles = fx .. "magicheld.lua", particles2 = fx .. "magicheld2.lua", particles3 = fx .. "magicheld3.lua",
  particleshudgeneric = fx .. "magictrail.lua", soundfadetime = 300,
}
for i, m in ipairs(magics) do
  magicinfo["particleshud" .. m.key] = fx .. "magicfly" .. m.key .. ".lua"
  magicinfo["magic_" .. (i - 1)] = {
    name = "magic_" .. m.key, actualname = "magic_" .. m.key .. "_name", timetouse = 700, timeequip = 150,
    scaleequip = 1, timeunequip = 150, soundmagicheld = "magic_held_" .. m.key,
    image = img .. "magicheld.xml", imagemask = "_m.png",
    color = { m.rgb[1], m.rgb[2], m.rgb[3], 1 },
  }
end

local areainfo = {
  imagemask = "_m.png", imagehilight = "_h.png", timehilightfade = 400, timehilightfadefast = 150,
  alphahilightmin = 0.35, fadetime = 300,
  particlecomplete1 = fx .. "areacomplete.lua", particlecomplete2 = fx .. "areacomplete2.lua",
  timecompletemax = 1400, timefade = 900, fademax = 0.75,
  soundtable = {
    magicalarea = { click = "click", hover = "area_magic_hover", solve = "area_magic_solve" },
    portal = { click = "click", hover = "area_portal_hover" },
    interactivearea = { click = "click" },
  },
}
for _, m in ipairs(magics) do
  areainfo["magic_" .. m.key] = { elementcolor = { m.rgb[1], m.rgb[2], m.rgb[3], 1 },
                                  complete1script = fx .. "magicburst" .. m.key .. ".lua",
                                  elementscript = fx .. "magicaura" .. m.key .. ".lua" }
end

add(luatable {
  out = "assets/scripts/play/hud.lua",
  comment = "The play screen's HUD, magics and scene entity descriptions, made by\n" ..
            "tools/contentkit/recipes/play_hud.lua (docs/content-play.md). A location's window builds\n" ..
            "its HUD from kPlayHud with one window per entry of kPlayHudButtons (of its kind).",
  globals = {
    kPlayHud = hud,
    kPlayHudButtons = buttons,
    magicinventory = { magicinfo = magicinfo },
    kPlayEntityInfo = {
      iteminfo = { particles = fx .. "itemfound.lua", particlesplash = fx .. "itemsplash.lua", rotatefound = 1,
                   distancearc = 140, peakarc = 0.5, foundscale = 0.45, foundalpha = 0.8, timefound = 300,
                   timevisible = 300, timetoinventory = 900, timefadeaway = 250 },
      areatooltipinfo = {},
      areainfo = areainfo,
      layerinfo = { fadetime = 300 },
      textinfo = {},
    },
  },
})
return assets
