-- The magic tab's pieces: the rune tiles (pipes of light cut into dark
-- stone, in the five elemental colours and an unlit grey), the padlock of
-- a locked colour, the colour buttons, the pentagram's gems and the gems
-- over the exit, and the soft mote the tab's particles are made of.
--
-- Colour order everywhere: 0 earth, 1 air, 2 water, 3 fire, 4 aether,
-- 5 no colour.

local glow = { "#5fdc6a", "#bfe4ff", "#3f8cff", "#ff6a28", "#b46bff", "#6e7484" }
local core = { "#dcffd2", "#ffffff", "#d2e6ff", "#ffe2b4", "#f2e0ff", "#b9bfcc" }
local deep = { "#1d5a2a", "#4b6f96", "#14357a", "#7a2410", "#48207a", "#2e313a" }
local halo = { 0.5, 0.55, 0.55, 0.55, 0.55, 0.12 }

local dir = "assets/images/journal/magic/"

-- A value that is only there in the frames the test accepts.
local function gated(frames, accept, value)
  return function(t)
    local i = math.floor(t * frames + 0.5)
    return accept(i) and value or 0
  end
end
-- A colour picked by the frame.
local function byFrame(frames, pick)
  return function(t) return pick(math.floor(t * frames + 0.5)) end
end

-- A straight stroke from (x1, y1) to (x2, y2).
local function stroke(x1, y1, x2, y2, width, fields)
  local dx, dy = x2 - x1, y2 - y1
  local s = shape { kind = "rect", x = (x1 + x2) / 2, y = (y1 + y2) / 2,
                    w = math.sqrt(dx * dx + dy * dy) + width, h = width, corner = width / 2,
                    rotate = math.atan2(dy, dx) / (2 * math.pi) }
  for k, v in pairs(fields) do s[k] = v end
  return s
end

local function add(list, items)
  for _, item in ipairs(items) do list[#list + 1] = item end
end

-- The element glyphs: fire and air point up, water and earth down; air and
-- earth are crossed; aether is a ring round a point.
local function glyph(list, element, gx, gy, size, width, fields)
  local function copy(extra)
    local f = {}
    for k, v in pairs(fields) do f[k] = v end
    for k, v in pairs(extra or {}) do f[k] = v end
    return f
  end
  local a, h = size * 0.5, size * 0.45
  if element == 5 then
    add(list, { shape(copy { kind = "rect", x = gx, y = gy, w = size * 0.32, h = size * 0.32, rotate = 0.125 }) })
    return
  end
  if element == 4 then
    add(list, { shape(copy { kind = "ring", x = gx, y = gy, r = a * 0.8, thickness = width }),
                shape(copy { kind = "circle", x = gx, y = gy, r = width * 0.9 }) })
    return
  end
  local up = element == 3 or element == 1
  local tip = up and gy - h or gy + h
  local base = up and gy + h * 0.8 or gy - h * 0.8
  add(list, { stroke(gx - a, base, gx + a, base, width, copy()),
              stroke(gx - a, base, gx, tip, width, copy()),
              stroke(gx + a, base, gx, tip, width, copy()) })
  if element == 1 or element == 0 then
    local bar = (tip + base) / 2 + (up and h * 0.1 or -h * 0.1)
    add(list, { stroke(gx - a * 0.95, bar, gx + a * 0.95, bar, width, copy()) })
  end
end

------------------------------------------------------------------------ tiles
-- 42 frames of 64 x 64: pipe of type t in colour v at t * 6 + v (box, bar,
-- elbow, T: unturned a box opens up, a bar up and down, an elbow up and
-- right, a T left, up and right), the stone base at 24 + v, the glyphs at
-- 36 + v (30 to 35 stay empty).
local N = 42
local tiles = { out = dir .. "tiles", frames = N, width = 64, height = 64, columns = 6, loop = false,
                frametime = 100 }

local function variantColour(palette)
  return byFrame(N, function(i) return palette[(i % 6) + 1] end)
end
local function frames(first) return function(i) return i >= first and i < first + 6 end end
local function on(first, value) return gated(N, frames(first), value or 1) end
local function colourWhere(first, palette, alpha)
  return { color = variantColour(palette), alpha = on(first, alpha or 1) }
end
local function glowAlpha(first, scale)
  return byFrame(N, function(i)
    if not frames(first)(i) then return 0 end
    return halo[(i % 6) + 1] * scale
  end)
end

-- The stone under every tile but a box, with a lit rune at each corner.
local base = 24
add(tiles, {
  shape { kind = "rect", x = 32, y = 32, w = 62, h = 62, corner = 6, color = "#3a3446", color2 = "#1a1721",
          alpha = on(base) },
  shape { kind = "rect", x = 32, y = 33, w = 54, h = 54, corner = 5, color = "#231f2b", color2 = "#141118",
          alpha = on(base) },
  shape { kind = "rect", x = 32, y = 4.5, w = 54, h = 1.5, color = "#6a6378", alpha = on(base, 0.6), soft = 0.8 },
  shape { kind = "ring", x = 32, y = 32, r = 21, thickness = 1.2, color = variantColour(glow),
          alpha = on(base, 0.22) },
  shape { kind = "ring", x = 32, y = 32, r = 25, thickness = 0.8, color = "#4a4456", alpha = on(base, 0.8) },
})
for _, p in ipairs { { 8, 8 }, { 56, 8 }, { 8, 56 }, { 56, 56 } } do
  add(tiles, {
    shape { kind = "circle", x = p[1], y = p[2], r = 5, color = variantColour(glow), additive = true, soft = 4,
            alpha = glowAlpha(base, 0.6) },
    shape { kind = "circle", x = p[1], y = p[2], r = 1.8, color = variantColour(glow), alpha = on(base, 0.8) },
  })
end

-- A channel of light from the centre to a side.
local ends = { up = { 32, 0 }, down = { 32, 64 }, left = { 0, 32 }, right = { 64, 32 } }
local function channel(first, side)
  local e = ends[side]
  add(tiles, {
    stroke(32, 32, e[1], e[2], 20, { color = "#08070c", alpha = on(first, 0.9), soft = 1.5 }),
    stroke(32, 32, e[1], e[2], 16, { color = variantColour(glow), additive = true, soft = 5,
                                     alpha = glowAlpha(first, 0.8) }),
    stroke(32, 32, e[1], e[2], 8, { color = variantColour(glow), alpha = on(first), soft = 1.2 }),
    stroke(32, 32, e[1], e[2], 3, { color = variantColour(core), alpha = on(first, 0.95), soft = 0.8 }),
  })
end
local function node(first, radius)
  add(tiles, {
    shape { kind = "circle", x = 32, y = 32, r = radius + 5, color = "#08070c", alpha = on(first, 0.9), soft = 1.5 },
    shape { kind = "circle", x = 32, y = 32, r = radius + 7, color = variantColour(glow), additive = true,
            soft = 7, alpha = glowAlpha(first, 0.7) },
    shape { kind = "circle", x = 32, y = 32, r = radius, color = variantColour(glow), color2 = variantColour(deep),
            gradient = "radial", alpha = on(first) },
    shape { kind = "ring", x = 32, y = 32, r = radius + 2, thickness = 1.5, color = variantColour(core),
            alpha = on(first, 0.6) },
    shape { kind = "circle", x = 32, y = 32, r = radius * 0.4, color = variantColour(core), alpha = on(first, 0.95) },
  })
end

-- Box: a rune stone of its own, open to the top, with a gem in its heart.
add(tiles, {
  shape { kind = "rect", x = 32, y = 35, w = 50, h = 50, corner = 12, color = "#000000", alpha = on(0, 0.45), soft = 4 },
  shape { kind = "rect", x = 32, y = 33, w = 48, h = 48, corner = 11, color = "#4d4759", color2 = "#211d29",
          alpha = on(0) },
  shape { kind = "rect", x = 32, y = 34, w = 40, h = 40, corner = 9, color = "#2c2836", color2 = "#17141c",
          alpha = on(0) },
})
channel(0, "up")
node(0, 10)
add(tiles, { shape { kind = "ellipse", x = 28, y = 28, rx = 3, ry = 2, color = "#ffffff", alpha = on(0, 0.55) } })

channel(6, "up"); channel(6, "down"); node(6, 6)                      -- bar
channel(12, "up"); channel(12, "right"); node(12, 7)                  -- elbow
channel(18, "left"); channel(18, "up"); channel(18, "right"); node(18, 8)  -- T

-- The glyphs, upright in two corners.
for v = 0, 5 do
  for _, p in ipairs { { 12, 12 }, { 52, 52 } } do
    local faint = {}
    glyph(faint, v, p[1], p[2], 13, 4, { color = glow[v + 1], additive = true, soft = 3,
                                          alpha = gated(N, function(i) return i == 36 + v end, 0.5) })
    glyph(faint, v, p[1], p[2], 13, 1.6, { color = core[v + 1], soft = 0.8,
                                            alpha = gated(N, function(i) return i == 36 + v end, 1) })
    add(tiles, faint)
  end
end

------------------------------------------------------------------------ padlock
-- Frame 0 locked, frame 1 open (the shackle sprung up and out).
local padlock = { out = dir .. "padlock", frames = 2, width = 48, height = 60, loop = false, regx = 24, regy = 36 }
local function lockFrame(k, value) return gated(2, function(i) return i == k end, value or 1) end
add(padlock, {
  -- locked shackle
  shape { kind = "ring", x = 24, y = 24, r = 11, thickness = 5, color = "#d9dbe3", color2 = "#7c8090",
          alpha = lockFrame(0) },
  shape { kind = "rect", x = 13, y = 30, w = 5, h = 12, color = "#c9ccd6", color2 = "#7c8090", alpha = lockFrame(0) },
  shape { kind = "rect", x = 35, y = 30, w = 5, h = 12, color = "#c9ccd6", color2 = "#7c8090", alpha = lockFrame(0) },
  -- open shackle
  shape { kind = "ring", x = 24, y = 14, r = 11, thickness = 5, color = "#eef0f6", color2 = "#8a8e9e",
          alpha = lockFrame(1) },
  shape { kind = "rect", x = 13, y = 26, w = 5, h = 24, color = "#dfe2ea", color2 = "#8a8e9e", alpha = lockFrame(1) },
  shape { kind = "rect", x = 35, y = 18, w = 5, h = 8, color = "#dfe2ea", color2 = "#8a8e9e", alpha = lockFrame(1) },
  shape { kind = "circle", x = 35, y = 24, r = 12, color = "#fff4c0", additive = true, soft = 8,
          alpha = lockFrame(1, 0.5) },
  -- body
  shape { kind = "rect", x = 24, y = 44, w = 36, h = 28, corner = 5, color = "#000000", alpha = 0.4, soft = 3 },
  shape { kind = "rect", x = 24, y = 42, w = 34, h = 26, corner = 5, color = "#f1c45a", color2 = "#8c5a1a" },
  shape { kind = "rect", x = 24, y = 32, w = 30, h = 2, color = "#fff0b8", alpha = 0.7, soft = 0.8 },
  shape { kind = "circle", x = 24, y = 40, r = 3.5, color = "#2a1708" },
  shape { kind = "rect", x = 24, y = 45, w = 2.5, h = 8, color = "#2a1708" },
})

------------------------------------------------------------------- colour buttons
-- Per colour (named 1 to 5): at rest, under the pointer and selected; one
-- locked overlay for all of them.
local buttons = {}
for v = 0, 4 do
  local n = v + 1
  local function button(out, lit, ringColour, ringGlow)
    local b = { out = dir .. out, width = 80, height = 80 }
    add(b, {
      shape { kind = "circle", x = 40, y = 42, r = 33, color = "#000000", alpha = 0.5, soft = 4 },
      shape { kind = "circle", x = 40, y = 40, r = 32, color = "#4f4a5c", color2 = "#1d1a24" },
      shape { kind = "circle", x = 40, y = 40, r = 26, color = "#120f16" },
    })
    if ringGlow > 0 then
      add(b, { shape { kind = "ring", x = 40, y = 40, r = 29, thickness = 6, color = ringColour, additive = true,
                       soft = 6, alpha = ringGlow } })
    end
    add(b, {
      shape { kind = "ring", x = 40, y = 40, r = 29, thickness = 2.5, color = ringColour },
      shape { kind = "circle", x = 40, y = 40, r = 22, color = glow[n], additive = true, soft = 10, alpha = 0.35 * lit },
      shape { kind = "circle", x = 40, y = 40, r = 20, color = glow[n], color2 = deep[n], gradient = "radial",
              alpha = 0.55 + 0.45 * lit },
      shape { kind = "ellipse", x = 33, y = 31, rx = 7, ry = 4, rotate = -0.08, color = "#ffffff", alpha = 0.35 },
    })
    glyph(b, v, 40, 41, 20, 6, { color = glow[n], additive = true, soft = 4, alpha = 0.5 * lit })
    glyph(b, v, 40, 41, 20, 2.4, { color = core[n], soft = 0.8 })
    buttons[#buttons + 1] = picture(b)
  end
  button("colour" .. n .. ".png", 0.55, "#8a7a56", 0)
  button("colour" .. n .. "_hover.png", 0.85, "#d9c07a", 0.35)
  button("colour" .. n .. "_selected.png", 1.0, "#ffe28a", 0.8)
end
local locked = { out = dir .. "colour_locked.png", width = 80, height = 80 }
add(locked, {
  shape { kind = "circle", x = 40, y = 40, r = 32, color = "#2c2833", color2 = "#141117" },
  shape { kind = "ring", x = 40, y = 40, r = 24, thickness = 1.5, color = "#4a4452" },
  shape { kind = "ring", x = 40, y = 40, r = 14, thickness = 1.2, color = "#3d3845" },
})

------------------------------------------------------------------------ gems
-- The pentagram's gems: frame i is the gem of colour i, registered so
-- that drawn at the pentagram's centre it sits on its point of the star
-- (aether at the top, water upper right, fire lower right, earth lower
-- left, air upper left; radius 70).
local degrees = { 126, 198, -18, 54, -90 }
local function gemOf(i) return math.min(i, 4) + 1 end
local function point(i, axis)
  local a = math.rad(degrees[gemOf(i)])
  return axis == "x" and 70 * math.cos(a) or 70 * math.sin(a)
end
local function gem(out, size, fields)
  local s = size / 2
  local g = { out = out, frames = 5, width = size, height = size, loop = false }
  for k, v in pairs(fields) do g[k] = v end
  local colour = byFrame(5, function(i) return glow[gemOf(i)] end)
  add(g, {
    shape { kind = "circle", x = s, y = s, r = s * 0.85, color = colour, additive = true, soft = s * 0.5, alpha = 0.45 },
    shape { kind = "polygon", color = "#d9b25a", color2 = "#7a5a1e",
            points = { { s, s * 0.18 }, { s * 1.72, s * 0.62 }, { s * 1.72, s * 1.38 }, { s, s * 1.82 },
                       { s * 0.28, s * 1.38 }, { s * 0.28, s * 0.62 } } },
    shape { kind = "polygon", color = colour, color2 = byFrame(5, function(i) return deep[gemOf(i)] end),
            points = { { s, s * 0.34 }, { s * 1.56, s * 0.7 }, { s * 1.56, s * 1.3 }, { s, s * 1.66 },
                       { s * 0.44, s * 1.3 }, { s * 0.44, s * 0.7 } } },
    shape { kind = "polygon", color = "#ffffff", alpha = 0.35,
            points = { { s, s * 0.34 }, { s * 1.56, s * 0.7 }, { s, s }, { s * 0.44, s * 0.7 } } },
    shape { kind = "circle", x = s, y = s, r = s * 0.16, color = byFrame(5, function(i) return core[gemOf(i)] end) },
  })
  return sheet(g)
end

return {
  sheet(tiles),
  sheet(padlock),
  buttons[1], buttons[2], buttons[3], buttons[4], buttons[5], buttons[6], buttons[7], buttons[8],
  buttons[9], buttons[10], buttons[11], buttons[12], buttons[13], buttons[14], buttons[15],
  picture(locked),
  gem(dir .. "pentagramgems", 40, {
    regx = function(t) return math.floor(20 - point(math.floor(t * 5 + 0.5), "x") + 0.5) end,
    regy = function(t) return math.floor(20 - point(math.floor(t * 5 + 0.5), "y") + 0.5) end,
  }),
  gem(dir .. "topgems", 36, {}),
  -- The mote of every particle of the tab: a soft white light.
  picture {
    out = dir .. "mote.png", width = 32, height = 32,
    shape { kind = "circle", x = 16, y = 16, r = 12, color = "#ffffff", additive = true, soft = 10, alpha = 0.9 },
    shape { kind = "circle", x = 16, y = 16, r = 3, color = "#ffffff", soft = 2.5 },
  },
}
