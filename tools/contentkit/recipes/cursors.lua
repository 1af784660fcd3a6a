-- The game's own pointers, drawn by the game over everything (the system's
-- pointer is hidden while they are used): cream and gold with a rim of night
-- ink, so that they read on the bright sky and on the dark cavern alike.
-- Writes the pictures to images/cursors/ and "scripts/cursors.lua": kCursors,
-- the list of cursor descriptions (a "main" bitmap each, its xcenter and
-- ycenter the point that clicks), by the names the play window, the puzzle
-- scenes and the menus ask for.
local dir = "assets/images/cursors/"
local img = "images/cursors/"

local ink = "#1a1236"                  -- the rim
local light, gold = "#fff6dc", "#e2b866" -- the fill, top to bottom

local assets = {}
local function add(a) assets[#assets + 1] = a end

-- A polygon grown outwards by d (a negative d shrinks it): each corner moves
-- along the bisector of its two edges, the longest spike held at 2.5 d.
local function grow(points, d)
  local n, area = #points, 0
  for i = 1, n do
    local p, q = points[i], points[i % n + 1]
    area = area + p[1] * q[2] - q[1] * p[2]
  end
  local side = area > 0 and -1 or 1  -- outwards, whichever way the points run
  local out = {}
  for i = 1, n do
    local a, p, b = points[(i - 2) % n + 1], points[i], points[i % n + 1]
    local function normal(u, v)
      local dx, dy = v[1] - u[1], v[2] - u[2]
      local len = math.sqrt(dx * dx + dy * dy)
      return -dy / len * side, dx / len * side
    end
    local n1x, n1y = normal(a, p)
    local n2x, n2y = normal(p, b)
    -- The corner that lies d from both edges, at most 2.5 d away.
    local mx, my = n1x + n2x, n1y + n2y
    local m2 = mx * mx + my * my
    local k = m2 > 1e-6 and 2 * d / m2 or 0
    local len = math.abs(k) * math.sqrt(m2)
    if len > 2.5 * math.abs(d) then k = k * 2.5 * math.abs(d) / len end
    out[i] = { p[1] + mx * k, p[2] + my * k }
  end
  return out
end

local function moved(points, dx, dy)
  local out = {}
  for i, p in ipairs(points) do out[i] = { p[1] + dx, p[2] + dy } end
  return out
end

-- The arrow, its tip at (3, 3).
local arrow = moved({ { 0, 0 }, { 0, 21 }, { 5.2, 16.2 }, { 8.8, 24.4 }, { 12.4, 22.8 }, { 9, 15 }, { 15.6, 15 } }, 3, 3)

-- Layers of a shape with its shadow, its rim and its fill: `shapes` is a list
-- of functions that make one layer of a part grown by d in a colour.
local function inked(layers, parts)
  for _, part in ipairs(parts) do layers[#layers + 1] = part(1.6, "#000000", 0.3, 2, 1.5, 2) end
  for _, part in ipairs(parts) do layers[#layers + 1] = part(1.4, ink, 1, 0, 0, 0.8) end
  for _, part in ipairs(parts) do layers[#layers + 1] = part(0, nil, 1, 0, 0, 0.7) end
end

-- Part makers: each gives a layer at (dx, dy), grown by d, in colour (nil:
-- the cream-to-gold fill), with that alpha and softness.
local function polygonPart(points, top, bottom)
  return function(d, color, alpha, dx, dy, soft)
    return shape { kind = "polygon", points = moved(d ~= 0 and grow(points, d) or points, dx, dy),
                   color = color or top or light, color2 = not color and (bottom or gold) or nil,
                   gradient = not color and "vertical" or nil, alpha = alpha, soft = soft }
  end
end
local function rectPart(x, y, w, h, corner, top, bottom)
  return function(d, color, alpha, dx, dy, soft)
    return shape { kind = "rect", x = x + dx, y = y + dy, w = w + 2 * d, h = h + 2 * d, corner = corner + d,
                   color = color or top or light, color2 = not color and (bottom or gold) or nil,
                   gradient = not color and "vertical" or nil, alpha = alpha, soft = soft }
  end
end
local function circlePart(x, y, r, top, bottom)
  return function(d, color, alpha, dx, dy, soft)
    return shape { kind = "circle", x = x + dx, y = y + dy, r = r + d,
                   color = color or top or light, color2 = not color and (bottom or gold) or nil,
                   gradient = not color and "vertical" or nil, alpha = alpha, soft = soft }
  end
end
local function ellipsePart(x, y, rx, ry, turn, top)
  return function(d, color, alpha, dx, dy, soft)
    return shape { kind = "ellipse", x = x + dx, y = y + dy, rx = rx + d, ry = ry + d, rotate = turn,
                   color = color or top or light, alpha = alpha, soft = soft }
  end
end

local function picture32(out, parts, extra)
  local t = { out = dir .. out, width = 32, height = 32 }
  inked(t, parts)
  for _, layer in ipairs(extra or {}) do t[#t + 1] = layer end
  return picture(t)
end

-- The arrow: the pointer where nothing takes a click.
add(picture32("default.png", { polygonPart(arrow) }))

-- The arrow with a small hourglass: wait, the game is busy.
local glass = { { 19.4, 18 }, { 28.6, 18 }, { 24.7, 23.5 }, { 28.6, 29 }, { 19.4, 29 }, { 23.3, 23.5 } }
add(picture32("busy.png", { polygonPart(arrow), polygonPart(glass, "#f3e2b8", "#c99d4e") }, {
  shape { kind = "polygon", points = { { 21, 19.4 }, { 27, 19.4 }, { 24, 22.8 } }, color = "#8a5a2a", alpha = 0.9,
          soft = 0.6 },
  shape { kind = "polygon", points = { { 24, 25 }, { 27, 27.6 }, { 21, 27.6 } }, color = "#8a5a2a", soft = 0.6 },
}))

-- A thin fold between two fingers.
local function crease(x, y, h)
  return shape { kind = "rect", x = x, y = y, w = 1, h = h, color = ink, alpha = 0.7, soft = 0.4 }
end
local cuff = { "#7a66c8", "#4a3a8e" }

-- The pointing hand: a click here does something (a way on, a thing to take,
-- a button). The fingertip clicks.
add(picture32("pointer.png", {
  rectPart(12.5, 9.6, 5.2, 16.4, 2.6),                       -- the index finger
  rectPart(18.4, 22.6, 16, 10, 4),                            -- the palm
  rectPart(17.3, 17.6, 4, 7, 2), rectPart(21.2, 17.8, 4, 7, 2), rectPart(25, 18.4, 3.8, 6.4, 1.9),
  ellipsePart(9.6, 21.4, 3, 2.2, -0.1),                       -- the thumb
  rectPart(18.6, 29.2, 11, 3.4, 1.2, cuff[1], cuff[2]),       -- the cuff
}, {
  crease(19.25, 17.4, 4.4), crease(23.1, 17.8, 4.2), crease(15.2, 16.8, 4),
  shape { kind = "ellipse", x = 12, y = 3.6, rx = 1.3, ry = 0.9, color = "#ffffff", alpha = 0.7, soft = 0.6 },
}))

-- The closed hand: something is held, or a stone is being pressed.
add(picture32("handclosed.png", {
  rectPart(16.5, 21, 17, 11, 4.4),                            -- the palm
  rectPart(10.2, 14.6, 4.4, 8, 2.2), rectPart(14.4, 13.8, 4.4, 8.4, 2.2), rectPart(18.6, 13.8, 4.4, 8.4, 2.2),
  rectPart(22.8, 14.6, 4.4, 8, 2.2),                          -- the four fingers, curled
  ellipsePart(9.2, 21.4, 3.2, 2.4, 0.12),                     -- the thumb
  rectPart(16.5, 28.2, 11, 3.4, 1.2, cuff[1], cuff[2]),       -- the cuff
}, {
  crease(12.3, 13, 5), crease(16.5, 12.6, 5), crease(20.7, 13, 5),
  shape { kind = "ellipse", x = 15.6, y = 19.6, rx = 5.6, ry = 1.2, color = ink, alpha = 0.45, soft = 0.6 },
}))

-- The glass: choose what to have a hint for. The lens's middle clicks.
local handle = { { 17.6, 20.4 }, { 20.4, 17.6 }, { 29.4, 26.6 }, { 26.6, 29.4 } }
add(picture32("hint.png", {
  polygonPart(handle, "#b07a48", "#5a3a20"),
  function(d, color, alpha, dx, dy, soft)
    return shape { kind = "ring", x = 12 + dx, y = 12 + dy, r = 8.2, thickness = 3.2 + 2 * d,
                   color = color or light, color2 = not color and gold or nil,
                   gradient = not color and "vertical" or nil, alpha = alpha, soft = soft }
  end,
}, {
  shape { kind = "circle", x = 12, y = 12, r = 6.6, color = "#cfe6ff", alpha = 0.35, soft = 0.8 },
  shape { kind = "polygon", color = "#fff6c8", soft = 0.5,
          points = { { 12, 7.6 }, { 13, 11 }, { 16.4, 12 }, { 13, 13 }, { 12, 16.4 }, { 11, 13 }, { 7.6, 12 }, { 11, 11 } } },
  shape { kind = "ellipse", x = 9, y = 8.4, rx = 2, ry = 1.1, rotate = -0.12, color = "#ffffff", alpha = 0.8, soft = 0.6 },
}))

-- Loading: an hourglass, its sand running down. A still picture: the
-- system's pointer shows it too while the game is too busy to draw.
local hourglass = { { 6, 3 }, { 26, 3 }, { 26, 6 }, { 18.4, 16 }, { 26, 26 }, { 26, 29 }, { 6, 29 }, { 6, 26 },
                    { 13.6, 16 }, { 6, 6 } }
add(picture32("loading.png", {
  polygonPart(hourglass, "#e8f0ff", "#b8c8e8"),
  rectPart(16, 3.4, 23, 3.2, 1.2),                            -- the gold caps
  rectPart(16, 28.6, 23, 3.2, 1.2),
}, {
  -- The sand: what is left above, the heap below and the thread between.
  shape { kind = "polygon", points = { { 10.4, 10.4 }, { 21.6, 10.4 }, { 16.9, 16 }, { 15.1, 16 } },
          color = "#f0c060", color2 = "#b07a30", gradient = "vertical", soft = 0.6 },
  shape { kind = "rect", x = 16, y = 20, w = 1.2, h = 7, color = "#e8b458", soft = 0.4 },
  shape { kind = "polygon", points = { { 9, 26.4 }, { 16, 21.6 }, { 23, 26.4 } },
          color = "#f0c060", color2 = "#b07a30", gradient = "vertical", soft = 0.6 },
  shape { kind = "ellipse", x = 11.4, y = 8.4, rx = 1, ry = 2.2, rotate = -0.06, color = "#ffffff", alpha = 0.7,
          soft = 0.6 },
}))

-- The descriptions: the name each is asked for by, its picture and the
-- point that clicks.
local function cursor(name, picture, x, y, more)
  local main = { name = name, image = img .. picture, xcenter = x, ycenter = y }
  for k, v in pairs(more or {}) do main[k] = v end
  return { main = main }
end
add(luatable {
  out = "assets/scripts/cursors.lua",
  comment = "The game's pointers, made by tools/contentkit/recipes/cursors.lua: one\n" ..
            "CursorOverlay description each (AddOverlay), by the names the play window\n" ..
            "(\"cursordefault\" and the others), the puzzle scenes (their \"gs_cursor\" globals)\n" ..
            "and the menus ask for. The first is the pointer shown before any is chosen.",
  globals = {
    kCursors = {
      cursor("default", "default.png", 3, 3),
      cursor("pointer", "pointer.png", 12, 2),
      cursor("pickup", "handclosed.png", 16, 16),
      cursor("hint", "hint.png", 12, 12),
      cursor("loading", "loading.png", 16, 16),
      cursor("busy", "busy.png", 3, 3),
      cursor("cursor_pointer", "pointer.png", 12, 2),
      cursor("cursor_handclosed", "handclosed.png", 16, 16),
      cursor("cursor_busy", "busy.png", 3, 3),
    },
  },
})

return assets
