-- The planetary puzzle: an orrery of the night sky. The sun burns in the
-- middle of nine painted orbits; above them, nine bronze plaques each bear the
-- picture of a world. Placing a world on its plaque (its area, completed by
-- the location) sets that world spinning; with all nine in place every world
-- sets off round the sun. Writes the sky with the orbits and the plaques,
-- each plaque's area (mask and highlight) and its lit picture, the sun and
-- three grey surfaces of worlds as small 3D models with painted skins
-- (turning about z; each world tints its surface with its material), and
-- "scripts/minigames/planetary.lua" for a scene named "planetary".
local dir = "assets/images/puzzles/planetary/"
local models = "assets/models/puzzles/planetary/"

-- The camera every body shares: above and in front of the sun, looking
-- down at the plane of the orbits (z is up, the orbits lie in x, y).
local eye, target = { 0, 12, 9 }, { 0, 0, -1.2 }

-- Where a point of the orbit plane lands on the 1024 x 768 screen (a
-- left-handed look-at and a 90 degree field of view, as the engine draws).
local function sub(a, b) return { a[1] - b[1], a[2] - b[2], a[3] - b[3] } end
local function dot(a, b) return a[1] * b[1] + a[2] * b[2] + a[3] * b[3] end
local function cross(a, b) return { a[2] * b[3] - a[3] * b[2], a[3] * b[1] - a[1] * b[3], a[1] * b[2] - a[2] * b[1] } end
local function unit(a) local l = math.sqrt(dot(a, a)) return { a[1] / l, a[2] / l, a[3] / l } end
local zc = unit(sub(target, eye))
local xc = unit(cross({ 0, 0, 1 }, zc))
local yc = cross(zc, xc)
local function screen(x, y, z)
  local d = sub({ x, y, z or 0 }, eye)
  local depth = dot(d, zc)
  return 512 + dot(d, xc) / depth * 384, 384 - dot(d, yc) / depth * 384
end

-- The sun and the nine worlds: orbit radius, size, orbit speed (radians
-- per ms), start angle, the kind of surface and its tint (the worlds share
-- three grey surfaces that their material colours tint). Inner worlds run
-- faster.
local sun = { name = "sun", scale = 1.15, spin = 0.0004 }
local worlds = {
  { name = "cinder", r = 2.1, scale = 0.26, orbit = 0.0016, start = 0.4, surface = "rocky", tint = { 1, 0.55, 0.38 } },
  { name = "mist", r = 2.8, scale = 0.34, orbit = 0.0012, start = 2.2, surface = "cloudy", tint = { 0.86, 0.92, 1 } },
  { name = "verdant", r = 3.5, scale = 0.42, orbit = 0.001, start = 4.1, surface = "rocky", tint = { 0.45, 0.85, 0.6 } },
  { name = "rust", r = 4.2, scale = 0.34, orbit = 0.0008, start = 5.5, surface = "rocky", tint = { 0.95, 0.48, 0.3 } },
  { name = "amber", r = 5.0, scale = 0.8, orbit = 0.0006, start = 1.2, surface = "banded", tint = { 1, 0.74, 0.4 } },
  { name = "pearl", r = 5.8, scale = 0.66, orbit = 0.0005, start = 3.3, surface = "banded", tint = { 1, 0.94, 0.8 } },
  { name = "tide", r = 6.6, scale = 0.52, orbit = 0.0004, start = 0.0, surface = "cloudy", tint = { 0.38, 0.62, 1 } },
  { name = "frost", r = 7.4, scale = 0.46, orbit = 0.0003, start = 2.8, surface = "cloudy", tint = { 0.78, 0.97, 1 } },
  { name = "shade", r = 8.2, scale = 0.36, orbit = 0.00025, start = 4.8, surface = "banded", tint = { 0.66, 0.55, 1 } },
}
local function r3(v) return tonumber(string.format("%.3f", v)) end
local function hex(c, k)
  k = k or 1
  local function b(v) return math.max(0, math.min(255, math.floor(v * k * 255 + 0.5))) end
  return string.format("#%02x%02x%02x", b(c[1]), b(c[2]), b(c[3]))
end

local assets = {}

-- The three surfaces, grey so that a world's colour tints them: bands of
-- latitude from the north (+z) down, storms, or a cratered crust under thin
-- cloud.
local surfaces = {
  banded = {
    sky { stops = { { y = 0, color = "#f4f4f4" }, { y = 10, color = "#c8c8c8" }, { y = 18, color = "#ffffff" },
                    { y = 26, color = "#a8a8a8" }, { y = 32, color = "#e8e8e8" }, { y = 40, color = "#9c9c9c" },
                    { y = 48, color = "#dcdcdc" }, { y = 56, color = "#b4b4b4" }, { y = 64, color = "#f0f0f0" } } },
    clouds { y = 30, height = 24, scale = 20, coverage = 0.4, softness = 0.3, color = "#ffffff", shade = "#8c8c8c",
             alpha = 0.5 },
    shape { kind = "ellipse", x = 84, y = 40, rx = 9, ry = 5, color = "#f8f8f8", color2 = "#909090",
            gradient = "radial" },
  },
  cloudy = {
    sky { stops = { { y = 0, color = "#ffffff" }, { y = 20, color = "#b4b4b4" }, { y = 44, color = "#9a9a9a" },
                    { y = 64, color = "#ffffff" } } },
    clouds { y = 32, height = 64, scale = 22, coverage = 0.5, softness = 0.25, color = "#ffffff", shade = "#707070",
             alpha = 0.75 },
  },
  rocky = {
    fill { color = "#a0a0a0" },
    clouds { y = 32, height = 64, scale = 16, coverage = 0.55, softness = 0.15, color = "#d8d8d8", shade = "#5a5a5a",
             alpha = 0.8 },
    rocks { count = 5, x = { 8, 120 }, base = { 20, 60 }, size = { 6, 12 }, color = "#787878", light = "#e0e0e0",
            shadow = "#404040" },
    clouds { y = 20, height = 20, scale = 24, coverage = 0.3, softness = 0.3, color = "#ffffff", shade = "#c0c0c0",
             alpha = 0.4, seed = 9 },
  },
}
for _, name in ipairs { "banded", "cloudy", "rocky" } do
  local layers = surfaces[name]
  local skin = { width = 128, height = 64 }
  for i, l in ipairs(layers) do skin[i] = l end
  assets[#assets + 1] = model {
    out = models .. name .. ".dae", shape = "sphere", axis = "z", rings = 12, segments = 24, color = "#ffffff",
    skin = skin,
  }
end

-- The sun, which glows by itself: a boiling surface.
assets[#assets + 1] = model {
  out = models .. "sun.dae", shape = "sphere", axis = "z", rings = 14, segments = 28, color = "#ffffff",
  skin = {
    width = 128, height = 64, seed = 31,
    sky { stops = { { y = 0, color = "#ffd05a" }, { y = 32, color = "#fff6c8" }, { y = 64, color = "#ffd05a" } } },
    clouds { y = 32, height = 64, scale = 18, coverage = 0.55, softness = 0.3, color = "#ff9a2a", shade = "#e8601c",
             alpha = 0.55 },
  },
}

-- The sky: deep blue to violet, a nebula, stars, and the orbits as rows of
-- faint dots round the sun's glow.
local sky = {
  out = dir .. "background.jpg", width = 1024, height = 768, seed = 17, quality = 84,
  sky { stops = { { y = 0, color = "#05061a" }, { y = 360, color = "#120e34" }, { y = 768, color = "#070614" } } },
  clouds { y = 200, height = 260, scale = 320, coverage = 0.42, softness = 0.35, color = "#6a3c9a", shade = "#1a1040",
           alpha = 0.45 },
  clouds { y = 520, height = 200, scale = 260, coverage = 0.35, softness = 0.4, color = "#2c5a9a", shade = "#0a1030",
           alpha = 0.35, seed = 5 },
  stars { count = 420, size = 1.1, brightness = 0.9, seed = 3 },
  stars { count = 40, size = 2.0, brightness = 1, seed = 4 },
}
local sx, sy = screen(0, 0, 0)
sky[#sky + 1] = glow { x = sx, y = sy, radius = 0, halo = 150, color = "#ffb85a", strength = 0.45 }
for _, w in ipairs(worlds) do
  local n = math.floor(w.r * 14)
  for k = 0, n - 1 do
    local a = 2 * math.pi * k / n
    local x, y = screen(w.r * math.cos(a), w.r * math.sin(a), 0)
    sky[#sky + 1] = shape { kind = "circle", x = x, y = y, r = 1.3, color = "#b8c8ff", alpha = 0.45, soft = 0.8 }
  end
end

-- The plaques in a row across the top of the sky, above the far side of the
-- orbits: a bronze ring round the picture of its world. The foot of the
-- screen belongs to the play screen's HUD, which takes the presses there.
local plaque = { w = 72, h = 72, y = 150, room = 16 }
local function plaque_x(i) return 512 + (i - 5) * 86 end
local function plaque_layers(t, cx, cy, w, lit)
  if lit then t[#t + 1] = glow { x = cx, y = cy, halo = 17, color = "#ffe6a0", strength = 0.9 } end
  t[#t + 1] = shape { kind = "circle", x = cx + 2, y = cy + 3, r = 31, color = "#000000", alpha = 0.5, soft = 4 }
  t[#t + 1] = shape { kind = "circle", x = cx, y = cy, r = 30, color = lit and "#ffe2a0" or "#b8894a",
                      color2 = lit and "#c8843a" or "#5a3c1e", gradient = "radial" }
  t[#t + 1] = shape { kind = "circle", x = cx, y = cy, r = 24, color = "#140e22" }
  t[#t + 1] = orb { x = cx, y = cy, radius = 8 + 12 * w.scale / 0.8, color = hex(w.tint, 0.8),
                    bandcolor = hex(w.tint, w.surface == "banded" and 0.55 or 0.95), bands = w.surface == "banded" and 6 or 2,
                    atmosphere = hex(w.tint, 1.1), glow = lit and 0.5 or 0.15, seed = 7 }
  t[#t + 1] = shape { kind = "ring", x = cx, y = cy, r = 27, thickness = 2, color = lit and "#fff4d0" or "#e0b878",
                      alpha = 0.8, soft = 1 }
end
for i, w in ipairs(worlds) do plaque_layers(sky, plaque_x(i), plaque.y, w, false) end
sky[#sky + 1] = vignette { strength = 0.45 }
assets[#assets + 1] = picture(sky)

for i, w in ipairs(worlds) do
  -- Where the world is placed (an area the location completes) ...
  -- (its box leaves the highlight's glow room to fade round the plaque) ...
  local place = { out = dir .. "plaque_" .. w.name, width = plaque.w + 2 * plaque.room,
                  height = plaque.h + 2 * plaque.room, highlight = "#ffe6a0", picture = false }
  place[#place + 1] = shape { kind = "circle", x = plaque.w / 2 + plaque.room, y = plaque.h / 2 + plaque.room, r = 30,
                              color = "#ffffff" }
  assets[#assets + 1] = area(place)
  -- ... and the plaque lit once it is.
  local lit = { out = dir .. "plaque_" .. w.name .. "_lit.png", width = plaque.w + 24, height = plaque.h + 24 }
  plaque_layers(lit, (plaque.w + 24) / 2, (plaque.h + 24) / 2, w, true)
  assets[#assets + 1] = picture(lit)
end

-- The description the scene reads: every body shares the camera and a
-- light from above the viewer's left shoulder.
local function body(name, file, scale, r, start, spin, orbit, tint, extra)
  local d = {
    name = name, model = "models/puzzles/planetary/" .. file .. ".dae<" .. file .. "-scene>",
    translation = { r, 0, 0 }, scale = { scale, scale, scale },
    spinfactor = spin, orbitfactor = orbit, startorbit = start,
    camera_translation = eye, camera_target = target, camera_up = { 0, 0, 1 },
    light_orientation = { 0.55, -0.45, -0.7 },
    material_ambient = { r3(tint[1] * 0.25), r3(tint[2] * 0.25), r3(tint[3] * 0.3), 1 },
    material_diffuse = { tint[1], tint[2], tint[3], 1 },
  }
  for k, v in pairs(extra or {}) do d[k] = v end
  return d
end
local solarsystem = {
  model_0 = body("sun", "sun", sun.scale, 0, 0, sun.spin, 0, { 1, 1, 1 },
                 { material_emit = { 1, 0.78, 0.45, 1 }, material_ambient = { 0, 0, 0, 1 },
                   material_diffuse = { 0.3, 0.2, 0.1, 1 } }),
}
for i, w in ipairs(worlds) do
  solarsystem["model_" .. i] = body(w.name, w.surface, w.scale, w.r, w.start, tonumber(string.format("%.5f", 0.0012 - i * 0.00006)), w.orbit, w.tint)
end

local where = {}
for i, w in ipairs(worlds) do
  where[#where + 1] = w.name .. " " .. (plaque_x(i) - plaque.w / 2 - plaque.room) .. "," ..
                     (plaque.y - plaque.h / 2 - plaque.room)
end
assets[#assets + 1] = luatable {
  out = "assets/scripts/minigames/planetary.lua",
  comment = "The planetary puzzle's description for a scene named \"planetary\" (kind \"planetaryscene\"),\n" ..
            "made by tools/contentkit/recipes/puzzle_planetary.lua. The plaque areas\n" ..
            "(images/puzzles/planetary/plaque_<world>, mask and highlight) go at: " .. table.concat(where, "; ") ..
            ";\nthe lit plaques (plaque_<world>_lit.png) " .. (plaque.room - 12) .. " pixels down and right of them.",
  globals = {
    gs_cursorHandClosed = "cursor_handclosed", gs_cursorPointer = "cursor_pointer", gs_cursorDefaultBusy = "cursor_busy",
    solarsystem = solarsystem,
  },
}
return assets
