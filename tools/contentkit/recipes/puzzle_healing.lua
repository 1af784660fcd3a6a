-- The healing ritual: a glade under the moon where a withered sapling
-- grows from a flat stone. Round it lie the four things of the ritual: an
-- ashwood stick (fire), a geode (water), an old blade (air) and a round
-- stone (earth). Once the four magics have been used on them, beams of
-- light run to the sapling and the things light up in turn, each with its
-- note; the player lights them back in the same order. Writes the glade with
-- the four things, their areas (mask and highlight), each thing lit (a glow
-- layer, opaque where it takes clicks), the four notes and the flash chord,
-- and "scripts/minigames/healingritual.lua" for a scene named
-- "healingritual". The beams and sparks are the particle scripts
-- "fx/puzzles/ritualbeam.lua" and "fx/puzzles/ritualspark.lua".
local dir = "assets/images/puzzles/healing/"

local centre = { x = 512, y = 384 }
-- Each thing's box (top-left corner, size) and the colour it lights in.
local things = {
  { name = "ashwoodstick", layer = "glow_ashwood", x = 190, y = 300, w = 120, h = 170, lit = "#ffb060", deep = "#e0501a",
    note = 523.25 },
  { name = "geode", layer = "glow_geode", x = 452, y = 110, w = 120, h = 120, lit = "#8ad0ff", deep = "#2a60d0",
    note = 659.25 },
  { name = "oldblade", layer = "glow_blade", x = 714, y = 280, w = 120, h = 190, lit = "#e8fbff", deep = "#80c8e0",
    note = 783.99 },
  { name = "roundstone", layer = "glow_stone", x = 452, y = 520, w = 120, h = 110, lit = "#a8f0a0", deep = "#3a9a48",
    note = 392.0 },
}

-- The things, painted into t at (ox, oy) (their box's corner); lit ones in
-- their colour, over a halo.
local painters = {}
painters.ashwoodstick = function(t, ox, oy, th, lit)
  local body, dark = lit and th.lit or "#6a5444", lit and th.deep or "#2a1e18"
  t[#t + 1] = shape { kind = "ellipse", x = ox + 62, y = oy + 158, rx = 34, ry = 8, color = "#000000", alpha = lit and 0 or 0.45, soft = 5 }
  t[#t + 1] = shape { kind = "polygon", color = body, color2 = dark, gradient = "horizontal",
                      points = { { ox + 52, oy + 160 }, { ox + 48, oy + 70 }, { ox + 54, oy + 22 }, { ox + 64, oy + 12 },
                                 { ox + 72, oy + 26 }, { ox + 70, oy + 90 }, { ox + 74, oy + 160 } } }
  t[#t + 1] = shape { kind = "polygon", color = body, color2 = dark,
                      points = { { ox + 68, oy + 70 }, { ox + 96, oy + 40 }, { ox + 100, oy + 46 }, { ox + 70, oy + 82 } } }
  t[#t + 1] = shape { kind = "circle", x = ox + 62, y = oy + 16, r = 7, color = lit and "#fff4c0" or "#ff6a2a",
                      alpha = lit and 1 or 0.7 }
end
painters.geode = function(t, ox, oy, th, lit)
  t[#t + 1] = shape { kind = "ellipse", x = ox + 62, y = oy + 102, rx = 50, ry = 10, color = "#000000", alpha = lit and 0 or 0.45, soft = 5 }
  t[#t + 1] = shape { kind = "ellipse", x = ox + 60, y = oy + 64, rx = 50, ry = 40, color = lit and "#d8d0e8" or "#7a7088",
                      color2 = lit and "#9a90b8" or "#3a3448", gradient = "radial" }
  t[#t + 1] = shape { kind = "ellipse", x = ox + 60, y = oy + 62, rx = 38, ry = 28, color = lit and th.lit or "#4a70b0",
                      color2 = lit and th.deep or "#142450", gradient = "radial" }
  for k = 0, 6 do
    local a = math.rad(k * 51)
    local cx, cy = ox + 60 + math.cos(a) * 16, oy + 62 + math.sin(a) * 11
    t[#t + 1] = shape { kind = "polygon", color = lit and "#ffffff" or "#8ab0e8", color2 = lit and th.lit or "#2a4a90",
                        points = { { cx, cy - 9 }, { cx + 5, cy }, { cx, cy + 9 }, { cx - 5, cy } } }
  end
end
painters.oldblade = function(t, ox, oy, th, lit)
  local steel, dark = lit and th.lit or "#9aa4ac", lit and th.deep or "#4a5058"
  t[#t + 1] = shape { kind = "ellipse", x = ox + 60, y = oy + 178, rx = 30, ry = 7, color = "#000000", alpha = lit and 0 or 0.45, soft = 5 }
  t[#t + 1] = shape { kind = "polygon", color = steel, color2 = dark, gradient = "horizontal",
                      points = { { ox + 52, oy + 60 }, { ox + 68, oy + 60 }, { ox + 66, oy + 160 }, { ox + 60, oy + 180 },
                                 { ox + 54, oy + 160 } } }
  t[#t + 1] = shape { kind = "rect", x = ox + 60, y = oy + 56, w = 62, h = 10, corner = 4, color = lit and "#fff8e0" or "#8a6a3a",
                      color2 = lit and th.deep or "#4a3418" }
  t[#t + 1] = shape { kind = "rect", x = ox + 60, y = oy + 32, w = 10, h = 44, corner = 3, color = lit and "#ffffff" or "#5a3a24",
                      color2 = lit and th.lit or "#2a1a10" }
  t[#t + 1] = shape { kind = "circle", x = ox + 60, y = oy + 10, r = 8, color = lit and "#ffffff" or "#a8884a",
                      color2 = lit and th.lit or "#5a4420", gradient = "radial" }
end
painters.roundstone = function(t, ox, oy, th, lit)
  t[#t + 1] = shape { kind = "ellipse", x = ox + 64, y = oy + 96, rx = 54, ry = 10, color = "#000000", alpha = lit and 0 or 0.45, soft = 5 }
  t[#t + 1] = shape { kind = "circle", x = ox + 60, y = oy + 58, r = 44, color = lit and th.lit or "#8a8c80",
                      color2 = lit and th.deep or "#3a3c34", gradient = "radial" }
  t[#t + 1] = shape { kind = "ellipse", x = ox + 52, y = oy + 38, rx = 26, ry = 12, color = lit and "#f0fff0" or "#5a8a4a",
                      alpha = 0.7, soft = 4 }
  t[#t + 1] = shape { kind = "ring", x = ox + 60, y = oy + 60, r = 22, thickness = 3, color = lit and "#ffffff" or "#3a3c34",
                      alpha = 0.6 }
end

local assets = {}

-- The glade.
local glade = {
  out = dir .. "background.jpg", width = 1024, height = 768, seed = 41, quality = 84,
  sky { stops = { { y = 0, color = "#0a1024" }, { y = 260, color = "#1a2c48" }, { y = 420, color = "#1c3a3a" },
                  { y = 768, color = "#0a1a14" } } },
  stars { count = 120, y = { 0, 200 }, size = 1.1, brightness = 0.8 },
  glow { x = 820, y = 90, radius = 30, halo = 160, color = "#f4f8ff", strength = 0.7 },
  trees { kind = "pine", count = 16, x = { 0, 1024 }, base = { 300, 340 }, height = { 150, 260 }, color = "#0e2020",
          light = "#2a4a50", shadow = "#061010", lightfrom = "right" },
  mist { y = 320, height = 60, color = "#8ab0c0", alpha = 0.3 },
  shape { kind = "ellipse", x = 512, y = 470, rx = 520, ry = 250, color = "#1e3a2a", color2 = "#0c1a12", gradient = "radial" },
  glow { x = 512, y = 400, radius = 0, halo = 300, color = "#6ab0a0", strength = 0.25 },
  -- The flat stone and the withered sapling on it.
  shape { kind = "ellipse", x = 516, y = 428, rx = 112, ry = 32, color = "#000000", alpha = 0.5, soft = 10 },
  shape { kind = "ellipse", x = 512, y = 412, rx = 104, ry = 30, color = "#8a8c86", color2 = "#3a3c38", gradient = "radial" },
  shape { kind = "ellipse", x = 512, y = 406, rx = 96, ry = 24, color = "#a8aaa2", color2 = "#5a5c56", gradient = "radial" },
  shape { kind = "polygon", color = "#6a5a44", color2 = "#2a2218", gradient = "horizontal",
          points = { { 506, 410 }, { 504, 340 }, { 510, 300 }, { 516, 300 }, { 520, 340 }, { 518, 410 } } },
  shape { kind = "polygon", color = "#5a4a38", points = { { 512, 340 }, { 476, 318 }, { 474, 322 }, { 510, 348 } } },
  shape { kind = "polygon", color = "#5a4a38", points = { { 514, 326 }, { 548, 300 }, { 551, 304 }, { 516, 334 } } },
  shape { kind = "ellipse", x = 474, y = 316, rx = 8, ry = 4, rotate = 0.1, color = "#8a7a3a" },
  shape { kind = "ellipse", x = 551, y = 298, rx = 8, ry = 4, rotate = -0.1, color = "#8a7a3a" },
  -- Runes round the stone, one towards each thing.
  shape { kind = "ring", x = 512, y = 410, r = 150, thickness = 2, color = "#8ad8c0", alpha = 0.18 },
}
for _, th in ipairs(things) do painters[th.name](glade, th.x, th.y, th, false) end
glade[#glade + 1] = rocks { count = 5, x = { 20, 1004 }, base = { 700, 768 }, size = { 40, 80 }, color = "#2a3a30",
                            light = "#6a8a80", shadow = "#0a1410", mossamount = 0.5, lightfrom = "right" }
glade[#glade + 1] = vignette { strength = 0.5 }
assets[#assets + 1] = picture(glade)

for _, th in ipairs(things) do
  -- The thing's area ...
  local place = { out = dir .. th.name, width = th.w, height = th.h, highlight = th.lit, picture = false }
  painters[th.name](place, 0, 0, th, false)
  assets[#assets + 1] = area(place)
  -- ... and the thing lit, over a halo, on a box 40 pixels larger each way.
  local lit = { out = dir .. th.layer .. ".png", width = th.w + 80, height = th.h + 80 }
  lit[#lit + 1] = glow { x = 40 + th.w / 2, y = 40 + th.h / 2, halo = math.min(th.w, th.h) * 0.3, color = th.lit, strength = 0.9 }
  painters[th.name](lit, 40, 40, th, true)
  assets[#assets + 1] = picture(lit)
end

-- The notes (sound00 .. sound03 in the order of the layers) and the chord
-- of a flash (sound04).
for i, th in ipairs(things) do
  assets[#assets + 1] = sound {
    out = "assets/audio/" .. (21 + i) .. ".ogg", seconds = 1.2, peak = 0.6,
    chime { freq = th.note, decay = 0.6, amp = 0.6 },
    tone { freq = th.note / 2, duration = 0.8, wave = "soft", attack = 0.02, release = 0.6, amp = 0.15 },
  }
end
assets[#assets + 1] = sound {
  out = "assets/audio/26.ogg", seconds = 1.4, peak = 0.55,
  chime { freq = 523.25, decay = 0.8, amp = 0.4 },
  chime { at = 0.03, freq = 659.25, decay = 0.7, amp = 0.35 },
  chime { at = 0.06, freq = 783.99, decay = 0.6, amp = 0.3 },
  noise { duration = 0.6, filter = "highpass", from = 4000, amp = 0.05, attack = 0.05, release = 0.5 },
}

-- The description.
local layers, areas = {}, {}
for i, th in ipairs(things) do
  layers[i] = th.layer
  areas[i] = th.name
end
local sound = { numsounds = 5 }
for i = 0, 3 do sound[string.format("sound%02d", i)] = { sounds = { "puzzle_ritual" .. (i + 1) } } end
sound.sound04 = { sounds = { "puzzle_ritualflash" } }
local where = {}
for _, th in ipairs(things) do
  where[#where + 1] = th.name .. " " .. th.x .. "," .. th.y .. " (" .. th.layer .. ".png at " .. (th.x - 40) .. "," ..
                      (th.y - 40) .. ")"
end
assets[#assets + 1] = luatable {
  out = "assets/scripts/minigames/healingritual.lua",
  comment = "The healing ritual's description for a scene named \"healingritual\" (kind\n" ..
            "\"healingritualscene\"), made by tools/contentkit/recipes/puzzle_healing.lua. The areas\n" ..
            "(images/puzzles/healing/<thing>, mask and highlight) and the glow layers go at: " ..
            table.concat(where, "; ") .. ".",
  globals = {
    gs_cursorHandClosed = "cursor_handclosed", gs_cursorPointer = "cursor_pointer", gs_cursorDefaultBusy = "cursor_busy",
    healingritualpuzzle = {
      layers = layers,
      areas = areas,
      -- Indices of the layers above, from 0.
      patterns = { { 1, 3 }, { 0, 2, 1 }, { 3, 1, 2, 0 } },
      beams = { "beam_fire", "beam_water", "beam_air", "beam_earth" },
      clicksparks = { "spark_fire", "spark_water", "spark_air", "spark_earth" },
      sound = sound,
      maxflashtime = 160,
      maxnumflashes = 6,
    },
  },
}
return assets
