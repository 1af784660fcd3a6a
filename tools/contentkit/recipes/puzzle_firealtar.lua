-- The fire altar: a shrine deep in a volcano. A basalt altar stands over a
-- river of lava, a fire bowl on top and three empty gem sockets in its face;
-- three gems of fire (obsidian, topaz and fire opal, small 3D crystals) hang
-- in the heat above it. Once the three gems are set in their sockets, three
-- bronze wands before the altar can be turned; each turn lifts and spins
-- its crystal. With every wand on its sign the fire swells and pulses, and
-- the crystals fly off into the dark. Writes the shrine, the sockets' areas
-- (mask and highlight) and the set gems, the wands and their shadows (16
-- frames each: the wand swept from 40 degrees left to 40 degrees right about
-- its foot; a sheet for each wand, whose tip takes fire on its own sign, and
-- one shadow that the three share), the crystals and the glow as 3D models,
-- the turn's sound, and "scripts/minigames/firealtar.lua".
local dir = "assets/images/puzzles/firealtar/"
local img = "images/puzzles/firealtar/"
local models = "assets/models/puzzles/firealtar/"

local gems = {
  { name = "obsidian", x = 432, color = "#3a2a4a", light = "#b4a0e0", glow = "#8a70d0",
    tint = { 0.24, 0.2, 0.32 }, spec = { 0.9, 0.85, 1 } },
  { name = "topaz", x = 512, color = "#e8a030", light = "#ffe8a0", glow = "#ffc050",
    tint = { 1, 0.66, 0.22 }, spec = { 1, 0.95, 0.8 } },
  { name = "fireopal", x = 592, color = "#e8502a", light = "#ffb890", glow = "#ff7040",
    tint = { 1, 0.36, 0.18 }, spec = { 1, 0.85, 0.75 } },
}
local socket_y = 418
local wands = { { x = 332 }, { x = 512 }, { x = 692 } }
local pivot_y = 640
-- A wand frame, the wand's foot at (fw / 2, 180), room above. Narrower than
-- the feet are apart (180): a click is taken by the first wand whose frame
-- holds it, so no frame reaches into its neighbour's.
local fw, fh = 176, 200
local footx, footy = fw / 2, 180  -- for the fire at its tip
local rod = 118
local frames = 16
-- Frame k shows the wand at -40 + 16k/3 degrees; t = k / 16. Its tip, the
-- fire over it and the fire's glow stay inside its frame.
local function angle(t) return math.rad(-40 + 256 / 3 * t) end
-- The wands' rest positions (frames, in turning order) and, per wand, the
-- one it must rest on (a 0-based position among them).
local framegoals = { 0, 5, 10, 15 }
local completestate = { 3, 0, 2 }

local assets = {}

-- The shrine.
local shrine = {
  out = dir .. "background.jpg", width = 1024, height = 768, seed = 23, quality = 84,
  sky { stops = { { y = 0, color = "#0c0606" }, { y = 300, color = "#241010" }, { y = 560, color = "#3a1608" },
                  { y = 768, color = "#120604" } } },
  glow { x = 512, y = 700, radius = 0, halo = 520, color = "#ff5a1a", strength = 0.45 },
  -- The cavern's walls: columns of basalt.
}
for i = 0, 13 do
  local x = i * 80 - 20 + (i * 29) % 17
  local top = (i % 3) * 14
  shrine[#shrine + 1] = shape { kind = "polygon", color = "#2a1a18", color2 = "#0e0706", gradient = "horizontal",
                                points = { { x, top }, { x + 62, top + 8 }, { x + 58, 560 }, { x + 4, 560 } } }
  shrine[#shrine + 1] = shape { kind = "rect", x = x + 10, y = 280, w = 3, h = 520, color = "#ff8a40", alpha = 0.12 }
end
-- The lava river below, and the floor of the shrine.
shrine[#shrine + 1] = shape { kind = "rect", x = 512, y = 612, w = 1100, h = 120, color = "#ff9a30", color2 = "#b8300a" }
shrine[#shrine + 1] = clouds { y = 612, height = 90, scale = 80, coverage = 0.5, softness = 0.2, color = "#ffe080",
                               shade = "#8a1e06", alpha = 0.55 }
shrine[#shrine + 1] = glow { x = 512, y = 600, radius = 0, halo = 260, color = "#ffb050", strength = 0.35 }
shrine[#shrine + 1] = shape { kind = "polygon", color = "#4a3430", color2 = "#1a0e0c",
                              points = { { 0, 650 }, { 1024, 650 }, { 1024, 768 }, { 0, 768 } } }
shrine[#shrine + 1] = shape { kind = "rect", x = 512, y = 652, w = 1024, h = 6, color = "#ff9a50", alpha = 0.5, soft = 3 }
-- The altar: a stepped block of basalt with the fire bowl on top.
shrine[#shrine + 1] = shape { kind = "ellipse", x = 512, y = 560, rx = 200, ry = 26, color = "#000000", alpha = 0.5, soft = 12 }
shrine[#shrine + 1] = shape { kind = "rect", x = 512, y = 520, w = 360, h = 70, corner = 6, color = "#5a4440", color2 = "#2a1c1a" }
shrine[#shrine + 1] = shape { kind = "rect", x = 512, y = 420, w = 280, h = 150, corner = 8, color = "#6a524c", color2 = "#2e201c" }
shrine[#shrine + 1] = shape { kind = "rect", x = 512, y = 350, w = 320, h = 22, corner = 4, color = "#806660", color2 = "#3a2a26" }
shrine[#shrine + 1] = shape { kind = "rect", x = 512, y = 486, w = 360, h = 6, color = "#ff8a40", alpha = 0.35, soft = 2 }
shrine[#shrine + 1] = shape { kind = "ellipse", x = 512, y = 332, rx = 86, ry = 22, color = "#3a2a26", color2 = "#140c0a",
                              gradient = "radial" }
shrine[#shrine + 1] = shape { kind = "ellipse", x = 512, y = 326, rx = 70, ry = 14, color = "#ffd060", color2 = "#ff5010",
                              gradient = "radial" }
shrine[#shrine + 1] = glow { x = 512, y = 300, radius = 0, halo = 150, color = "#ff8030", strength = 0.6 }
-- Flames over the bowl.
for i = -3, 3 do
  local h = 70 - math.abs(i) * 12
  shrine[#shrine + 1] = shape { kind = "polygon", color = "#fff0a0", color2 = "#ff5a10", alpha = 0.8, soft = 3,
                                points = { { 512 + i * 18 - 12, 330 }, { 512 + i * 18 + (i % 2) * 6, 330 - h },
                                           { 512 + i * 18 + 12, 330 } } }
end
-- Runes cut in the altar's face and the three empty sockets.
for k = 0, 5 do
  shrine[#shrine + 1] = shape { kind = "rect", x = 392 + k * 48, y = 374, w = 14, h = 3, color = "#ff9a50", alpha = 0.45 }
end
for _, g in ipairs(gems) do
  shrine[#shrine + 1] = shape { kind = "circle", x = g.x, y = socket_y, r = 25, color = "#8a726a", color2 = "#3a2a26",
                                gradient = "radial" }
  shrine[#shrine + 1] = shape { kind = "circle", x = g.x, y = socket_y, r = 18, color = "#0a0504" }
  shrine[#shrine + 1] = shape { kind = "ring", x = g.x, y = socket_y, r = 22, thickness = 2, color = g.glow, alpha = 0.35 }
end
-- The wands' pedestals.
for _, w in ipairs(wands) do
  shrine[#shrine + 1] = shape { kind = "ellipse", x = w.x, y = pivot_y + 10, rx = 46, ry = 14, color = "#6a524c",
                                color2 = "#2a1c1a", gradient = "radial" }
  shrine[#shrine + 1] = shape { kind = "ellipse", x = w.x, y = pivot_y + 4, rx = 34, ry = 9, color = "#8a706a",
                                color2 = "#3a2a26", gradient = "radial" }
end
shrine[#shrine + 1] = vignette { strength = 0.5 }
assets[#assets + 1] = picture(shrine)

-- The sockets (areas the location completes as the gems are set) and the
-- gems set in them.
for _, g in ipairs(gems) do
  local socket = { out = dir .. g.name .. "hole", width = 64, height = 64, highlight = g.light, picture = false }
  socket[#socket + 1] = shape { kind = "circle", x = 32, y = 32, r = 22, color = "#ffffff" }
  assets[#assets + 1] = area(socket)
  assets[#assets + 1] = picture {
    out = dir .. "gem_" .. g.name .. ".png", width = 64, height = 64,
    glow { x = 32, y = 32, halo = 11, color = g.glow, strength = 0.8 },
    shape { kind = "polygon", color = g.light, color2 = g.color, gradient = "horizontal",
            points = { { 32, 14 }, { 48, 26 }, { 44, 46 }, { 20, 46 }, { 16, 26 } } },
    shape { kind = "polygon", color = "#ffffff", alpha = 0.55, points = { { 32, 16 }, { 38, 27 }, { 30, 30 } } },
  }
end

-- The wands: a bronze rod on its foot, its tip a dull bronze knob; and
-- their shadow, shared, cast by the fire behind them towards the viewer.
-- Each wand has a sheet of its own, for the altar answers each: resting on
-- its own sign (the goal below), its tip takes fire in the colour of its
-- gem (wand i, gem i and crystal i belong together). Its frame's edges fade
-- out, so that the fire's glow never ends in a straight line.
local function tip(t) return footx + math.sin(angle(t)) * rod, footy - math.cos(angle(t)) * rod end
local function tipx(t) return (tip(t)) end
local function tipy(t) local _, y = tip(t) return y end
local function frameof(t) return math.floor(t * frames + 0.5) end
for i, g in ipairs(gems) do
  local goal = framegoals[completestate[i] + 1]
  local function lit(on) return function(t) return frameof(t) == goal and on or 0 end end
  assets[#assets + 1] = sheet {
    out = dir .. "wand" .. i, frames = frames, columns = 8, width = fw, height = fh, frametime = 60, loop = false,
    regx = footx, regy = footy, feather = 10,
    shape { kind = "rect", w = 10, h = rod, corner = 5, color = "#ffe0a0", color2 = "#8a5a22", gradient = "horizontal",
            x = function(t) return footx + math.sin(angle(t)) * rod / 2 end,
            y = function(t) return footy - math.cos(angle(t)) * rod / 2 end,
            rotate = function(t) return angle(t) / (2 * math.pi) end },
    shape { kind = "rect", w = 2, h = rod - 10, color = "#fff8e0", alpha = 0.6,
            x = function(t) return footx + math.sin(angle(t)) * rod / 2 - 2 * math.cos(angle(t)) end,
            y = function(t) return footy - math.cos(angle(t)) * rod / 2 - 2 * math.sin(angle(t)) end,
            rotate = function(t) return angle(t) / (2 * math.pi) end },
    shape { kind = "circle", r = 8, color = "#e8c088", color2 = "#5a3a18", gradient = "radial", x = tipx, y = tipy },
    shape { kind = "ellipse", x = footx, y = footy, rx = 14, ry = 8, color = "#d8a860", color2 = "#5a3a18",
            gradient = "radial" },
    -- The answer: a halo, a tongue of flame over the tip, a white-hot heart.
    glow { x = tipx, y = function(t) return tipy(t) - 12 end, radius = 0, halo = 16, color = g.glow,
           strength = lit(1) },
    shape { kind = "ellipse", x = tipx, y = function(t) return tipy(t) - 22 end, rx = 11, ry = 28, soft = 3,
            color = g.light, color2 = g.glow, gradient = "vertical", alpha = lit(0.95) },
    shape { kind = "ellipse", x = tipx, y = function(t) return tipy(t) - 12 end, rx = 6, ry = 15, soft = 2,
            color = "#ffffff", color2 = g.light, gradient = "vertical", alpha = lit(1) },
    shape { kind = "circle", r = 8, color = "#ffffff", color2 = g.light, gradient = "radial", x = tipx, y = tipy,
            alpha = lit(1) },
  }
end
assets[#assets + 1] = sheet {
  out = dir .. "wandshadow", frames = frames, columns = 8, width = fw, height = 160, frametime = 60, loop = false,
  regx = footx, regy = 30,
  shape { kind = "ellipse", rx = 6, ry = 30, color = "#000000", alpha = 0.35, soft = 5,
          x = function(t) return footx + math.sin(angle(t)) * 26 end,
          y = function(t) return 30 + math.cos(angle(t)) * 18 end,
          rotate = function(t) return -angle(t) / (2 * math.pi) * 0.8 end },
}

-- The crystals and the glow: a hexagonal shard and a sphere, coloured by
-- their descriptions.
assets[#assets + 1] = model { out = models .. "crystal.dae", shape = "crystal", radius = 0.46, height = 1.7, tip = 0.5 }
-- The swell of the fire: a tongue of flame turned from its outline, white
-- at its root and red at its tip.
assets[#assets + 1] = model {
  out = models .. "glow.dae", shape = "lathe", segments = 20,
  profile = { { 0, 0 }, { 0.55, 0.1 }, { 0.8, 0.45 }, { 0.7, 1.0 }, { 0.42, 1.6 }, { 0.16, 2.1 }, { 0, 2.4 } },
  skin = {
    width = 64, height = 64,
    sky { stops = { { y = 0, color = "#fffbe0" }, { y = 18, color = "#ffd860" }, { y = 38, color = "#ff8a20" },
                    { y = 64, color = "#c82a08" } } },
    clouds { y = 40, height = 48, scale = 14, coverage = 0.45, softness = 0.3, color = "#ffe090", shade = "#c83a10",
             alpha = 0.45 },
  },
}

-- The turn of a wand: a grinding click of bronze on stone.
assets[#assets + 1] = sound {
  out = "assets/audio/21.ogg", seconds = 0.6, peak = 0.6,
  click { freq = 900, decay = 0.03, amp = 0.6 },
  noise { duration = 0.35, color = "brown", filter = "bandpass", from = 300, to = 900, amp = 0.35, attack = 0.02,
          release = 0.2 },
  chime { at = 0.05, freq = 660, decay = 0.25, amp = 0.15 },
}

-- The description. The camera looks from the origin along +z; at z 10 one
-- unit is 38.4 pixels, so the crystals hang over the altar's sockets.
local function crystal(g)
  return {
    model = "models/puzzles/firealtar/crystal.dae<crystal-scene>",
    translation = { (g.x - 512) / 38.4, (384 - 214) / 38.4, 10 },
    orientation = { 0.25, 0, 0.12 },
    material_diffuse = { g.tint[1], g.tint[2], g.tint[3], 1 },
    material_ambient = { g.tint[1] * 0.35, g.tint[2] * 0.35, g.tint[3] * 0.35, 1 },
    material_specular = { g.spec[1], g.spec[2], g.spec[3], 1 },
    material_emit = { g.tint[1] * 0.25, g.tint[2] * 0.2, g.tint[3] * 0.2, 1 },
    light_orientation = { -0.4, -0.6, 0.7 },
  }
end
local pieces, flights = {}, {}
for i, g in ipairs(gems) do
  pieces["model_" .. (i - 1)] = crystal(g)
  flights["model_" .. (i - 1)] = { (i - 2) * 6, 7, 4 }
end
local function r3(v) return tonumber(string.format("%.3f", v)) end
for _, p in pairs(pieces) do
  for k, v in pairs(p) do
    if type(v) == "table" then for j = 1, #v do v[j] = r3(v[j]) end end
  end
end

assets[#assets + 1] = luatable {
  out = "assets/scripts/minigames/firealtar.lua",
  comment = "The fire altar's description (kind \"firealtar\"), made by\n" ..
            "tools/contentkit/recipes/puzzle_firealtar.lua. The socket areas (images/puzzles/firealtar/\n" ..
            "<gem>hole, mask and highlight) go at: obsidian 400,386; topaz 480,386; fireopal 560,386, with the\n" ..
            "set gems (gem_<gem>.png) there; the three wands (wand1.xml .. wand3.xml, each lit on its own sign)\n" ..
            "and their shadows (wandshadow.xml) stand on their feet at 332, 512 and 692 on line " .. pivot_y ..
            "\n(registration point: the foot).",
  globals = {
    gs_cursorPointer = "cursor_pointer",
    wandanimationspeed = 480, piecemovetime = 260, piecerotatetime = 420,
    finalepiecemovetime = 1400, finaleglowpulsetime = 450, finalepulsecount = 3,
    eventoncomplete = "firealtar_complete",
    finaleparticles = "fx/puzzles/altarflame.lua",
    clicksounds = { sounds = { "puzzle_wandturn" } },
    wands = { "wand1", "wand2", "wand3" },
    shadows = { "wandshadow1", "wandshadow2", "wandshadow3" },
    pieces = pieces,
    finaleglowmodel = {
      model = "models/puzzles/firealtar/glow.dae<glow-scene>",
      translation = { 0, r3((384 - 330) / 384 * 12), 12 }, scale = { 1.5, 1.35, 1.5 },
      material_diffuse = { 0.2, 0.1, 0.05, 1 }, material_emit = { 1, 1, 1, 1 },
      material_ambient = { 0, 0, 0, 1 }, light_orientation = { 0, 0, 1 },
    },
    completestate = completestate,
    wandframegoals = framegoals,
    piecemoveamount = { 0, 0.7, 0 },
    piecerotateamount = { 0, 6.2832, 0 },
    finalepiecemove = flights,
  },
}
return assets
