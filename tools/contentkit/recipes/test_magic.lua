-- Fixtures of the magic tab's tests, in flat colours with crisp edges so
-- that the tests can name each pixel: a tile sheet of 16 x 16 frames laid
-- out like the game's, a gem whose frame lies off its registration point,
-- and the dot the test particles are drawn with.

local N = 42
local dir = "tests/data/magic/"
-- Variant colours 0..5: green, cyan, blue, red, magenta, white.
local palette = { "#00ff00", "#00ffff", "#0000ff", "#ff0000", "#ff00ff", "#ffffff" }

local function frameOf(t) return math.floor(t * N + 0.5) end
local function inType(first)
  return function(t)
    local i = frameOf(t)
    return (i >= first and i < first + 6) and 1 or 0
  end
end
local colour = function(t) return palette[(frameOf(t) % 6) + 1] end

-- A stripe 4 pixels wide from the centre (8, 8) to a side.
local stripes = {
  up = { x = 8, y = 4, w = 4, h = 8 },
  down = { x = 8, y = 12, w = 4, h = 8 },
  left = { x = 4, y = 8, w = 8, h = 4 },
  right = { x = 12, y = 8, w = 8, h = 4 },
}
local tiles = { out = dir .. "tiles", frames = N, width = 16, height = 16, columns = 6, loop = false }
local function pipe(first, sides)
  for _, side in ipairs(sides) do
    local s = stripes[side]
    tiles[#tiles + 1] = shape { kind = "rect", x = s.x, y = s.y, w = s.w, h = s.h, soft = 0.3,
                                color = colour, alpha = inType(first) }
  end
  tiles[#tiles + 1] = shape { kind = "rect", x = 8, y = 8, w = 4, h = 4, soft = 0.3, color = colour,
                              alpha = inType(first) }
end
-- Box (a centre block open up), bar (up, down), elbow (up, right), T (left, up, right).
tiles[#tiles + 1] = shape { kind = "rect", x = 8, y = 8, w = 8, h = 8, soft = 0.3, color = colour, alpha = inType(0) }
pipe(0, { "up" })
pipe(6, { "up", "down" })
pipe(12, { "up", "right" })
pipe(18, { "left", "up", "right" })
-- The base fills the cell in grey; the symbol is a yellow 3 x 3 block in
-- the top-left corner.
tiles[#tiles + 1] = shape { kind = "rect", x = 8, y = 8, w = 16, h = 16, soft = 0.3, color = "#404040",
                            alpha = inType(24) }
tiles[#tiles + 1] = shape { kind = "rect", x = 1.5, y = 1.5, w = 3, h = 3, soft = 0.3, color = "#ffff00",
                            alpha = inType(36) }

return {
  sheet(tiles),
  -- One frame of 41 x 60 registered at (10, 20): its rectangle is
  -- (-10, -20, 31, 40).
  sheet {
    out = dir .. "gem", frames = 1, width = 41, height = 60, regx = 10, regy = 20, loop = false,
    shape { kind = "rect", x = 20.5, y = 30, w = 41, h = 60, soft = 0.3, color = "#ff0000" },
  },
  picture {
    out = dir .. "fx/dot.png", width = 2, height = 2, dither = false,
    fill { color = "#ffffff" },
  },
}
