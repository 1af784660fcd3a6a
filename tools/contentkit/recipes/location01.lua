-- Velmora village, the first location: the green grotto below the village,
-- the crystal cavern behind it where the two halves of the amber spire lie,
-- the inner chamber whose plinth takes the mended spire, and the rocky
-- outcropping whose broken path the earth magic mends. Writes the four
-- backgrounds, the areas (picture, hit mask, highlight) at the boxes that
-- scripts/locations/location01.lua places them at, the spire's halves as
-- items, the spire as an inventory object, the speakers' avatars, the earth
-- magic's emblem and the location's sounds. An area's picture repeats what
-- the background paints under it, so that showing or hiding it changes
-- nothing but its glow.
local dir = "assets/images/location01/"

local assets = {}
local function add(a) assets[#assets + 1] = a end

-- Layers painted at an offset: the same function paints a prop into the
-- background (dx, dy = 0) and into its area's box (dx, dy = -box corner).
local function moved(points, dx, dy)
  local out = {}
  for i, p in ipairs(points) do out[i] = { p[1] + dx, p[2] + dy } end
  return out
end

-- The boxes of the areas on the 1024 x 768 screen (x, y = top-left corner).
local boxes = {
  cavernenter = { x = 560, y = 210, w = 250, h = 280 },
  outcroppingpath = { x = 20, y = 470, w = 230, h = 250 },
  -- Above the HUD band (opaque from y 648), where a click reaches it.
  cavernexit = { x = 380, y = 520, w = 270, h = 120 },
  innerchamber = { x = 700, y = 150, w = 200, h = 300 },
  plinth = { x = 407, y = 370, w = 210, h = 260 },
  chamberexit = { x = 40, y = 450, w = 200, h = 190 },
  -- Room round the path for its glow to fade out before the box's edge.
  brokenpath = { x = 292, y = 478, w = 478, h = 176 },
  -- Above the HUD's star (its disc rises to y 550 on the right), where the
  -- player sees the way back and a press on a gem is never one on it.
  outcroppingexit = { x = 800, y = 396, w = 224, h = 150 },
}

-- The cave mouth in the grotto's rock wall: a dark hollow with mossy lips.
local function cavemouth(t, dx, dy)
  t[#t + 1] = shape { kind = "ellipse", x = 685 + dx, y = 360 + dy, rx = 118, ry = 140, color = "#3f5a3a", soft = 6 }
  t[#t + 1] = shape { kind = "ellipse", x = 685 + dx, y = 370 + dy, rx = 98, ry = 122, color = "#090f0c",
                      color2 = "#1d2a22", gradient = "radial", soft = 10 }
  t[#t + 1] = glow { x = 690 + dx, y = 400 + dy, radius = 0, halo = 70, color = "#d89a3a", strength = 0.35 }
  t[#t + 1] = shape { kind = "ellipse", x = 685 + dx, y = 478 + dy, rx = 110, ry = 12, color = "#2c4a28", soft = 5 }
end

-- A trail of flat stones leading out of the grotto to the left.
local function stonetrail(t, dx, dy)
  local stones = { { 190, 690, 46 }, { 140, 640, 40 }, { 100, 595, 34 }, { 70, 555, 28 }, { 52, 520, 22 } }
  for _, s in ipairs(stones) do
    t[#t + 1] = shape { kind = "ellipse", x = s[1] + dx, y = s[2] + dy + 4, rx = s[3], ry = s[3] * 0.38,
                        color = "#10180f", alpha = 0.6, soft = 5 }
    t[#t + 1] = shape { kind = "ellipse", x = s[1] + dx, y = s[2] + dy, rx = s[3], ry = s[3] * 0.34,
                        color = "#b8b49a", color2 = "#5c6048", gradient = "vertical", soft = 1.5 }
  end
end

-- The cavern's low mouth at the foot of the floor, back into the grotto's
-- daylight.
local function cavernexit(t, dx, dy)
  t[#t + 1] = shape { kind = "ellipse", x = 515 + dx, y = 585 + dy, rx = 125, ry = 50, color = "#6f9a6a",
                      color2 = "#2c4a34", gradient = "radial", soft = 14 }
  t[#t + 1] = glow { x = 515 + dx, y = 590 + dy, radius = 0, halo = 60, color = "#c8f0b0", strength = 0.4 }
end

-- The arch of the inner chamber, glowing amber within.
local function chamberarch(t, dx, dy)
  t[#t + 1] = shape { kind = "rect", x = 800 + dx, y = 310 + dy, w = 180, h = 270, corner = 80, color = "#4a3a5c", soft = 3 }
  t[#t + 1] = shape { kind = "rect", x = 800 + dx, y = 320 + dy, w = 140, h = 240, corner = 66, color = "#f0b050",
                      color2 = "#3a1c08", gradient = "radial", soft = 8 }
  t[#t + 1] = glow { x = 800 + dx, y = 360 + dy, radius = 0, halo = 80, color = "#ffcf7a", strength = 0.45 }
end

-- The plinth in the middle of the chamber: a stepped pedestal with a socket.
local function plinth(t, dx, dy)
  t[#t + 1] = shape { kind = "ellipse", x = 512 + dx, y = 606 + dy, rx = 100, ry = 18, color = "#000000", alpha = 0.5, soft = 8 }
  t[#t + 1] = shape { kind = "rect", x = 512 + dx, y = 584 + dy, w = 190, h = 40, corner = 6, color = "#8c7e9c",
                      color2 = "#3c3450", gradient = "vertical", soft = 1.5 }
  t[#t + 1] = shape { kind = "rect", x = 512 + dx, y = 520 + dy, w = 120, h = 100, corner = 4, color = "#a396b4",
                      color2 = "#4a4060", gradient = "horizontal", soft = 1.5 }
  t[#t + 1] = shape { kind = "rect", x = 512 + dx, y = 462 + dy, w = 160, h = 24, corner = 5, color = "#bcb0cc",
                      color2 = "#5a4e70", gradient = "vertical", soft = 1.5 }
  t[#t + 1] = shape { kind = "ellipse", x = 512 + dx, y = 452 + dy, rx = 30, ry = 7, color = "#1a1424", soft = 2 }
  t[#t + 1] = glow { x = 512 + dx, y = 420 + dy, radius = 0, halo = 60, color = "#ffc870", strength = 0.3 }
end

-- The way out of the chamber, bottom left: steps going down into green
-- light, above the HUD's band and clear of its hint meter.
local function chamberexit(t, dx, dy)
  for i = 0, 3 do
    t[#t + 1] = shape { kind = "rect", x = 140 + dx, y = 490 + i * 36 + dy, w = 150 + i * 20, h = 34, corner = 4,
                        color = "#5a5070", color2 = "#2a2438", gradient = "vertical", soft = 1.5 }
  end
  t[#t + 1] = glow { x = 140 + dx, y = 630 + dy, radius = 0, halo = 90, color = "#a8e0a0", strength = 0.35 }
end

-- The path over the ravine, broken: a way of flat stones on a bed of earth
-- along each ledge, crumbling where the ledges end, and the stones of its
-- middle tumbled into the gap. Everything of it is round and soft-edged, so
-- its glow follows the stones.
local pathstones = {
  -- x, y, half-width, half-height, turn; the left ledge, then the right.
  { 352, 556, 14, 9, 0.03 }, { 382, 550, 18, 11, -0.04 }, { 417, 553, 20, 12, 0.02 }, { 451, 549, 16, 10, -0.05 },
  { 472, 558, 8, 5, 0.2 },
  { 589, 541, 9, 6, -0.15 }, { 613, 537, 17, 11, 0.04 }, { 647, 533, 20, 12, -0.02 }, { 681, 536, 17, 11, 0.05 },
  { 708, 541, 11, 7, 0 },
}
local function brokenpath(t, dx, dy)
  for _, bed in ipairs({ { 412, 553, 74, 20, 0.01 }, { 648, 539, 70, 19, -0.01 } }) do
    t[#t + 1] = shape { kind = "ellipse", x = bed[1] + dx, y = bed[2] + dy, rx = bed[3], ry = bed[4], rotate = bed[5],
                        color = "#6a5436", color2 = "#3a2c1a", gradient = "vertical", soft = 8 }
  end
  for _, b in ipairs(pathstones) do
    t[#t + 1] = shape { kind = "ellipse", x = b[1] + 2 + dx, y = b[2] + 4 + dy, rx = b[3], ry = b[4] * 0.8,
                        color = "#1a1208", alpha = 0.5, soft = 4, rotate = b[5] }
    t[#t + 1] = shape { kind = "ellipse", x = b[1] + dx, y = b[2] + dy, rx = b[3], ry = b[4], color = "#d8c8a4",
                        color2 = "#7a6446", gradient = "vertical", soft = 2, rotate = b[5] }
  end
  t[#t + 1] = rocks { count = 4, x = { 480 + dx, 570 + dx }, base = { 560 + dy, 615 + dy }, size = { 14, 26 },
                      color = "#6c5a44", light = "#d8c09a", shadow = "#241a10", seed = 7 }
end
-- Where a press takes the path: its whole course, both halves and the gap
-- their stones fell into, with what is faint of them (the bed's soft rim,
-- the stones' shadows).
local function brokenpathhit(dx, dy)
  local hit = {}
  for _, e in ipairs({ { 412, 553, 88, 31, 0.01 }, { 650, 539, 86, 31, -0.01 }, { 530, 584, 64, 42, 0 } }) do
    hit[#hit + 1] = shape { kind = "ellipse", x = e[1] + dx, y = e[2] + dy, rx = e[3], ry = e[4], rotate = e[5],
                            color = "#ffffff", soft = 4 }
  end
  return hit
end

-- A ledge path out to the right, back down to the grotto.
local function outcroppingexit(t, dx, dy)
  t[#t + 1] = shape { kind = "polygon", color = "#9c8866", color2 = "#4c3c28", gradient = "horizontal", soft = 2,
                      points = moved({ { 812, 544 }, { 880, 478 }, { 1024, 452 }, { 1024, 544 } }, dx, dy) }
  t[#t + 1] = trees { kind = "round", count = 2, x = { 940 + dx, 1000 + dx }, base = { 476 + dy, 490 + dy },
                      height = { 50, 70 }, color = "#3e6a32", light = "#8cc060", shadow = "#1a3014", seed = 3 }
end

-- --- the green grotto -----------------------------------------------------------

local grotto = {
  out = dir .. "greengrotto.jpg", width = 1024, height = 768, seed = 101, quality = 82,
  sky { stops = { { y = 0, color = "#d8f0c0" }, { y = 120, color = "#8cc88c" }, { y = 420, color = "#2e5a3a" },
                  { y = 768, color = "#12261a" } } },
  rays { x = 430, y = -40, count = 7, length = 760, strength = 0.22, sharpness = 5, color = "#fff6c8" },
  hills { y = 250, amplitude = 200, scale = 220, ridged = true, color = "#5a7a52", color2 = "#22361e",
          rim = "#c8e89a", lightfrom = "left", haze = "#a8d0a0", hazeamount = 0.35, texture = 0.12 },
  trees { kind = "round", count = 7, x = { 0, 1024 }, base = { 300, 360 }, height = { 80, 150 },
          color = "#3c6c34", light = "#a8d870", shadow = "#173016", lightfrom = "left" },
  mist { y = 380, height = 70, color = "#c8f0c8", alpha = 0.35 },
}
cavemouth(grotto, 0, 0)
local grotto_rest = {
  water { y = 560, color = "#3c7a6a", deep = "#12302c", reflect = 0.5, ripple = 5, sparkle = 0.6,
          sparklecolor = "#f0ffd8" },
  rocks { count = 6, x = { 250, 1000 }, base = { 560, 620 }, size = { 30, 80 }, color = "#5a6656", light = "#c8dcaa",
          shadow = "#1a2418", moss = "#5c9a3c", mossamount = 0.5, lightfrom = "left" },
  trees { kind = "pine", count = 4, x = { 880, 1024 }, base = { 640, 760 }, height = { 160, 260 },
          color = "#1e3c22", light = "#4e8450", shadow = "#0a180c", lightfrom = "left" },
  shape { kind = "ellipse", x = 180, y = 780, rx = 360, ry = 150, color = "#2e4a26", color2 = "#12200e",
          gradient = "radial", soft = 20 },
}
for _, l in ipairs(grotto_rest) do grotto[#grotto + 1] = l end
stonetrail(grotto, 0, 0)
grotto[#grotto + 1] = vignette { strength = 0.35 }
add(picture(grotto))

-- --- the crystal cavern ----------------------------------------------------------

local cavern = {
  out = dir .. "crystalcavern.jpg", width = 1024, height = 768, seed = 102, quality = 82,
  sky { stops = { { y = 0, color = "#0c0a18" }, { y = 280, color = "#241c3e" }, { y = 560, color = "#2e2030" },
                  { y = 768, color = "#120c14" } } },
  glow { x = 512, y = 420, radius = 0, halo = 460, color = "#7a5a9a", strength = 0.45 },
  hills { y = 140, amplitude = 120, scale = 160, ridged = true, color = "#2a2440", color2 = "#0e0a1a", rim = "#8c78c8",
          lightfrom = "right", texture = 0.15, bottom = 0, offset = 0 },
  -- The cavern's walls closing in on both sides and its floor.
  shape { kind = "polygon", color = "#1a1426", color2 = "#06040a", gradient = "horizontal", soft = 12,
          points = { { 0, 0 }, { 260, 0 }, { 180, 200 }, { 90, 520 }, { 0, 600 } } },
  shape { kind = "polygon", color = "#06040a", color2 = "#1a1426", gradient = "horizontal", soft = 12,
          points = { { 1024, 0 }, { 700, 0 }, { 880, 120 }, { 960, 420 }, { 1024, 520 } } },
  shape { kind = "ellipse", x = 512, y = 700, rx = 560, ry = 160, color = "#3a2c3c", color2 = "#140e16",
          gradient = "radial", soft = 30 },
  crystals { x = 120, base = 470, height = 190, count = 6, spread = 40, color = "#f0a848", dark = "#6a3410",
             light = "#fff0c0", glowcolor = "#ffb860", glow = 0.7 },
  -- Clear of the HUD's pentagram at the bottom right, which would hide it.
  crystals { x = 965, base = 480, height = 150, count = 5, spread = 30, color = "#b890ff", dark = "#3a2470",
             light = "#f0e4ff", glowcolor = "#a080ff", glow = 0.6 },
  crystals { x = 300, base = 720, height = 110, count = 4, spread = 45, color = "#f0a848", dark = "#6a3410",
             light = "#fff0c0", glowcolor = "#ffb860", glow = 0.5 },
  rocks { count = 5, x = { 150, 900 }, base = { 600, 700 }, size = { 25, 60 }, color = "#4a3c58", light = "#d8a870",
          shadow = "#120c18", lightfrom = "right" },
  stars { count = 30, x = { 200, 900 }, y = { 200, 560 }, size = 1.6, color = "#ffd8a0", brightness = 0.7 },
}
cavernexit(cavern, 0, 0)
chamberarch(cavern, 0, 0)
cavern[#cavern + 1] = vignette { strength = 0.45 }
add(picture(cavern))

-- --- the inner chamber ------------------------------------------------------------

local chamber = {
  out = dir .. "crystalpuzzle.jpg", width = 1024, height = 768, seed = 103, quality = 82,
  sky { stops = { { y = 0, color = "#140e20" }, { y = 360, color = "#2c2038" }, { y = 768, color = "#0e0a12" } } },
  rays { x = 512, y = -60, count = 5, length = 620, strength = 0.18, sharpness = 8, color = "#ffd890" },
  glow { x = 512, y = 440, radius = 0, halo = 380, color = "#a06a3a", strength = 0.45 },
  shape { kind = "ellipse", x = 512, y = 640, rx = 420, ry = 120, color = "#3a2c40", color2 = "#120c16",
          gradient = "radial", soft = 30 },
  shape { kind = "ellipse", x = 512, y = 600, rx = 260, ry = 70, color = "#e8b870", alpha = 0.12, soft = 30 },
  crystals { x = 150, base = 420, height = 160, count = 5, spread = 30, color = "#f0a848", dark = "#6a3410",
             light = "#fff0c0", glowcolor = "#ffb860", glow = 0.5 },
  crystals { x = 880, base = 440, height = 180, count = 6, spread = 35, color = "#f0a848", dark = "#6a3410",
             light = "#fff0c0", glowcolor = "#ffb860", glow = 0.5 },
}
plinth(chamber, 0, 0)
chamberexit(chamber, 0, 0)
chamber[#chamber + 1] = vignette { strength = 0.45 }
add(picture(chamber))

-- --- the rocky outcropping --------------------------------------------------------

local outcrop = {
  out = dir .. "rockyoutcropping.jpg", width = 1024, height = 768, seed = 104, quality = 82,
  sky { top = "#4a78c0", middle = "#a8c8e8", mid = 260, bottom = "#f8e0b0", horizon = 460 },
  glow { x = 820, y = 150, radius = 34, halo = 200, color = "#fff4d0", strength = 0.8 },
  clouds { y = 140, height = 90, scale = 260, coverage = 0.4, color = "#ffffff", shade = "#8c9cc0", alpha = 0.8 },
  hills { y = 380, amplitude = 160, scale = 280, ridged = true, color = "#8a94b8", color2 = "#5a6488",
          rim = "#fff0d0", haze = "#c8d4ec", hazeamount = 0.5, lightfrom = "right" },
  mist { y = 420, height = 80, color = "#e8eef8", alpha = 0.5 },
  hills { y = 470, amplitude = 60, scale = 200, color = "#5a7a48", color2 = "#2c3c24", rim = "#d8e8a0",
          lightfrom = "right" },
  shape { kind = "polygon", color = "#8c7454", color2 = "#3a2c1c", gradient = "vertical", soft = 2,
          points = { { 0, 520 }, { 350, 500 }, { 480, 530 }, { 470, 768 }, { 0, 768 } } },
  shape { kind = "polygon", color = "#8c7454", color2 = "#3a2c1c", gradient = "vertical", soft = 2,
          points = { { 570, 520 }, { 760, 490 }, { 1024, 520 }, { 1024, 768 }, { 580, 768 } } },
  -- The ravine under the broken path: a cleft with ragged sides.
  shape { kind = "polygon", color = "#120e14", color2 = "#3a3040", gradient = "vertical", soft = 5,
          points = { { 476, 558 }, { 500, 564 }, { 528, 559 }, { 554, 565 }, { 574, 558 }, { 572, 604 }, { 578, 650 },
                     { 570, 700 }, { 566, 768 }, { 488, 768 }, { 480, 706 }, { 474, 652 }, { 479, 604 } } },
  rocks { count = 6, x = { 20, 1000 }, base = { 640, 760 }, size = { 30, 70 }, color = "#6c5a44", light = "#f0d4a0",
          shadow = "#20160c", lightfrom = "right" },
  trees { kind = "pine", count = 3, x = { 0, 200 }, base = { 540, 620 }, height = { 140, 220 },
          color = "#24402a", light = "#6a9a5a", shadow = "#0c1a0e", lightfrom = "right" },
}
brokenpath(outcrop, 0, 0)
outcroppingexit(outcrop, 0, 0)
outcrop[#outcrop + 1] = vignette { strength = 0.3 }
add(picture(outcrop))

-- --- the areas ----------------------------------------------------------------------

local painters = {
  cavernenter = { cavemouth, "#ffd090" },
  outcroppingpath = { stonetrail, "#ffd090" },
  cavernexit = { cavernexit, "#ffd090" },
  innerchamber = { chamberarch, "#ffd090" },
  plinth = { plinth, "#fff2b8" },
  chamberexit = { chamberexit, "#ffd090" },
  brokenpath = { brokenpath, "#b8ff9a", brokenpathhit },
  outcroppingexit = { outcroppingexit, "#ffd090" },
}
local names = {}
for name in pairs(painters) do names[#names + 1] = name end
table.sort(names)
for _, name in ipairs(names) do
  local b, p = boxes[name], painters[name]
  local a = { out = dir .. "areas/" .. name, width = b.w, height = b.h, highlight = p[2], glow = 10, veil = 0.25 }
  p[1](a, -b.x, -b.y)
  if p[3] then a.hit = p[3](-b.x, -b.y) end
  add(area(a))
end

-- --- the amber spire --------------------------------------------------------------

-- The spire stands 150 high in a box of 70 x 170: the lower half (a foot and
-- the shaft) and the upper half (the tip), joined at y = 95.
-- alpha (a number or a function of t) times k.
local function times(alpha, k)
  if type(alpha) == "function" then return function(t) return alpha(t) * k end end
  return alpha * k
end
-- k scales the spire about the box's top (1: 150 high; the strip's is half
-- as tall, so that it fits the HUD's strip).
local function spirelow(t, cx, alpha, k)
  k = k or 1
  local function p(x, y) return { cx + x * k, y * k } end
  t[#t + 1] = shape { kind = "rect", x = cx, y = 158 * k, w = 46 * k, h = 16 * k, corner = 4 * k, color = "#8a5a2a",
                      color2 = "#3a200c", gradient = "vertical", alpha = alpha, soft = 1 }
  t[#t + 1] = shape { kind = "polygon", color = "#ffc25a", color2 = "#9a4a10", gradient = "horizontal", alpha = alpha,
                      soft = 1, points = { p(-16, 152), p(-12, 96), p(12, 96), p(16, 152) } }
  t[#t + 1] = shape { kind = "polygon", color = "#fff4d0", alpha = times(alpha, 0.5), soft = 1,
                      points = { p(-8, 148), p(-5, 100), p(-1, 100), p(-3, 148) } }
end
local function spiretop(t, cx, alpha, k)
  k = k or 1
  local function p(x, y) return { cx + x * k, y * k } end
  t[#t + 1] = shape { kind = "polygon", color = "#ffd47a", color2 = "#b05a14", gradient = "horizontal", alpha = alpha,
                      soft = 1, points = { p(-12, 94), p(-4, 14), p(0, 6), p(4, 14), p(12, 94) } }
  t[#t + 1] = shape { kind = "polygon", color = "#fffae8", alpha = times(alpha, 0.55), soft = 1,
                      points = { p(-6, 90), p(-2, 20), p(0, 20), p(-2, 90) } }
end

-- The two halves as items: frame 0 in the cavern, 1 flying (glowing),
-- 2 the hit shape.
-- The frame is wide enough for the glow to die out before its sides, and
-- its edges are feathered, so that no box shows round the half.
local function spireitem(out, paint)
  local s = { out = out, frames = 3, width = 130, height = 180, loop = false, regx = 65, regy = 85, feather = 6 }
  s[#s + 1] = glow { x = 65, y = 95, radius = 0, halo = 36, color = "#ffc870",
                     strength = function(t) return t > 0.2 and t < 0.5 and 0.8 or 0.25 end }
  paint(s, 65, 1)
  return sheet(s)
end
add(spireitem(dir .. "amberspire_1", spirelow))
add(spireitem(dir .. "amberspire_2", spiretop))

-- The spire in the strip: frame 0 the base (a faint outline), 1 whole,
-- 2 the lower half, 3 the upper half.
local function on(frames)
  return function(t)
    local f = math.floor(t * 4 + 0.5)
    for _, g in ipairs(frames) do if g == f then return 1 end end
    return 0
  end
end
local kStrip = 0.52
local strip = { out = dir .. "amberspire", frames = 4, width = 44, height = 92, loop = false, regx = 22, regy = 46 }
spirelow(strip, 22, on({ 1, 2 }), kStrip)
spiretop(strip, 22, on({ 1, 3 }), kStrip)
strip[#strip + 1] = shape { kind = "rect", x = 22, y = 46, w = 22, h = 82, corner = 7, color = "#ffe0a0",
                            alpha = function(t) return t < 0.125 and 0.3 or 0 end, soft = 4 }
add(sheet(strip))
-- Its mask: the whole spire, named after the description it belongs to.
local mask = { out = dir .. "amberspire.xml", width = 44, height = 92, picture = false }
spirelow(mask, 22, 1, kStrip)
spiretop(mask, 22, 1, kStrip)
add(area(mask))

-- The spire standing on the plinth once placed.
local placed = { out = dir .. "spireplaced.png", width = 120, height = 200, feather = 14, feathershape = "ellipse" }
placed[#placed + 1] = glow { x = 60, y = 110, radius = 0, halo = 34, color = "#ffc870", strength = 0.7 }
spirelow(placed, 60, 1)
spiretop(placed, 60, 1)
add(picture(placed))

-- The mended path: flat stones laid over the gap on a bed of fresh earth,
-- the earth magic's green light still on them, the whole fading out at its
-- edges into the rock around it.
local mended = {
  out = dir .. "pathmended.png", width = 260, height = 120, feather = 18, feathershape = "ellipse",
  shape { kind = "polygon", color = "#6a5436", color2 = "#3a2c1a", gradient = "vertical", soft = 10,
          points = { { 14, 46 }, { 246, 36 }, { 240, 86 }, { 20, 94 } } },
}
local slabs = { { 40, 70, 24, 15, 0.02 }, { 84, 62, 26, 17, -0.03 }, { 130, 66, 28, 16, 0.01 },
                { 176, 60, 25, 17, 0.04 }, { 218, 62, 22, 15, -0.02 }, { 62, 80, 14, 8, 0.1 },
                { 154, 80, 16, 8, -0.06 }, { 198, 76, 12, 7, 0.05 } }
for _, b in ipairs(slabs) do
  mended[#mended + 1] = shape { kind = "ellipse", x = b[1] + 2, y = b[2] + 4, rx = b[3], ry = b[4] * 0.8,
                                color = "#1a1208", alpha = 0.5, soft = 4, rotate = b[5] }
  mended[#mended + 1] = shape { kind = "ellipse", x = b[1], y = b[2], rx = b[3], ry = b[4], color = "#d8c8a4",
                                color2 = "#7a6446", gradient = "vertical", soft = 2, rotate = b[5] }
end
mended[#mended + 1] = glow { x = 130, y = 64, radius = 0, halo = 46, color = "#b8ff9a", strength = 0.3 }
add(picture(mended))

-- --- the speakers and the earth magic ------------------------------------------------

-- Brannoc, the village elder: white beard, green hood. Ysolde, the spirit
-- of the grotto: a pale face in amber light.
local function avatar(out, size, face)
  local k = size / 125
  local a = { out = out, width = size, height = size }
  a[#a + 1] = shape { kind = "rect", x = size / 2, y = size / 2, w = size, h = size, corner = 10 * k,
                      color = face.back, color2 = face.back2, gradient = "radial", soft = 1 }
  a[#a + 1] = shape { kind = "ellipse", x = 62 * k, y = 120 * k, rx = 52 * k, ry = 40 * k, color = face.cloak, soft = 1 }
  a[#a + 1] = shape { kind = "ellipse", x = 62 * k, y = 60 * k, rx = 38 * k, ry = 46 * k, color = face.hood, soft = 1 }
  a[#a + 1] = shape { kind = "ellipse", x = 62 * k, y = 64 * k, rx = 24 * k, ry = 30 * k, color = face.skin,
                      color2 = face.skin2, gradient = "radial", soft = 1 }
  a[#a + 1] = shape { kind = "circle", x = 53 * k, y = 60 * k, r = 3 * k, color = "#201810", soft = 0.6 }
  a[#a + 1] = shape { kind = "circle", x = 71 * k, y = 60 * k, r = 3 * k, color = "#201810", soft = 0.6 }
  a[#a + 1] = shape { kind = "ellipse", x = 62 * k, y = 78 * k, rx = 6 * k, ry = 2.2 * k, color = face.mouth, soft = 0.8 }
  a[#a + 1] = shape { kind = "ellipse", x = 53 * k, y = 53 * k, rx = 5 * k, ry = 1.4 * k, color = face.brow, soft = 0.8 }
  a[#a + 1] = shape { kind = "ellipse", x = 71 * k, y = 53 * k, rx = 5 * k, ry = 1.4 * k, color = face.brow, soft = 0.8 }
  if face.beard then
    a[#a + 1] = shape { kind = "ellipse", x = 62 * k, y = 86 * k, rx = 20 * k, ry = 18 * k, color = face.beard, soft = 1 }
  end
  if face.glow then
    a[#a + 1] = glow { x = 62 * k, y = 40 * k, radius = 0, halo = 60 * k, color = face.glow, strength = 0.3 }
  end
  return picture(a)
end
local faces = {
  brannoc = { back = "#4a6a3a", back2 = "#1c2a16", cloak = "#3c5a2c", hood = "#2e4a22", skin = "#f0c8a0",
              skin2 = "#b88460", beard = "#e8e4dc", mouth = "#7a4a38", brow = "#d8d4cc" },
  ysolde = { back = "#7a5020", back2 = "#2a1608", cloak = "#c89040", hood = "#e8b060", skin = "#fff0d8",
             skin2 = "#e0b890", glow = "#ffd890", mouth = "#c07060", brow = "#a07040" },
}
for _, who in ipairs({ "brannoc", "ysolde" }) do
  add(avatar("assets/images/avatars/" .. who .. "_60x60.png", 60, faces[who]))
  add(avatar("assets/images/avatars/" .. who .. "_125x125.png", 125, faces[who]))
end
-- The magic dialog's portrait of the spirit who gives the earth magic.
add(avatar("assets/images/avatars/ysolde_300x300.png", 300, faces.ysolde))

-- The earth magic's emblem, flown from the magic dialog to the HUD.
add(picture {
  out = "assets/images/map/magic_earth.png", width = 96, height = 96, feather = 8, feathershape = "ellipse",
  glow { x = 48, y = 48, radius = 0, halo = 44, color = "#9aff70", strength = 0.6 },
  shape { kind = "circle", x = 48, y = 48, r = 30, color = "#8ad060", color2 = "#2c5a1c", gradient = "radial", soft = 1 },
  shape { kind = "polygon", color = "#e8ffd0", alpha = 0.85, soft = 1,
          points = { { 48, 24 }, { 66, 60 }, { 30, 60 } } },
  shape { kind = "ring", x = 48, y = 48, r = 36, thickness = 3, color = "#d8ffb0", alpha = 0.8, soft = 1 },
})

-- The tutorials' arrow, pointing right with its tip at (84, 40); each pop-up
-- turns it towards what to click. Its glow has room to fade out inside the
-- picture, and the feather leaves the edges clear: the picture's rectangle
-- never shows round it, at any turn.
add(picture {
  out = dir .. "tutorialarrow.png", width = 104, height = 80, feather = 12,
  glow { x = 56, y = 40, radius = 0, halo = 16, color = "#ffe0a0", strength = 0.5 },
  shape { kind = "polygon", color = "#ffe9b0", color2 = "#c07a20", gradient = "horizontal", soft = 1,
          points = { { 20, 32 }, { 56, 32 }, { 56, 20 }, { 84, 40 }, { 56, 60 }, { 56, 48 }, { 20, 48 } } },
})

-- --- the sounds (ids of audio/snd.txt) -----------------------------------------------

-- 29 loc01_grotto: a trickle of water and leaves in the wind, looped.
add(sound {
  out = "assets/audio/35.ogg", seconds = 8, loop = true, peak = 0.35,
  noise { duration = 8, color = "pink", filter = "bandpass", from = 1800, to = 2400, q = 1.2, swell = 0.4, amp = 0.35 },
  noise { duration = 8, color = "brown", filter = "lowpass", from = 500, to = 500, swell = 0.15, amp = 0.4 },
  chime { at = 1.3, freq = 2637, decay = 0.25, amp = 0.08 },
  chime { at = 4.9, freq = 2349, decay = 0.25, amp = 0.06 },
})
-- 30 loc01_cavern: a low hum and slow drips in the cavern, looped.
add(sound {
  out = "assets/audio/36.ogg", seconds = 8, loop = true, peak = 0.35,
  tone { duration = 8, freq = 110, wave = "soft", vibrato = 0.2, vibratodepth = 2, attack = 1, release = 1, amp = 0.25 },
  noise { duration = 8, color = "brown", filter = "lowpass", from = 300, to = 300, swell = 0.1, amp = 0.3 },
  chime { at = 0.8, freq = 1760, decay = 0.5, amp = 0.15 },
  chime { at = 3.1, freq = 1568, decay = 0.5, amp = 0.12 },
  chime { at = 6.2, freq = 1975.5, decay = 0.5, amp = 0.12 },
})
-- 31 loc01_spireplace: the spire set on the plinth, an amber chord.
add(sound {
  out = "assets/audio/37.ogg", seconds = 2.5, peak = 0.6,
  click { freq = 700, amp = 0.4 },
  chime { at = 0.05, freq = 523.25, decay = 1.6, amp = 0.4 },
  chime { at = 0.15, freq = 659.25, decay = 1.5, amp = 0.35 },
  chime { at = 0.25, freq = 783.99, decay = 1.4, amp = 0.35 },
})
-- 32 loc01_pathmend: the earth rising to mend the path, a rumble.
add(sound {
  out = "assets/audio/38.ogg", seconds = 2, peak = 0.6,
  noise { duration = 1.8, color = "brown", filter = "lowpass", from = 120, to = 600, attack = 0.3, release = 0.8, amp = 0.6 },
  tone { at = 0.2, duration = 1.5, freq = 82, to = 110, wave = "soft", attack = 0.3, release = 0.6, amp = 0.3 },
})

-- The play screen's own sounds in the first location.
-- 53 hint_trail: the hint's light flying from the meter to what it shows.
add(sound {
  out = "assets/audio/53.ogg", seconds = 1.2, peak = 0.5, quality = 0.3,
  noise { duration = 1.0, color = "pink", filter = "bandpass", from = 1200, to = 5200, q = 2.5, attack = 0.2,
          release = 0.5, amp = 0.3 },
  chime { at = 0.1, freq = 1568, decay = 0.4, amp = 0.18 },
  chime { at = 0.35, freq = 2093, decay = 0.4, amp = 0.16 },
  chime { at = 0.6, freq = 2637, decay = 0.5, amp = 0.14 },
})
-- 54 hint_hover: the pointer over the charged meter, a soft bell.
add(sound {
  out = "assets/audio/54.ogg", seconds = 0.7, peak = 0.4, quality = 0.3,
  chime { freq = 1760, decay = 0.45, amp = 0.3 },
  chime { at = 0.05, freq = 2637, decay = 0.3, amp = 0.12 },
})
-- 55 magic_get: a magic given and taken into the star, a rising chord.
add(sound {
  out = "assets/audio/55.ogg", seconds = 2.4, peak = 0.7, quality = 0.3,
  tone { duration = 1.8, freq = 196, to = 392, wave = "soft", attack = 0.4, release = 0.8, amp = 0.25 },
  chime { at = 0.2, freq = 392, decay = 1.4, amp = 0.3 },
  chime { at = 0.4, freq = 493.88, decay = 1.3, amp = 0.28 },
  chime { at = 0.6, freq = 587.33, decay = 1.3, amp = 0.28 },
  chime { at = 0.8, freq = 783.99, decay = 1.5, amp = 0.3 },
  noise { at = 0.2, duration = 1.6, color = "pink", filter = "bandpass", from = 3000, to = 9000, q = 2, attack = 0.4,
          release = 0.8, amp = 0.06 },
})
-- 56 hint_show: the hint's light settling on the thing it shows.
add(sound {
  out = "assets/audio/56.ogg", seconds = 1.0, peak = 0.5, quality = 0.3,
  chime { freq = 2093, decay = 0.6, amp = 0.3 },
  chime { at = 0.08, freq = 1568, decay = 0.7, amp = 0.25 },
})

return assets
