-- The whispering wood, the second location: the clearing with the keeper's
-- old tower, the wind ridge above the trees, the mirror tarn below them, the
-- tower's hall, and the way of magic under its roof. Writes the five
-- backgrounds, the areas (picture, hit mask, highlight) at the boxes that
-- scripts/locations/location02.lua places them at, the moon key's three
-- pieces and the four magic stones as items and inventory objects, the
-- layers that change when something is solved, and the location's sounds.
-- An area's picture repeats what the background paints under it, so that
-- showing or hiding it changes nothing but its glow.
local dir = "assets/images/location02/"

local assets = {}
local function add(a) assets[#assets + 1] = a end

local function moved(points, dx, dy)
  local out = {}
  for i, p in ipairs(points) do out[i] = { p[1] + dx, p[2] + dy } end
  return out
end

-- The boxes of the areas on the 1024 x 768 screen (x, y = top-left corner).
local boxes = {
  ridgepath = { x = 30, y = 200, w = 210, h = 260 },
  shorepath = { x = 780, y = 330, w = 230, h = 220 },
  towerdoor = { x = 450, y = 300, w = 130, h = 190 },
  towerenter = { x = 450, y = 300, w = 130, h = 190 },
  standingstones = { x = 250, y = 400, w = 170, h = 200 },
  hornaltar = { x = 600, y = 330, w = 240, h = 220 },
  cloudaltar = { x = 150, y = 260, w = 220, h = 240 },
  skyenter = { x = 150, y = 60, w = 220, h = 200 },
  ridgeexit = { x = 400, y = 500, w = 240, h = 140 },
  grottomouth = { x = 640, y = 220, w = 240, h = 260 },
  grottoenter = { x = 640, y = 220, w = 240, h = 260 },
  gladeenter = { x = 60, y = 200, w = 220, h = 330 },
  tarnexit = { x = 400, y = 520, w = 240, h = 120 },
  firealtarenter = { x = 90, y = 300, w = 220, h = 260 },
  brazier = { x = 430, y = 400, w = 160, h = 200 },
  orreryenter = { x = 640, y = 60, w = 240, h = 240 },
  vaultdoor = { x = 430, y = 110, w = 160, h = 300 },
  wayenter = { x = 180, y = 520, w = 260, h = 110 },
  towerexit = { x = 850, y = 330, w = 160, h = 200 },
  puzzleexit = { x = 16, y = 16, w = 110, h = 90 },
}

-- --- props, each painted into its background and into its area's box ---------

-- A trail of flat stones climbing the hill on the left.
local function ridgepath(t, dx, dy)
  local stones = { { 200, 440, 40 }, { 160, 395, 34 }, { 125, 350, 30 }, { 95, 305, 26 }, { 72, 262, 22 },
                   { 56, 225, 18 } }
  for _, s in ipairs(stones) do
    t[#t + 1] = shape { kind = "ellipse", x = s[1] + dx, y = s[2] + dy + 4, rx = s[3], ry = s[3] * 0.36,
                        color = "#0c140c", alpha = 0.55, soft = 5 }
    t[#t + 1] = shape { kind = "ellipse", x = s[1] + dx, y = s[2] + dy, rx = s[3], ry = s[3] * 0.32,
                        color = "#c4bc9c", color2 = "#5e6246", gradient = "vertical", soft = 1.5 }
  end
  t[#t + 1] = glow { x = 70 + dx, y = 230 + dy, radius = 0, halo = 60, color = "#d8f0ff", strength = 0.3 }
end

-- A mossy path down to the right, towards the glint of water.
local function shorepath(t, dx, dy)
  t[#t + 1] = shape { kind = "polygon", color = "#8a7a58", color2 = "#3c3422", gradient = "vertical", soft = 3,
                      points = moved({ { 800, 540 }, { 860, 430 }, { 960, 350 }, { 1010, 360 }, { 990, 540 } }, dx, dy) }
  t[#t + 1] = glow { x = 960 + dx, y = 380 + dy, radius = 0, halo = 70, color = "#a8e0ff", strength = 0.45 }
  t[#t + 1] = trees { kind = "round", count = 2, x = { 820 + dx, 880 + dx }, base = { 510 + dy, 540 + dy },
                      height = { 50, 70 }, color = "#2e5a36", light = "#80b868", shadow = "#10241a", seed = 5 }
end

-- The keeper's tower in the middle of the clearing; door is its arched door.
local function tower(t)
  t[#t + 1] = shape { kind = "rect", x = 515, y = 320, w = 200, h = 390, corner = 10, color = "#8a8296",
                      color2 = "#3e3848", gradient = "horizontal", soft = 2 }
  t[#t + 1] = shape { kind = "polygon", color = "#7a4a5a", color2 = "#2a1824", gradient = "horizontal", soft = 2,
                      points = { { 395, 135 }, { 635, 135 }, { 515, 20 } } }
  for i = 0, 4 do
    t[#t + 1] = shape { kind = "rect", x = 515, y = 180 + i * 60, w = 200, h = 3, color = "#2e2834", alpha = 0.5, soft = 1 }
  end
  t[#t + 1] = shape { kind = "rect", x = 515, y = 230, w = 40, h = 70, corner = 18, color = "#ffd890",
                      color2 = "#7a4a18", gradient = "radial", soft = 3 }
  t[#t + 1] = glow { x = 515, y = 230, radius = 0, halo = 60, color = "#ffcf80", strength = 0.4 }
  t[#t + 1] = trees { kind = "round", count = 3, x = { 430, 600 }, base = { 500, 520 }, height = { 40, 60 },
                      color = "#3a6a3a", light = "#9ed070", shadow = "#14301a", seed = 11 }
end
local function towerdoor(t, dx, dy)
  t[#t + 1] = shape { kind = "rect", x = 515 + dx, y = 405 + dy, w = 110, h = 170, corner = 50, color = "#5c5466", soft = 2 }
  t[#t + 1] = shape { kind = "rect", x = 515 + dx, y = 412 + dy, w = 88, h = 152, corner = 42, color = "#4a2c1a",
                      color2 = "#2a160c", gradient = "horizontal", soft = 1.5 }
  for i = -1, 1 do
    t[#t + 1] = shape { kind = "rect", x = 515 + i * 26 + dx, y = 420 + dy, w = 4, h = 136, color = "#1c0e06",
                        alpha = 0.6, soft = 1 }
  end
  -- The lock: a crescent-shaped hollow.
  t[#t + 1] = shape { kind = "circle", x = 515 + dx, y = 410 + dy, r = 16, color = "#c8c0d8", soft = 1 }
  t[#t + 1] = shape { kind = "circle", x = 521 + dx, y = 406 + dy, r = 13, color = "#1c1424", soft = 1 }
end

-- Two standing stones with runes, the runes glowing faintly.
local function standingstones(t, dx, dy)
  for _, s in ipairs({ { 300, 500, 50, 160 }, { 372, 520, 40, 120 } }) do
    t[#t + 1] = shape { kind = "ellipse", x = s[1] + dx, y = s[2] + s[4] / 2 + dy, rx = s[3] * 0.8, ry = 10,
                        color = "#000000", alpha = 0.45, soft = 6 }
    t[#t + 1] = shape { kind = "rect", x = s[1] + dx, y = s[2] + dy, w = s[3], h = s[4], corner = s[3] * 0.4,
                        color = "#a8a494", color2 = "#4a4a3c", gradient = "horizontal", soft = 1.5 }
    for r = 0, 2 do
      t[#t + 1] = shape { kind = "ring", x = s[1] + dx, y = s[2] - s[4] / 3 + r * 30 + dy, r = 7, thickness = 2,
                          color = "#a8f0ff", alpha = 0.7, soft = 1 }
    end
  end
  t[#t + 1] = shape { kind = "ellipse", x = 300 + dx, y = 430 + dy, rx = 22, ry = 8, color = "#5c8a3c", alpha = 0.7, soft = 3 }
end

-- The five horn stones on the ridge, around a low altar.
local function hornaltar(t, dx, dy)
  t[#t + 1] = shape { kind = "ellipse", x = 720 + dx, y = 500 + dy, rx = 110, ry = 34, color = "#4a5a3a",
                      color2 = "#2a3422", gradient = "radial", soft = 6 }
  for i = 0, 4 do
    local x, y = 630 + i * 45, 470 - math.sin(i / 4 * math.pi) * 80
    t[#t + 1] = shape { kind = "polygon", color = "#d8ccb0", color2 = "#6a5a44", gradient = "horizontal", soft = 1.5,
                        points = moved({ { x - 12, y + 40 }, { x - 8, y - 20 }, { x + 6, y - 46 }, { x + 12, y + 40 } }, dx, dy) }
  end
  t[#t + 1] = shape { kind = "rect", x = 720 + dx, y = 500 + dy, w = 90, h = 40, corner = 8, color = "#8a8470",
                      color2 = "#44402e", gradient = "vertical", soft = 1.5 }
end

-- The sky altar: a pillar with an empty bowl held up to the sky.
local function cloudaltar(t, dx, dy)
  t[#t + 1] = shape { kind = "ellipse", x = 260 + dx, y = 480 + dy, rx = 80, ry = 16, color = "#000000", alpha = 0.4, soft = 6 }
  t[#t + 1] = shape { kind = "rect", x = 260 + dx, y = 400 + dy, w = 50, h = 170, corner = 6, color = "#e0dcf0",
                      color2 = "#6a6680", gradient = "horizontal", soft = 1.5 }
  t[#t + 1] = shape { kind = "ellipse", x = 260 + dx, y = 312 + dy, rx = 90, ry = 26, color = "#f0ecff",
                      color2 = "#8a86a8", gradient = "vertical", soft = 1.5 }
  t[#t + 1] = shape { kind = "ellipse", x = 260 + dx, y = 306 + dy, rx = 70, ry = 14, color = "#3a3650", soft = 2 }
end

-- The way back down through the heather.
local function ridgeexit(t, dx, dy)
  t[#t + 1] = shape { kind = "polygon", color = "#9a8a66", color2 = "#4a4028", gradient = "vertical", soft = 3,
                      points = moved({ { 440, 640 }, { 480, 540 }, { 600, 530 }, { 630, 640 } }, dx, dy) }
  t[#t + 1] = glow { x = 530 + dx, y = 630 + dy, radius = 0, halo = 80, color = "#d8f0b0", strength = 0.35 }
end

-- The grotto in the bank of the tarn, choked with silt.
local function grottomouth(t, dx, dy)
  t[#t + 1] = shape { kind = "polygon", color = "#7a7a70", color2 = "#34342e", gradient = "vertical", soft = 3,
                      points = moved({ { 640, 480 }, { 660, 280 }, { 720, 226 }, { 810, 224 }, { 870, 280 }, { 880, 480 } }, dx, dy) }
  t[#t + 1] = shape { kind = "ellipse", x = 760 + dx, y = 360 + dy, rx = 112, ry = 130, color = "#5a6458", soft = 5 }
  t[#t + 1] = shape { kind = "ellipse", x = 760 + dx, y = 372 + dy, rx = 92, ry = 110, color = "#0c1418",
                      color2 = "#24343a", gradient = "radial", soft = 8 }
  t[#t + 1] = glow { x = 760 + dx, y = 380 + dy, radius = 0, halo = 70, color = "#90c8ff", strength = 0.35 }
end
local function silt(t, dx, dy)
  t[#t + 1] = shape { kind = "ellipse", x = 760 + dx, y = 430 + dy, rx = 96, ry = 56, color = "#8a7a5a",
                      color2 = "#4a3e2a", gradient = "vertical", soft = 4 }
end

-- The birch glade on the far side of the tarn.
local function glade(t, dx, dy)
  t[#t + 1] = glow { x = 170 + dx, y = 420 + dy, radius = 0, halo = 110, color = "#f0ffd0", strength = 0.4 }
  for i, x in ipairs({ 100, 150, 210, 250 }) do
    t[#t + 1] = shape { kind = "rect", x = x + dx, y = 400 + (i % 2) * 20 + dy, w = 10, h = 240, corner = 4,
                        color = "#f4f0e4", color2 = "#a8a498", gradient = "horizontal", soft = 1 }
  end
  t[#t + 1] = trees { kind = "round", count = 4, x = { 90 + dx, 260 + dx }, base = { 330 + dy, 380 + dy },
                      height = { 90, 130 }, color = "#8ab860", light = "#e0ffa0", shadow = "#3a5a28", seed = 17 }
end

-- The lit gap between the birches is the way in, as much as their trunks.
local function gladegap(dx, dy)
  return { shape { kind = "ellipse", x = 175 + dx, y = 420 + dy, rx = 72, ry = 105, color = "#ffffff" } }
end

local function tarnexit(t, dx, dy)
  t[#t + 1] = shape { kind = "polygon", color = "#8a7a58", color2 = "#3c3422", gradient = "vertical", soft = 3,
                      points = moved({ { 420, 640 }, { 470, 540 }, { 580, 530 }, { 630, 640 } }, dx, dy) }
  t[#t + 1] = glow { x = 520 + dx, y = 620 + dy, radius = 0, halo = 80, color = "#d8f0b0", strength = 0.35 }
end

-- In the tower's hall: the arch to the fire altar, the brazier, the orrery's
-- door, the stair up to the vault, the rune circle of the way and the door out.
local function firealtararch(t, dx, dy)
  t[#t + 1] = shape { kind = "rect", x = 200 + dx, y = 430 + dy, w = 200, h = 250, corner = 90, color = "#5a3a30", soft = 3 }
  t[#t + 1] = shape { kind = "rect", x = 200 + dx, y = 440 + dy, w = 160, h = 220, corner = 76, color = "#ff9a40",
                      color2 = "#3a0c04", gradient = "radial", soft = 8 }
  t[#t + 1] = glow { x = 200 + dx, y = 470 + dy, radius = 0, halo = 80, color = "#ff8a3a", strength = 0.45 }
end
local function brazier(t, dx, dy)
  t[#t + 1] = shape { kind = "ellipse", x = 510 + dx, y = 585 + dy, rx = 60, ry = 12, color = "#000000", alpha = 0.5, soft = 6 }
  t[#t + 1] = shape { kind = "polygon", color = "#8a6a3a", color2 = "#3a2a14", gradient = "horizontal", soft = 1.5,
                      points = moved({ { 490, 580 }, { 500, 500 }, { 520, 500 }, { 530, 580 } }, dx, dy) }
  t[#t + 1] = shape { kind = "ellipse", x = 510 + dx, y = 492 + dy, rx = 64, ry = 22, color = "#b08a4a",
                      color2 = "#4a3418", gradient = "vertical", soft = 1.5 }
  t[#t + 1] = shape { kind = "ellipse", x = 510 + dx, y = 486 + dy, rx = 50, ry = 12, color = "#1a1410", soft = 2 }
end
local function orrerydoor(t, dx, dy)
  t[#t + 1] = shape { kind = "circle", x = 760 + dx, y = 180 + dy, r = 110, color = "#3a3858", soft = 3 }
  t[#t + 1] = shape { kind = "circle", x = 760 + dx, y = 180 + dy, r = 92, color = "#20284a", color2 = "#06081a",
                      gradient = "radial", soft = 4 }
  t[#t + 1] = shape { kind = "ring", x = 760 + dx, y = 180 + dy, r = 70, thickness = 3, color = "#c8b070", alpha = 0.8, soft = 1 }
  t[#t + 1] = shape { kind = "ring", x = 760 + dx, y = 180 + dy, r = 44, thickness = 2, color = "#c8b070", alpha = 0.6, soft = 1 }
  t[#t + 1] = stars { count = 14, x = { 680 + dx, 840 + dx }, y = { 110 + dy, 250 + dy }, size = 1.4, color = "#e8f0ff", seed = 9 }
end
local function vaultstair(t, dx, dy)
  t[#t + 1] = shape { kind = "rect", x = 510 + dx, y = 220 + dy, w = 140, h = 210, corner = 60, color = "#2a2030",
                      color2 = "#0a060c", gradient = "vertical", soft = 3 }
  for i = 0, 4 do
    t[#t + 1] = shape { kind = "rect", x = 510 + dx, y = 300 + i * 24 + dy, w = 90 + i * 10, h = 18, corner = 3,
                        color = "#6a5a70", color2 = "#2a2430", gradient = "vertical", soft = 1 }
  end
end
local function runecircle(t, dx, dy)
  t[#t + 1] = shape { kind = "ellipse", x = 310 + dx, y = 575 + dy, rx = 120, ry = 44, color = "#2a2438", soft = 4 }
  t[#t + 1] = glow { x = 310 + dx, y = 575 + dy, radius = 0, halo = 90, color = "#c8b0ff", strength = 0.35 }
  for a = 0, 4 do
    local ang = a / 5 * 2 * math.pi
    t[#t + 1] = shape { kind = "circle", x = 310 + math.cos(ang) * 90 + dx, y = 575 + math.sin(ang) * 30 + dy, r = 5,
                        color = "#e8dcff", alpha = 0.8, soft = 1.5 }
  end
end
local function towerexit(t, dx, dy)
  t[#t + 1] = shape { kind = "rect", x = 930 + dx, y = 430 + dy, w = 150, h = 200, corner = 60, color = "#4a4050", soft = 3 }
  t[#t + 1] = shape { kind = "rect", x = 930 + dx, y = 440 + dy, w = 116, h = 180, corner = 50, color = "#c8f0a0",
                      color2 = "#3a5a2a", gradient = "radial", soft = 8 }
end

-- The way out of a puzzle: a small plaque with an arrow pointing back.
local function puzzleexit(t, dx, dy)
  t[#t + 1] = shape { kind = "rect", x = 71 + dx, y = 61 + dy, w = 96, h = 70, corner = 14, color = "#4a3420",
                      color2 = "#1e140a", gradient = "vertical", soft = 1.5 }
  t[#t + 1] = shape { kind = "rect", x = 71 + dx, y = 61 + dy, w = 86, h = 60, corner = 10, color = "#e8d0a0",
                      color2 = "#a07840", gradient = "vertical", soft = 1.5 }
  t[#t + 1] = shape { kind = "polygon", color = "#3a2410", soft = 1,
                      points = moved({ { 36, 61 }, { 64, 40 }, { 64, 53 }, { 104, 53 }, { 104, 69 }, { 64, 69 }, { 64, 82 } }, dx, dy) }
end

-- --- the clearing -------------------------------------------------------------------

local wood = {
  out = dir .. "whisperingwood.jpg", width = 1024, height = 768, seed = 201, quality = 82,
  sky { stops = { { y = 0, color = "#b8d8f0" }, { y = 200, color = "#e8f0d8" }, { y = 420, color = "#4a6a40" },
                  { y = 768, color = "#1a2a16" } } },
  rays { x = 700, y = -60, count = 8, length = 800, strength = 0.2, sharpness = 5, color = "#fff8d8" },
  hills { y = 300, amplitude = 120, scale = 260, color = "#6a8a70", color2 = "#3a5440", rim = "#e0f0c8",
          haze = "#c8dcd0", hazeamount = 0.5, lightfrom = "right" },
  trees { kind = "pine", count = 10, x = { 0, 1024 }, base = { 360, 440 }, height = { 160, 260 },
          color = "#2a4a30", light = "#6a9a60", shadow = "#0e1c10", lightfrom = "right" },
  mist { y = 400, height = 80, color = "#e0f0e0", alpha = 0.4 },
  shape { kind = "ellipse", x = 512, y = 640, rx = 620, ry = 220, color = "#4a7a3a", color2 = "#1e3418",
          gradient = "radial", soft = 30 },
}
tower(wood)
towerdoor(wood, 0, 0)
ridgepath(wood, 0, 0)
shorepath(wood, 0, 0)
standingstones(wood, 0, 0)
wood[#wood + 1] = trees { kind = "round", count = 4, x = { 0, 1024 }, base = { 700, 780 }, height = { 120, 180 },
                          color = "#1e3a1e", light = "#4a7a40", shadow = "#0a160a", lightfrom = "right" }
wood[#wood + 1] = vignette { strength = 0.35 }
add(picture(wood))

-- --- the wind ridge -----------------------------------------------------------------

local ridge = {
  out = dir .. "windridge.jpg", width = 1024, height = 768, seed = 202, quality = 82,
  sky { top = "#3a5aa0", middle = "#9ab8e0", mid = 260, bottom = "#f0d8c0", horizon = 470 },
  glow { x = 880, y = 120, radius = 30, halo = 180, color = "#fff0d0", strength = 0.7 },
  clouds { y = 110, height = 110, scale = 240, coverage = 0.45, color = "#ffffff", shade = "#8090b8", alpha = 0.85 },
  hills { y = 440, amplitude = 140, scale = 300, ridged = true, color = "#7a88a8", color2 = "#4a5470",
          rim = "#fff0d8", haze = "#c0cce4", hazeamount = 0.55, lightfrom = "right" },
  mist { y = 480, height = 70, color = "#e8eef8", alpha = 0.45 },
  shape { kind = "polygon", color = "#8a7a5a", color2 = "#3e3a22", gradient = "vertical", soft = 3,
          points = { { 0, 500 }, { 300, 470 }, { 600, 480 }, { 1024, 500 }, { 1024, 768 }, { 0, 768 } } },
  rocks { count = 5, x = { 20, 1000 }, base = { 620, 760 }, size = { 30, 60 }, color = "#6a6a58", light = "#e8dcb8",
          shadow = "#1c1a10", moss = "#6a8a3a", mossamount = 0.3, lightfrom = "right" },
}
cloudaltar(ridge, 0, 0)
hornaltar(ridge, 0, 0)
ridgeexit(ridge, 0, 0)
ridge[#ridge + 1] = vignette { strength = 0.3 }
add(picture(ridge))

-- --- the mirror tarn ----------------------------------------------------------------

local tarn = {
  out = dir .. "mirrortarn.jpg", width = 1024, height = 768, seed = 203, quality = 82,
  sky { stops = { { y = 0, color = "#f0c8a0" }, { y = 220, color = "#c8a8c0" }, { y = 420, color = "#4a5a6a" },
                  { y = 768, color = "#1a2228" } } },
  glow { x = 480, y = 200, radius = 26, halo = 220, color = "#fff0d0", strength = 0.6 },
  hills { y = 330, amplitude = 90, scale = 240, color = "#4e6a58", color2 = "#22382a", rim = "#ffe0c0",
          haze = "#c8b8c8", hazeamount = 0.25, lightfrom = "left" },
  trees { kind = "pine", count = 9, x = { 300, 1024 }, base = { 380, 430 }, height = { 120, 200 },
          color = "#24402e", light = "#5a8a60", shadow = "#0c1a10", lightfrom = "left" },
  -- The tarn's bed, nearly dry: mud, a last puddle and cracked stones.
  shape { kind = "ellipse", x = 520, y = 520, rx = 330, ry = 80, color = "#6a5a40", color2 = "#3a3020",
          gradient = "radial", soft = 12 },
  shape { kind = "ellipse", x = 540, y = 530, rx = 90, ry = 18, color = "#4a6a7a", alpha = 0.8, soft = 6 },
  rocks { count = 6, x = { 240, 820 }, base = { 500, 580 }, size = { 14, 28 }, color = "#7a6a50", light = "#d8c8a0",
          shadow = "#2a2014", seed = 23 },
  shape { kind = "polygon", color = "#5a6a3a", color2 = "#1e2a14", gradient = "vertical", soft = 4,
          points = { { 0, 600 }, { 380, 590 }, { 700, 600 }, { 1024, 590 }, { 1024, 768 }, { 0, 768 } } },
}
grottomouth(tarn, 0, 0)
silt(tarn, 0, 0)
glade(tarn, 0, 0)
tarnexit(tarn, 0, 0)
tarn[#tarn + 1] = vignette { strength = 0.35 }
add(picture(tarn))

-- --- the tower's hall ---------------------------------------------------------------

local hall = {
  out = dir .. "keepertower.jpg", width = 1024, height = 768, seed = 204, quality = 82,
  sky { stops = { { y = 0, color = "#1a1420" }, { y = 300, color = "#3a2c34" }, { y = 768, color = "#140e10" } } },
  glow { x = 512, y = 380, radius = 0, halo = 480, color = "#8a5a3a", strength = 0.4 },
  -- The round wall of stone blocks and the floor.
  shape { kind = "ellipse", x = 512, y = 700, rx = 600, ry = 180, color = "#4a3a34", color2 = "#1a1210",
          gradient = "radial", soft = 30 },
  rays { x = 512, y = -80, count = 4, length = 600, strength = 0.12, sharpness = 9, color = "#ffe0b0" },
}
for row = 0, 7 do
  hall[#hall + 1] = shape { kind = "rect", x = 512, y = 40 + row * 60, w = 1024, h = 2, color = "#0a0606", alpha = 0.35, soft = 1 }
end
firealtararch(hall, 0, 0)
brazier(hall, 0, 0)
orrerydoor(hall, 0, 0)
vaultstair(hall, 0, 0)
runecircle(hall, 0, 0)
towerexit(hall, 0, 0)
hall[#hall + 1] = vignette { strength = 0.45 }
add(picture(hall))

-- --- the way of magic ---------------------------------------------------------------

-- The five sockets at the points of a star on the roof, under the sky.
local sockets = {}
for i, el in ipairs({ "earth", "air", "water", "fire", "aether" }) do
  local ang = -math.pi / 2 + (i - 1) * 2 * math.pi / 5
  sockets[el] = { x = math.floor(512 + math.cos(ang) * 220 + 0.5), y = math.floor(350 + math.sin(ang) * 200 + 0.5) }
  boxes["waysocket_" .. el] = { x = sockets[el].x - 55, y = sockets[el].y - 55, w = 110, h = 110 }
end
local function socket(el)
  return function(t, dx, dy)
    local s = sockets[el]
    t[#t + 1] = shape { kind = "circle", x = s.x + dx, y = s.y + dy, r = 44, color = "#6a6480", color2 = "#2a2638",
                        gradient = "radial", soft = 1.5 }
    t[#t + 1] = shape { kind = "circle", x = s.x + dx, y = s.y + dy, r = 30, color = "#14101c", soft = 2 }
    t[#t + 1] = shape { kind = "ring", x = s.x + dx, y = s.y + dy, r = 44, thickness = 3, color = "#d8d0ff",
                        alpha = 0.6, soft = 1 }
  end
end
local way = {
  out = dir .. "wayofmagic.jpg", width = 1024, height = 768, seed = 205, quality = 82,
  sky { stops = { { y = 0, color = "#04061a" }, { y = 360, color = "#1a1a44" }, { y = 768, color = "#2a1e3a" } } },
  stars { count = 220, x = { 0, 1024 }, y = { 0, 768 }, size = 1.3, color = "#f0f0ff" },
  glow { x = 512, y = 350, radius = 0, halo = 320, color = "#6a5ac8", strength = 0.4 },
  shape { kind = "circle", x = 512, y = 350, r = 250, color = "#3a3458", alpha = 0.5, soft = 8 },
  shape { kind = "ring", x = 512, y = 350, r = 250, thickness = 4, color = "#c8c0ff", alpha = 0.5, soft = 1.5 },
}
-- The star's lines, from each socket to the next but one.
local order = { "earth", "water", "aether", "air", "fire", "earth" }
for i = 1, 5 do
  local a, b = sockets[order[i]], sockets[order[i + 1]]
  way[#way + 1] = shape { kind = "polygon", color = "#b8a8ff", alpha = 0.45, soft = 1.5,
                          points = { { a.x - 2, a.y - 2 }, { b.x - 2, b.y - 2 }, { b.x + 2, b.y + 2 }, { a.x + 2, a.y + 2 } } }
end
for _, el in ipairs({ "earth", "air", "water", "fire", "aether" }) do socket(el)(way, 0, 0) end
puzzleexit(way, 0, 0)
way[#way + 1] = vignette { strength = 0.4 }
add(picture(way))

-- The open door, warm light within, once the moon key has turned.
local function dooropen(t, dx, dy)
  towerdoor(t, dx, dy)
  t[#t + 1] = shape { kind = "rect", x = 515 + dx, y = 412 + dy, w = 88, h = 152, corner = 42, color = "#ffe0a0",
                      color2 = "#a0602a", gradient = "radial", soft = 2 }
  t[#t + 1] = glow { x = 515 + dx, y = 430 + dy, radius = 0, halo = 60, color = "#fff0c0", strength = 0.5 }
end

-- A stair of cloud rising from the filled sky altar.
-- Its steps stay clear of the box's edges, and its light dies out inside
-- it: the stair is shown by a layer of its own, over open sky.
local function cloudstair(t, dx, dy)
  for i = 0, 4 do
    local x, y, rx = 260 + (i % 2) * 24 - 12 + dx, 228 - i * 32 + dy, 66 - i * 6
    t[#t + 1] = shape { kind = "ellipse", x = x + 3, y = y + 7, rx = rx, ry = 14, color = "#7080a8", alpha = 0.35,
                        soft = 8 }
    t[#t + 1] = shape { kind = "ellipse", x = x, y = y, rx = rx, ry = 18, color = "#ffffff", color2 = "#b8c4e0",
                        gradient = "vertical", alpha = 0.92, soft = 6 }
  end
  t[#t + 1] = glow { x = 260 + dx, y = 160 + dy, radius = 0, halo = 46, color = "#f0f6ff", strength = 0.4 }
end

-- The grotto washed clear, blue light within.
local function grottoclear(t, dx, dy)
  grottomouth(t, dx, dy)
  t[#t + 1] = shape { kind = "ellipse", x = 760 + dx, y = 372 + dy, rx = 90, ry = 108, color = "#3a7ab0",
                      color2 = "#0c1820", gradient = "radial", soft = 8 }
  t[#t + 1] = glow { x = 760 + dx, y = 380 + dy, radius = 0, halo = 80, color = "#a0d8ff", strength = 0.6 }
end

-- --- the areas ----------------------------------------------------------------------

local painters = {
  ridgepath = { ridgepath, "#ffd090" },
  shorepath = { shorepath, "#ffd090" },
  towerdoor = { towerdoor, "#fff2b8" },
  towerenter = { dooropen, "#ffd090" },
  skyenter = { cloudstair, "#ffd090", 10 },
  grottoenter = { grottoclear, "#ffd090" },
  standingstones = { standingstones, "#c8f0ff" },
  -- The horns' circle takes the click within it too, not only on the horns.
  hornaltar = { hornaltar, "#ffd090", nil, function(dx, dy)
                  return { shape { kind = "ellipse", x = 720 + dx, y = 468 + dy, rx = 100, ry = 58, color = "#ffffff" } }
                end },
  cloudaltar = { cloudaltar, "#d8f0ff" },
  ridgeexit = { ridgeexit, "#ffd090" },
  grottomouth = { function(t, dx, dy) grottomouth(t, dx, dy); silt(t, dx, dy) end, "#a8d8ff" },
  gladeenter = { glade, "#ffd090", nil, gladegap },
  tarnexit = { tarnexit, "#ffd090" },
  firealtarenter = { firealtararch, "#ffd090", 12 },
  brazier = { brazier, "#ffb070" },
  orreryenter = { orrerydoor, "#ffd090" },
  -- The stair takes the click on its steps, the gaps between them too.
  vaultdoor = { vaultstair, "#ffd090", nil, function(dx, dy)
                  return { shape { kind = "polygon", color = "#ffffff",
                                   points = moved({ { 463, 290 }, { 557, 290 }, { 577, 406 }, { 443, 406 } }, dx, dy) } }
                end },
  wayenter = { runecircle, "#e0d0ff" },
  towerexit = { towerexit, "#ffd090" },
  puzzleexit = { puzzleexit, "#ffd090" },
  waysocket_earth = { socket("earth"), "#b8ff9a" },
  waysocket_air = { socket("air"), "#e8f4ff" },
  waysocket_water = { socket("water"), "#a8d8ff" },
  waysocket_fire = { socket("fire"), "#ffb070" },
  waysocket_aether = { socket("aether"), "#e0c8ff" },
}
-- The seed of the background each area's prop is painted into: the same
-- seed scatters its trees and stars in the same places in both.
local seeds = {}
for seed, scene in pairs({ [201] = { "ridgepath", "shorepath", "towerdoor", "towerenter", "standingstones" },
                           [202] = { "hornaltar", "cloudaltar", "skyenter", "ridgeexit" },
                           [203] = { "grottomouth", "grottoenter", "gladeenter", "tarnexit" },
                           [204] = { "firealtarenter", "brazier", "orreryenter", "vaultdoor", "wayenter", "towerexit" },
                           [205] = { "puzzleexit", "waysocket_earth", "waysocket_air", "waysocket_water",
                                     "waysocket_fire", "waysocket_aether" } }) do
  for _, name in ipairs(scene) do seeds[name] = seed end
end
local names = {}
for name in pairs(painters) do names[#names + 1] = name end
table.sort(names)
for _, name in ipairs(names) do
  local b, p = boxes[name], painters[name]
  local a = { out = dir .. "areas/" .. name, width = b.w, height = b.h, highlight = p[2], glow = 10, veil = 0.25,
              feather = p[3], seed = assert(seeds[name], name) }
  p[1](a, -b.x, -b.y)
  if p[4] then a.hit = p[4](-b.x, -b.y) end
  add(area(a))
end

-- --- layers shown when something is solved ------------------------------------------

-- The moon key in the tower door's lock.
add(picture {
  out = dir .. "moonkeyplaced.png", width = 60, height = 60, feather = 8, feathershape = "ellipse",
  glow { x = 30, y = 30, radius = 0, halo = 14, color = "#e0e8ff", strength = 0.7 },
  shape { kind = "circle", x = 30, y = 30, r = 15, color = "#f0f4ff", color2 = "#9aa4c8", gradient = "radial", soft = 1 },
  shape { kind = "circle", x = 36, y = 26, r = 12, color = "#5a5470", alpha = 0.8, soft = 1 },
})
-- The horn stones awake: pale wind swirling around them.
add(picture {
  out = dir .. "hornsawake.png", width = 260, height = 200, feather = 16, feathershape = "ellipse",
  glow { x = 130, y = 110, radius = 0, halo = 56, color = "#e8f4ff", strength = 0.55 },
  shape { kind = "ring", x = 130, y = 110, r = 80, thickness = 3, color = "#ffffff", alpha = 0.5, soft = 2 },
  shape { kind = "ring", x = 130, y = 110, r = 56, thickness = 2, color = "#ffffff", alpha = 0.4, soft = 2 },
})
-- The bowl of the sky altar brimming with cloud: a mound of soft cloud
-- that thins out toward the picture's edges.
add(picture {
  out = dir .. "altarclouds.png", width = 240, height = 140, feather = 44, feathershape = "ellipse",
  clouds { y = 30, height = 80, scale = 60, coverage = 0.7, color = "#ffffff", shade = "#a8b0d0", alpha = 0.9 },
  glow { x = 120, y = 80, radius = 0, halo = 40, color = "#e8f0ff", strength = 0.4 },
})
-- The tarn filled by the rain.
add(picture {
  out = dir .. "tarnfilled.png", width = 700, height = 190,
  shape { kind = "ellipse", x = 350, y = 95, rx = 340, ry = 88, color = "#5a8aa8", color2 = "#1a3a50",
          gradient = "radial", soft = 10 },
  shape { kind = "ellipse", x = 330, y = 70, rx = 200, ry = 22, color = "#f0e0d0", alpha = 0.35, soft = 14 },
  stars { count = 24, x = { 80, 620 }, y = { 50, 150 }, size = 1.4, color = "#fff8e8", brightness = 0.8 },
})
-- The brazier alight.
add(picture {
  out = dir .. "brazierlit.png", width = 160, height = 160, feather = 12, feathershape = "ellipse",
  glow { x = 80, y = 100, radius = 0, halo = 40, color = "#ff9a40", strength = 0.8 },
  shape { kind = "polygon", color = "#fff0a0", color2 = "#ff5a10", gradient = "vertical", soft = 3,
          points = { { 40, 130 }, { 58, 70 }, { 72, 96 }, { 82, 30 }, { 96, 92 }, { 108, 62 }, { 122, 130 } } },
})
-- The healed glade, and the star of the way lit once the five are in place.
add(picture {
  out = dir .. "gladehealed.png", width = 240, height = 300, feather = 30, feathershape = "ellipse",
  glow { x = 120, y = 160, radius = 0, halo = 64, color = "#f8ffd8", strength = 0.55 },
  stars { count = 30, x = { 20, 220 }, y = { 40, 280 }, size = 1.6, color = "#ffffe0", brightness = 0.9 },
})
-- Its light ends just outside the ring, inside the picture's ellipse.
add(picture {
  out = dir .. "waylit.png", width = 560, height = 520, feather = 8, feathershape = "ellipse",
  glow { x = 280, y = 260, radius = 0, halo = 220, color = "#d8c8ff", strength = 0.6 },
  shape { kind = "ring", x = 280, y = 260, r = 250, thickness = 6, color = "#ffffff", alpha = 0.7, soft = 3 },
})

-- --- the moon key and the magic stones ---------------------------------------------

-- The moon key: a silver crescent (part 1), its shaft (part 2) and its bit
-- (part 3). cx, cy: the key's middle; k its size (1: 120 long).
local function keyparts(t, cx, cy, k, alphas)
  local function p(x, y) return { cx + x * k, cy + y * k } end
  t[#t + 1] = shape { kind = "ring", x = cx, y = cy - 38 * k, r = 20 * k, thickness = 8 * k, color = "#f0f4ff",
                      color2 = "#8a94c0", gradient = "radial", alpha = alphas[1], soft = 1 }
  t[#t + 1] = shape { kind = "circle", x = cx + 10 * k, y = cy - 44 * k, r = 14 * k, color = "#8a94c0",
                      alpha = alphas[1], soft = 1 }
  t[#t + 1] = shape { kind = "polygon", color = "#e0e6ff", color2 = "#7a84a8", gradient = "horizontal",
                      alpha = alphas[2], soft = 1, points = { p(-5, -16), p(5, -16), p(5, 30), p(-5, 30) } }
  t[#t + 1] = shape { kind = "polygon", color = "#e0e6ff", color2 = "#7a84a8", gradient = "horizontal",
                      alpha = alphas[3], soft = 1,
                      points = { p(-5, 30), p(5, 30), p(5, 58), p(20, 58), p(20, 48), p(28, 48), p(28, 66), p(-5, 66) } }
end
-- Items: frame 0 in the scene, 1 flying (glowing), 2 the hit shape.
local function keyitem(n)
  -- Wide enough for the glow to die out before the frame's sides, the
  -- edges feathered: no box shows round the piece.
  local s = { out = dir .. "moonkey_" .. n, frames = 3, width = 130, height = 160, loop = false, regx = 65, regy = 80,
              feather = 8 }
  s[#s + 1] = glow { x = 65, y = 80, radius = 0, halo = 34, color = "#d8e0ff",
                     strength = function(t) return t > 0.2 and t < 0.5 and 0.8 or 0.25 end }
  local a = { 0, 0, 0 }
  a[n] = 1
  keyparts(s, 65, 80, 1, a)
  return sheet(s)
end
for n = 1, 3 do add(keyitem(n)) end
-- The strip: frame 0 the faint base, 1 whole, 2..4 the parts.
local function on(frames, count)
  return function(t)
    local f = math.floor(t * count + 0.5)
    for _, g in ipairs(frames) do if g == f then return 1 end end
    return 0
  end
end
local strip = { out = dir .. "moonkey", frames = 5, width = 48, height = 92, loop = false, regx = 24, regy = 46 }
keyparts(strip, 24, 50, 0.6, { on({ 1, 2 }, 5), on({ 1, 3 }, 5), on({ 1, 4 }, 5) })
strip[#strip + 1] = shape { kind = "rect", x = 24, y = 46, w = 26, h = 82, corner = 8, color = "#e0e8ff",
                            alpha = function(t) return t < 0.1 and 0.3 or 0 end, soft = 4 }
add(sheet(strip))
local keymask = { out = dir .. "moonkey.xml", width = 48, height = 92, picture = false }
keyparts(keymask, 24, 50, 0.6, { 1, 1, 1 })
add(area(keymask))

-- A magic stone: a rounded gem of its element's colours with its sign.
local stones = {
  air = { "#f4f8ff", "#8aa0c8", "#ffffff" },
  water = { "#8ad0ff", "#1a4a8a", "#d8f4ff" },
  fire = { "#ffb060", "#a02a08", "#fff0b0" },
  aether = { "#e0c8ff", "#4a2a8a", "#fff0ff" },
}
local function stone(t, cx, cy, r, c, alpha, halo)
  t[#t + 1] = glow { x = cx, y = cy, radius = 0, halo = r * (halo or 1.6), color = c[3], strength = 0.4 }
  t[#t + 1] = shape { kind = "ellipse", x = cx, y = cy, rx = r, ry = r * 0.82, color = c[1], color2 = c[2],
                      gradient = "radial", alpha = alpha, soft = 1 }
  t[#t + 1] = shape { kind = "ellipse", x = cx - r * 0.3, y = cy - r * 0.3, rx = r * 0.3, ry = r * 0.18,
                      color = "#ffffff", alpha = type(alpha) == "function" and function(tt) return alpha(tt) * 0.6 end
                        or alpha * 0.6, soft = 1 }
  t[#t + 1] = shape { kind = "ring", x = cx, y = cy, r = r * 0.45, thickness = r * 0.1, color = c[3],
                      alpha = type(alpha) == "function" and function(tt) return alpha(tt) * 0.8 end or alpha * 0.8,
                      soft = 1 }
end
for _, el in ipairs({ "air", "water", "fire", "aether" }) do
  local c = stones[el]
  -- The item in its scene.
  local s = { out = dir .. el .. "stone_1", frames = 3, width = 120, height = 120, loop = false, regx = 60, regy = 60,
              feather = 18, feathershape = "ellipse" }
  stone(s, 60, 60, 26, c, 1, 1.2)
  add(sheet(s))
  -- The strip: base, whole, the one part.
  local st = { out = dir .. el .. "stone", frames = 3, width = 56, height = 56, loop = false, regx = 28, regy = 28,
               feather = 6, feathershape = "ellipse" }
  stone(st, 28, 28, 20, c, function(t) return t < 0.2 and 0.3 or 1 end, 0.9)
  add(sheet(st))
  local m = { out = dir .. el .. "stone.xml", width = 56, height = 56, picture = false }
  stone(m, 28, 28, 20, c, 1)
  add(area(m))
  -- Set in its socket on the roof.
  local placed = { out = dir .. "wayplaced_" .. el .. ".png", width = 110, height = 110, feather = 12,
                   feathershape = "ellipse" }
  stone(placed, 55, 55, 28, c, 1, 1.2)
  add(picture(placed))
end
-- The earth socket filled by the earth magic.
local earthplaced = { out = dir .. "wayplaced_earth.png", width = 110, height = 110, feather = 12,
                     feathershape = "ellipse" }
stone(earthplaced, 55, 55, 28, { "#a8e070", "#2c5a1c", "#e8ffd0" }, 1, 1.2)
add(picture(earthplaced))

-- The emblems of the four magics given here, as the earth's in the first
-- location.
local emblems = {
  air = { "#e8f4ff", "#6a80b0", "#ffffff" },
  water = { "#8ad0ff", "#1a4a8a", "#d8f4ff" },
  fire = { "#ffb060", "#a02a08", "#fff0b0" },
  aether = { "#e0c8ff", "#4a2a8a", "#fff0ff" },
}
for _, el in ipairs({ "air", "water", "fire", "aether" }) do
  local c = emblems[el]
  add(picture {
    out = "assets/images/map/magic_" .. el .. ".png", width = 96, height = 96, feather = 8, feathershape = "ellipse",
    glow { x = 48, y = 48, radius = 0, halo = 44, color = c[3], strength = 0.6 },
    shape { kind = "circle", x = 48, y = 48, r = 30, color = c[1], color2 = c[2], gradient = "radial", soft = 1 },
    shape { kind = "ring", x = 48, y = 48, r = 36, thickness = 3, color = c[3], alpha = 0.8, soft = 1 },
  })
end

-- --- the sounds (ids of audio/snd.txt) -----------------------------------------------

-- 120 loc02_wood: leaves whispering in a breeze and a bird now and then, looped.
add(sound {
  out = "assets/audio/120.ogg", seconds = 8, loop = true, peak = 0.35, quality = 0.3,
  noise { duration = 8, color = "pink", filter = "bandpass", from = 2600, to = 3400, q = 1.1, swell = 0.3, amp = 0.3 },
  noise { duration = 8, color = "brown", filter = "lowpass", from = 400, to = 400, swell = 0.12, amp = 0.3 },
  tone { at = 1.6, duration = 0.18, freq = 2800, to = 3400, wave = "sine", attack = 0.02, release = 0.08, amp = 0.08 },
  tone { at = 1.9, duration = 0.15, freq = 3000, to = 3600, wave = "sine", attack = 0.02, release = 0.06, amp = 0.07 },
  tone { at = 5.2, duration = 0.22, freq = 2400, to = 3100, wave = "sine", attack = 0.02, release = 0.1, amp = 0.07 },
})
-- 121 loc02_ridge: wind over the ridge, looped.
add(sound {
  out = "assets/audio/121.ogg", seconds = 8, loop = true, peak = 0.35, quality = 0.3,
  noise { duration = 8, color = "pink", filter = "bandpass", from = 500, to = 1400, q = 2, swell = 0.25,
          swelldepth = 0.7, amp = 0.4 },
  noise { duration = 8, color = "brown", filter = "lowpass", from = 250, to = 250, swell = 0.1, amp = 0.3 },
})
-- 122 loc02_tarn: lapping water and a frog far off, looped.
add(sound {
  out = "assets/audio/122.ogg", seconds = 8, loop = true, peak = 0.35, quality = 0.3,
  noise { duration = 8, color = "pink", filter = "bandpass", from = 900, to = 1300, q = 1.4, swell = 0.6, amp = 0.35 },
  tone { at = 3.1, duration = 0.3, freq = 180, to = 150, wave = "soft", attack = 0.02, release = 0.15, amp = 0.1 },
  chime { at = 6.0, freq = 1318.5, decay = 0.3, amp = 0.06 },
})
-- 123 loc02_tower: a low hum in the old stone, looped.
add(sound {
  out = "assets/audio/123.ogg", seconds = 8, loop = true, peak = 0.3, quality = 0.3,
  tone { duration = 8, freq = 98, wave = "soft", vibrato = 0.15, vibratodepth = 1.5, attack = 1, release = 1, amp = 0.25 },
  noise { duration = 8, color = "brown", filter = "lowpass", from = 200, to = 200, swell = 0.08, amp = 0.25 },
  chime { at = 2.4, freq = 880, decay = 0.8, amp = 0.06 },
})
-- 124 loc02_keyturn: the moon key turning in the lock.
add(sound {
  out = "assets/audio/124.ogg", seconds = 1.5, peak = 0.6, quality = 0.3,
  click { freq = 900, amp = 0.5 },
  click { at = 0.18, freq = 1400, amp = 0.5 },
  chime { at = 0.3, freq = 659.25, decay = 1.0, amp = 0.3 },
  chime { at = 0.42, freq = 987.77, decay = 0.9, amp = 0.25 },
})
-- 125 loc02_altarwind: the air magic filling the sky altar.
add(sound {
  out = "assets/audio/125.ogg", seconds = 2.5, peak = 0.6, quality = 0.3,
  noise { duration = 2.2, color = "pink", filter = "bandpass", from = 400, to = 3000, q = 1.8, attack = 0.5,
          release = 1, amp = 0.5 },
  chime { at = 0.8, freq = 1174.66, decay = 1.2, amp = 0.2 },
})
-- 126 loc02_grottowash: water washing the silt out of the grotto.
add(sound {
  out = "assets/audio/126.ogg", seconds = 2.5, peak = 0.6, quality = 0.3,
  noise { duration = 2.2, color = "white", filter = "lowpass", from = 3000, to = 600, attack = 0.2, release = 1.2,
          amp = 0.5 },
  chime { at = 1.2, freq = 783.99, decay = 1.0, amp = 0.2 },
})
-- 127 loc02_brazier: the brazier catching fire.
add(sound {
  out = "assets/audio/127.ogg", seconds = 2.2, peak = 0.6, quality = 0.3,
  noise { duration = 0.4, color = "white", filter = "bandpass", from = 800, to = 4000, q = 1.2, release = 0.3, amp = 0.5 },
  noise { at = 0.3, duration = 1.8, color = "brown", filter = "lowpass", from = 700, to = 700, swell = 3,
          swelldepth = 0.6, attack = 0.2, release = 0.8, amp = 0.5 },
})
-- 128 loc02_socket: a stone set into its socket on the roof.
add(sound {
  out = "assets/audio/128.ogg", seconds = 1.6, peak = 0.6, quality = 0.3,
  click { freq = 600, amp = 0.5 },
  chime { at = 0.05, freq = 523.25, decay = 1.2, amp = 0.35 },
  chime { at = 0.1, freq = 1046.5, decay = 0.9, amp = 0.2 },
})
-- 129 loc02_waylit: the five in place, the star of the way alight.
add(sound {
  out = "assets/audio/129.ogg", seconds = 3.5, peak = 0.7, quality = 0.3,
  tone { duration = 3, freq = 130.81, to = 261.63, wave = "soft", attack = 0.6, release = 1.2, amp = 0.25 },
  chime { at = 0.3, freq = 523.25, decay = 2, amp = 0.3 },
  chime { at = 0.6, freq = 659.25, decay = 2, amp = 0.28 },
  chime { at = 0.9, freq = 783.99, decay = 2, amp = 0.28 },
  chime { at = 1.2, freq = 1046.5, decay = 2.2, amp = 0.3 },
})

return assets
