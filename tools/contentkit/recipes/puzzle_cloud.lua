-- The cloud gathering: a summit at dusk where four rune stones below the
-- pillar of the winds call the clouds down one by one. Each stone shows an
-- arrow that a click turns a quarter turn clockwise; the active cloud shows
-- four arrows, the turns its stones must show. Writes the scene's pictures,
-- its sounds, and "scripts/minigames/cloudpuzzle.lua", the description the
-- scene reads.
local dir = "assets/images/puzzles/cloud/"

-- Where things stand on the 1024 x 768 screen (centres).
local pillar = { x = 512, y = 392 }
-- The stones lie above the HUD's band (its top edge at y = 648), glow and all.
local stones = { { x = 332, y = 580 }, { x = 452, y = 588 }, { x = 572, y = 588 }, { x = 692, y = 580 } }
local cloudSpots = {
  { x = 226, y = 150, tint = 1.0, solution = { 1, 0, 3, 2 } },
  { x = 512, y = 104, tint = 0.92, solution = { 2, 3, 3, 1 } },
  { x = 798, y = 160, tint = 0.84, solution = { 0, 1, 2, 0 } },
}
local wind = { x = 512, y = 292 }  -- the eye at the pillar's top, where each wind starts

-- An arrow of size s at (x, y), turned by quarter turns clockwise, as a
-- polygon: its points turned here, so that the cloud's symbols and the
-- stones' own turns agree.
local function arrow(x, y, s, quarters, color, extra)
  local a = quarters * math.pi / 2
  local c, n = math.cos(a), math.sin(a)
  local outline = { { 0, -1 }, { 0.62, -0.08 }, { 0.22, -0.08 }, { 0.22, 0.8 }, { -0.22, 0.8 },
                    { -0.22, -0.08 }, { -0.62, -0.08 } }
  local points = {}
  for i, p in ipairs(outline) do
    local px, py = p[1] * s, p[2] * s
    points[i] = { x + px * c - py * n, y + px * n + py * c }
  end
  local t = { kind = "polygon", points = points, color = color, soft = 1.2 }
  for k, v in pairs(extra or {}) do t[k] = v end
  return shape(t)
end

local function stone_picture(out)
  return picture {
    out = out, width = 104, height = 104,
    shape { kind = "circle", x = 54, y = 56, r = 47, color = "#00000070", soft = 6 },
    shape { kind = "circle", x = 52, y = 52, r = 46, color = "#a9a6b4", color2 = "#4d4a5c", gradient = "radial", soft = 1.5 },
    shape { kind = "ring", x = 52, y = 52, r = 40, thickness = 3, color = "#33303f", soft = 1.2 },
    shape { kind = "ring", x = 51, y = 51, r = 40, thickness = 1.5, color = "#d4d0de80", soft = 1 },
    shape { kind = "circle", x = 40, y = 36, r = 22, color = "#ffffff", alpha = 0.12, soft = 14 },
    arrow(53, 54, 30, 0, "#1d2436"),
    arrow(52, 52, 28, 0, "#bfeaff", { color2 = "#6fb6e8", gradient = "vertical" }),
  }
end

local function cloud_picture(out, seed)
  local puffs = {}
  local offsets = { { -92, 14, 46 }, { -48, -6, 58 }, { 6, -22, 66 }, { 62, -2, 56 }, { 104, 18, 40 },
                    { -20, 26, 50 }, { 40, 28, 48 } }
  for i, o in ipairs(offsets) do
    local jitter = ((seed * 37 + i * 11) % 9) - 4
    -- Scaled to stay inside the picture, soft edge and all: a puff that
    -- reached its edge would be cut flat there.
    puffs[#puffs + 1] = shape { kind = "circle", x = 150 + o[1] * 0.92, y = 94 + (o[2] + jitter) * 0.92,
                                r = o[3] * 0.86, color = "#fbfaff", color2 = "#b7b6cc", gradient = "vertical", soft = 10 }
  end
  local t = { out = out, width = 300, height = 176, seed = seed, feather = 6,
              shape { kind = "ellipse", x = 150, y = 124, rx = 118, ry = 24, color = "#9c9ab4", alpha = 0.6, soft = 16 } }
  for _, p in ipairs(puffs) do t[#t + 1] = p end
  t[#t + 1] = shape { kind = "ellipse", x = 132, y = 58, rx = 70, ry = 26, color = "#ffffff", alpha = 0.35, soft = 20 }
  return picture(t)
end

local function symbols_picture(out, solution)
  local t = { out = out, width = 208, height = 64 }
  t[#t + 1] = shape { kind = "rect", x = 104, y = 32, w = 196, h = 52, corner = 24, color = "#1c2a52", alpha = 0.35, soft = 10 }
  for i, q in ipairs(solution) do
    local x = 31 + (i - 1) * 49
    t[#t + 1] = glow { x = x, y = 32, halo = 30, color = "#9fdcff", strength = 0.55 }
    t[#t + 1] = arrow(x, 32, 19, q, "#effaff", { color2 = "#8fd0ff", gradient = "vertical" })
  end
  return picture(t)
end

local assets = {
  -- The summit: evening sky, far ranges in haze, the paved top where the
  -- stones lie.
  picture {
    out = dir .. "background.jpg", width = 1024, height = 768, seed = 21, quality = 84,
    sky { stops = { { y = 0, color = "#151c44" }, { y = 220, color = "#3b3f7c" }, { y = 380, color = "#a26f98" },
                    { y = 470, color = "#f0a98a" }, { y = 520, color = "#ffd8a6" } } },
    stars { count = 120, y = { 0, 260 }, size = 1.0, brightness = 0.8 },
    glow { x = 860, y = 470, radius = 0, halo = 260, color = "#ffd9b0", strength = 0.5 },
    clouds { y = 330, height = 60, scale = 300, coverage = 0.36, color = "#ffd0c0", shade = "#6b5a92", alpha = 0.55 },
    hills { y = 470, amplitude = 120, scale = 220, ridged = true, color = "#6d5f9a", color2 = "#403e74",
            rim = "#f6c6b0", haze = "#c29ab8", hazeamount = 0.45, lightfrom = "right" },
    mist { y = 470, height = 50, color = "#e2bfd0", alpha = 0.5 },
    hills { y = 530, amplitude = 70, scale = 260, ridged = true, color = "#4b4674", color2 = "#2b2a4e",
            rim = "#e8b4a0", haze = "#9a7ea8", hazeamount = 0.25, lightfrom = "right" },
    mist { y = 545, height = 40, color = "#c8a8c8", alpha = 0.4 },
    -- The summit's top and its paving.
    shape { kind = "ellipse", x = 512, y = 760, rx = 620, ry = 230, color = "#5d5868", color2 = "#2a2634", soft = 8 },
    shape { kind = "ellipse", x = 512, y = 590, rx = 300, ry = 58, color = "#7a7488", color2 = "#4a4558", soft = 4 },
    shape { kind = "ellipse", x = 512, y = 584, rx = 268, ry = 46, color = "#8b849a", alpha = 0.35, soft = 10 },
    rocks { count = 4, x = { 60, 230 }, base = { 700, 760 }, size = { 40, 80 }, color = "#5a5466",
            light = "#e0a890", shadow = "#221e2c", lightfrom = "right" },
    rocks { count = 3, x = { 800, 990 }, base = { 690, 760 }, size = { 40, 90 }, color = "#5a5466",
            light = "#e0a890", shadow = "#221e2c", lightfrom = "right" },
    vignette { strength = 0.4 },
  },

  -- The pillar of the winds: a tapered standing stone with the eye of the
  -- winds at its top.
  picture {
    out = dir .. "pillar.png", width = 140, height = 320,
    shape { kind = "ellipse", x = 72, y = 300, rx = 66, ry = 14, color = "#00000080", soft = 8 },
    shape { kind = "polygon", points = { { 38, 300 }, { 48, 52 }, { 70, 22 }, { 92, 52 }, { 102, 300 } },
            color = "#8c879c", color2 = "#4a4658", gradient = "horizontal", soft = 1.2 },
    shape { kind = "polygon", points = { { 70, 22 }, { 92, 52 }, { 102, 300 }, { 78, 300 } },
            color = "#f2c2a8", alpha = 0.18, soft = 1 },
    shape { kind = "rect", x = 70, y = 296, w = 86, h = 20, corner = 4, color = "#6e6a7c", color2 = "#3c384a" },
    shape { kind = "ring", x = 70, y = 100, r = 20, thickness = 4, color = "#bfeaff", alpha = 0.9, soft = 1.2 },
    shape { kind = "ring", x = 70, y = 100, r = 11, thickness = 3, color = "#bfeaff", alpha = 0.7, soft = 1.2 },
    glow { x = 70, y = 100, halo = 44, color = "#9fdcff", strength = 0.45 },
    arrow(70, 168, 14, 0, "#9fcbe8", { alpha = 0.7 }),
    arrow(70, 214, 14, 1, "#9fcbe8", { alpha = 0.6 }),
    arrow(70, 260, 14, 2, "#9fcbe8", { alpha = 0.5 }),
  },

  -- The glow under a stone that matches its cloud.
  picture {
    out = dir .. "stone_glow.png", width = 160, height = 160, feather = 14, feathershape = "ellipse",
    glow { x = 80, y = 80, halo = 40, color = "#8fd8ff", strength = 1.0 },
    shape { kind = "ring", x = 80, y = 80, r = 54, thickness = 6, color = "#d8f4ff", alpha = 0.6, soft = 4 },
  },

  -- The air stone: a small stone of the winds kept with the scene.
  picture {
    out = dir .. "airstone.png", width = 72, height = 72,
    shape { kind = "circle", x = 36, y = 36, r = 30, color = "#b8c8dc", color2 = "#52607a", gradient = "radial" },
    shape { kind = "ring", x = 36, y = 36, r = 16, thickness = 3, color = "#e8f6ff", soft = 1 },
  },
  picture {
    out = dir .. "airstone_glow.png", width = 96, height = 96, feather = 14, feathershape = "ellipse",
    glow { x = 48, y = 48, halo = 24, color = "#bfeaff", strength = 0.9 },
  },

  -- What the winds leave behind them.
  picture {
    out = "assets/images/puzzles/fx/wisp.png", width = 32, height = 32,
    glow { x = 16, y = 16, halo = 15, color = "#ffffff", strength = 1.0 },
  },
  picture {
    out = "assets/images/puzzles/fx/sparkle.png", width = 32, height = 32,
    glow { x = 16, y = 16, halo = 8, color = "#ffffff", strength = 1.0 },
    shape { kind = "polygon", points = { { 16, 1 }, { 18, 14 }, { 31, 16 }, { 18, 18 }, { 16, 31 }, { 14, 18 }, { 1, 16 }, { 14, 14 } },
            color = "#ffffff", soft = 1 },
  },

  -- A stone grinding round, and the wind that flies to a cloud.
  sound {
    out = "assets/audio/2.ogg", seconds = 0.6, peak = 0.7,
    click { freq = 900, decay = 0.02, amp = 0.5 },
    noise { duration = 0.45, color = "brown", filter = "lowpass", from = 700, to = 300, amp = 0.45, attack = 0.02, release = 0.2 },
    click { at = 0.42, freq = 600, decay = 0.03, amp = 0.35 },
  },
  sound {
    out = "assets/audio/3.ogg", seconds = 1.8, peak = 0.75,
    noise { duration = 1.7, color = "pink", filter = "bandpass", from = 300, to = 2400, q = 2.5, amp = 0.5,
            attack = 0.3, release = 0.8, swell = 2.5, swelldepth = 0.4 },
    chime { at = 1.0, freq = 1318.5, decay = 0.6, amp = 0.15 },
  },
}

assets[#assets + 1] = stone_picture(dir .. "stone.png")
for i, c in ipairs(cloudSpots) do
  assets[#assets + 1] = cloud_picture(dir .. "cloud" .. i .. ".png", i)
  assets[#assets + 1] = symbols_picture(dir .. "symbols" .. i .. ".png", c.solution)
end

-- The description the scene reads.
local description = {
  soundtileclick = { sounds = { "puzzle_stoneturn" } },
  soundwind = { sounds = { "puzzle_wind" } },
  particles = "fx/puzzles/windtrail.lua",
  particlesgeneric = "fx/puzzles/windsparks.lua",
  particlescomplete = "fx/puzzles/skyburst.lua",
  oncompleteevent = "cloudgathered%d",
  flytime = 1200, arcamount = 90, startposx = wind.x, startposy = wind.y,
  pillar = { image = "images/puzzles/cloud/pillar.png", x = pillar.x, y = pillar.y },
  airstone = { image = "images/puzzles/cloud/airstone.png", glow = "images/puzzles/cloud/airstone_glow.png",
               x = wind.x, y = wind.y, glowoffsetx = wind.x, glowoffsety = wind.y },
  stones = {}, clouds = {},
}
for i, p in ipairs(stones) do
  description.stones[string.format("stone%02d", i - 1)] = {
    image = "images/puzzles/cloud/stone.png", glow = "images/puzzles/cloud/stone_glow.png",
    x = p.x, y = p.y, glowoffsetx = p.x, glowoffsety = p.y }
end
for i, c in ipairs(cloudSpots) do
  description.clouds[string.format("cloud%02d", i - 1)] = {
    image = "images/puzzles/cloud/cloud" .. i .. ".png", symbols = "images/puzzles/cloud/symbols" .. i .. ".png",
    x = c.x, y = c.y, tint = c.tint, symbolsoffsetx = 0, symbolsoffsety = 10, solution = c.solution }
end
assets[#assets + 1] = luatable {
  out = "assets/scripts/minigames/cloudpuzzle.lua",
  comment = "The cloud gathering's description (scene kind \"cloudgatheringscene\"), made by\n" ..
            "tools/contentkit/recipes/puzzle_cloud.lua.",
  globals = {
    gs_cursorHandClosed = "cursor_handclosed", gs_cursorPointer = "cursor_pointer",
    gs_cursorDefaultBusy = "cursor_busy", cloudpuzzle = description,
  },
}

return assets
