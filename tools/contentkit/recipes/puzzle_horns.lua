-- The five horns: a shore at moonrise where five horn stones stand in an
-- arc, each with a sea shell at its foot. Once the old horn on the rock is
-- woken the stones light up in a circle, then the game sounds a pattern on
-- them (the shells glow) and the player sounds it back (the stones glow);
-- five rounds. Writes the shore, the horn altar (an area), the stones (two
-- frames: lit, and at rest), the glowing shells, the burst of a finished
-- round, the horn tones, and "scripts/minigames/fivehornspuzzle.lua".
local dir = "assets/images/puzzles/horns/"
local img = "images/puzzles/horns/"

local stones = {
  { x = 226, y = 420, tint = "#8fd8ff", note = 196.0 },
  { x = 369, y = 378, tint = "#a6f0c8", note = 220.0 },
  { x = 512, y = 362, tint = "#fff0b0", note = 261.6 },
  { x = 655, y = 378, tint = "#ffc0a0", note = 293.7 },
  { x = 798, y = 420, tint = "#e0b8ff", note = 329.6 },
}
local fw, fh = 120, 190            -- a stone frame; the stone's centre is the frame's
local shellw, shellh = 64, 44      -- a shell, drawn from its top-left corner
local function shell_at(s) return s.x - shellw / 2, s.y + 52 end

local function first(a) return function(t) return t < 0.25 and a or 0 end end
local function second(a) return function(t) return t >= 0.25 and a or 0 end end

-- A standing stone with a spiral carved in it; lit, the carving and its
-- edge glow in the stone's colour.
local function stone_layers(t, cx, cy, s, lit, alpha)
  local base = cy + 66
  if lit then t[#t + 1] = glow { x = cx, y = cy - 10, halo = 26, color = s.tint, strength = alpha } end
  if not lit then
    t[#t + 1] = shape { kind = "ellipse", x = cx + 4, y = base + 4, rx = 42, ry = 9, color = "#000000",
                        alpha = function(time) return alpha(time) * 0.5 end, soft = 6 }
  end
  t[#t + 1] = shape { kind = "polygon", alpha = alpha, gradient = "horizontal",
                      color = lit and s.tint or "#8a90a4", color2 = lit and "#5a6480" or "#3a3e52",
                      points = { { cx - 34, base }, { cx - 38, cy - 20 }, { cx - 24, cy - 70 }, { cx, cy - 84 },
                                 { cx + 22, cy - 72 }, { cx + 36, cy - 24 }, { cx + 32, base } } }
  local carve = lit and "#ffffff" or "#2a2e40"
  t[#t + 1] = shape { kind = "ring", x = cx, y = cy - 22, r = 17, thickness = 3, color = carve, alpha = alpha, soft = 1 }
  t[#t + 1] = shape { kind = "ring", x = cx + 3, y = cy - 22, r = 9, thickness = 3, color = carve, alpha = alpha, soft = 1 }
  t[#t + 1] = shape { kind = "circle", x = cx + 5, y = cy - 22, r = 2.5, color = carve, alpha = alpha }
  t[#t + 1] = shape { kind = "rect", x = cx, y = cy + 26, w = 4, h = 40, color = carve, alpha = alpha, soft = 1 }
end

-- A shell lying on its side; lit, it shines.
local function shell_layers(t, ox, oy, s, lit)
  if lit then t[#t + 1] = glow { x = ox + 32, y = oy + 24, halo = 14, color = s.tint, strength = 0.9 } end
  t[#t + 1] = shape { kind = "polygon", color = lit and "#fff8ec" or "#e8d2b8", color2 = lit and s.tint or "#a07a5a",
                      gradient = "horizontal",
                      points = { { ox + 6, oy + 30 }, { ox + 18, oy + 10 }, { ox + 40, oy + 6 }, { ox + 58, oy + 16 },
                                 { ox + 60, oy + 30 }, { ox + 40, oy + 38 }, { ox + 16, oy + 38 } } }
  for i = 0, 3 do
    t[#t + 1] = shape { kind = "rect", x = ox + 22 + i * 9, y = oy + 23, w = 2, h = 22 - i * 3,
                        color = lit and "#ffffff" or "#8a6448", alpha = 0.8 }
  end
end

-- The old horn on its rock, that wakes the stones; its top-left corner at
-- (ox, oy).
local altar = { x = 422, y = 520 }
local function altar_layers(t, ox, oy)
  t[#t + 1] = shape { kind = "ellipse", x = ox + 92, y = oy + 104, rx = 80, ry = 12, color = "#00000080", soft = 8 }
  t[#t + 1] = shape { kind = "ellipse", x = ox + 90, y = oy + 86, rx = 78, ry = 28, color = "#7a7480", color2 = "#3a3640" }
  t[#t + 1] = shape { kind = "polygon", color = "#f0e2c8", color2 = "#9a7a58", gradient = "horizontal",
                      points = { { ox + 30, oy + 70 }, { ox + 60, oy + 44 }, { ox + 110, oy + 30 }, { ox + 150, oy + 18 },
                                 { ox + 158, oy + 30 }, { ox + 150, oy + 46 }, { ox + 112, oy + 60 }, { ox + 70, oy + 74 } } }
  t[#t + 1] = shape { kind = "ellipse", x = ox + 152, y = oy + 30, rx = 8, ry = 14, color = "#5a4030" }
  t[#t + 1] = shape { kind = "rect", x = ox + 80, y = oy + 60, w = 3, h = 26, color = "#b8966c" }
  t[#t + 1] = shape { kind = "rect", x = ox + 110, y = oy + 46, w = 3, h = 24, color = "#b8966c" }
end

local shore = {
    out = dir .. "background.jpg", width = 1024, height = 768, seed = 44, quality = 84,
    sky { stops = { { y = 0, color = "#0d1430" }, { y = 250, color = "#23305e" }, { y = 380, color = "#4a5a8c" },
                    { y = 430, color = "#8aa0c0" } } },
    stars { count = 160, y = { 0, 300 }, size = 1.1, brightness = 0.9, twinkle = 0 },
    glow { x = 820, y = 150, radius = 34, halo = 160, color = "#f4f2e0", strength = 0.6 },
    clouds { y = 240, height = 40, scale = 260, coverage = 0.3, color = "#c8d0e8", shade = "#3a4470", alpha = 0.5 },
    hills { y = 420, amplitude = 50, scale = 240, color = "#2a3458", color2 = "#1a2240", rim = "#8ea0c8",
            lightfrom = "right", haze = "#6a7aa8", hazeamount = 0.3 },
    water { y = 440, color = "#2a3c6a", deep = "#0e1630", reflect = 0.55, ripple = 4, sparkle = 0.7,
            sparklecolor = "#f4f2e0" },
    shape { kind = "ellipse", x = 512, y = 740, rx = 720, ry = 280, color = "#6a6258", color2 = "#2a2620", soft = 20 },
    shape { kind = "ellipse", x = 512, y = 500, rx = 420, ry = 70, color = "#7a7266", alpha = 0.6, soft = 30 },
    rocks { count = 4, x = { 30, 180 }, base = { 640, 740 }, size = { 50, 110 }, color = "#4a4650",
            light = "#b0b8d8", shadow = "#14121c", lightfrom = "right" },
    rocks { count = 4, x = { 840, 1000 }, base = { 640, 740 }, size = { 50, 110 }, color = "#4a4650",
            light = "#b0b8d8", shadow = "#14121c", lightfrom = "right" },
}
altar_layers(shore, altar.x, altar.y)
shore[#shore + 1] = vignette { strength = 0.45 }

-- The old horn's hit mask and highlight (the picture is the shore's).
local altarArea = { out = dir .. "altar", width = 180, height = 120, highlight = "#e8f0ff", picture = false }
altar_layers(altarArea, 0, 0)

local assets = {
  picture(shore),
  area(altarArea),

  -- A finished round's spray of light.
  picture {
    out = "assets/images/puzzles/fx/mote.png", width = 24, height = 24,
    glow { x = 12, y = 12, halo = 6, color = "#ffffff", strength = 1.0 },
  },

  -- The pointer over a stone: a soft breath of the sea.
  sound {
    out = "assets/audio/15.ogg", seconds = 0.7, peak = 0.4,
    noise { duration = 0.6, color = "pink", filter = "bandpass", from = 900, to = 500, q = 3, amp = 0.3,
            attack = 0.1, release = 0.4 },
  },
}

for n, s in ipairs(stones) do
  local sheetT = { out = dir .. "stone" .. n, frames = 2, width = fw, height = fh, frametime = 1000, loop = false }
  stone_layers(sheetT, fw / 2, fh / 2, s, true, first(1))
  stone_layers(sheetT, fw / 2, fh / 2, s, false, second(1))
  -- The shell at rest lies in the stone's own picture, where its lit
  -- picture will shine over it.
  local sx, sy = shell_at(s)
  local shellAtRest = {}
  shell_layers(shellAtRest, sx - (s.x - fw / 2), sy - (s.y - fh / 2), s, false)
  for _, layer in ipairs(shellAtRest) do
    layer.alpha = second(layer.alpha or 1)
    sheetT[#sheetT + 1] = layer
  end
  assets[#assets + 1] = sheet(sheetT)

  local shell = { out = dir .. "shell" .. n .. ".png", width = shellw, height = shellh }
  shell_layers(shell, 0, 0, s, true)
  assets[#assets + 1] = picture(shell)

  -- Its horn: a low note with a breath in it.
  assets[#assets + 1] = sound {
    out = "assets/audio/" .. (9 + n) .. ".ogg", seconds = 1.6, peak = 0.7,
    tone { freq = s.note, duration = 1.3, wave = "soft", vibrato = 4.5, vibratodepth = 0.004, attack = 0.12,
           release = 0.6, amp = 0.45 },
    tone { freq = s.note * 2, duration = 1.1, wave = "sine", attack = 0.2, release = 0.5, amp = 0.15 },
    noise { duration = 1.2, color = "pink", filter = "bandpass", from = s.note * 3, to = s.note * 3, q = 4,
            amp = 0.06, attack = 0.1, release = 0.5 },
  }
end

-- The description the scene reads: the five rounds' patterns as written.
local description = {
  sound = { sounds = { "puzzle_hornhover" } },
  particles = "fx/puzzles/hornburst.lua",
  particlesx = 512, particlesy = 300,
  stoneinfo = { timeonfade = 160, timeofffade = 320, timeflash = 110 },
  patterninfofirst = { idletimermax = 800, sequencetimermax = 700 },
  patterninfo = { idletimermax = 600, sequencetimermax = 650 },
  stones = {},
  patterns = {
    pattern01 = { numsteps = 3, step01 = 3, step02 = 1, step03 = 5 },
    pattern02 = { numsteps = 4, step01 = 2, step02 = 4, step03 = 4, step04 = 1 },
    pattern03 = { numsteps = 4, step01 = 5, step02 = 3, step03 = 2, step04 = 3 },
    pattern04 = { numsteps = 5, step01 = 1, step02 = 2, step03 = 3, step04 = 5, step05 = 4 },
    pattern05 = { numsteps = 6, step01 = 4, step02 = 2, step03 = 5, step04 = 1, step05 = 3, step06 = 3 },
  },
}
for n, s in ipairs(stones) do
  local sx, sy = shell_at(s)
  description.stones[string.format("stone%02d", n - 1)] = {
    x = s.x, y = s.y, image = img .. "stone" .. n .. ".xml",
    shell = { image = img .. "shell" .. n .. ".png", x = sx, y = sy },
    sound = { sounds = { "puzzle_horn" .. n } } }
end
assets[#assets + 1] = luatable {
  out = "assets/scripts/minigames/fivehornspuzzle.lua",
  comment = "The five horns' description (scene kind \"fivehornsscene\"), made by\n" ..
            "tools/contentkit/recipes/puzzle_horns.lua. The scene's area \"fivehorns\" (the old horn,\n" ..
            "images/puzzles/horns/altar, painted on the shore) stands at " .. altar.x .. "," .. altar.y .. ".",
  globals = {
    gs_cursorHandClosed = "cursor_handclosed", gs_cursorPointer = "cursor_pointer",
    gs_cursorDefaultBusy = "cursor_busy",
    timebetweenflashes = 110, numberofrounds = 1,
    fivehornspuzzle = description,
  },
}

-- The way of magic keeps only its cursors.
assets[#assets + 1] = luatable {
  out = "assets/scripts/minigames/wayofmagic.lua",
  comment = "The way of magic's cursors, for a scene named \"wayofmagic\" (kind \"wayofmagicscene\"),\n" ..
            "made by tools/contentkit/recipes/puzzle_horns.lua.",
  globals = { gs_cursorHandClosed = "cursor_handclosed", gs_cursorPointer = "cursor_pointer",
              gs_cursorDefaultBusy = "cursor_busy" },
}
return assets
