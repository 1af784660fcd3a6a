-- The fire altar's description (kind "firealtar"), made by
-- tools/contentkit/recipes/puzzle_firealtar.lua. The socket areas (images/puzzles/firealtar/
-- <gem>hole, mask and highlight) go at: obsidian 400,386; topaz 480,386; fireopal 560,386, with the
-- set gems (gem_<gem>.png) there; the three wands (wand1.xml .. wand3.xml, each lit on its own sign)
-- and their shadows (wandshadow.xml) stand on their feet at 332, 512 and 692 on line 640
-- (registration point: the foot).
clicksounds = { sounds = { "puzzle_wandturn" } }
completestate = { 3, 0, 2 }
eventoncomplete = "firealtar_complete"
finaleglowmodel = {
  light_orientation = { 0, 0, 1 },
  material_ambient = { 0, 0, 0, 1 },
  material_diffuse = { 0.2, 0.1, 0.05, 1 },
  material_emit = { 1, 1, 1, 1 },
  model = "models/puzzles/firealtar/glow.dae<glow-scene>",
  scale = { 1.5, 1.35, 1.5 },
  translation = { 0, 1.688, 12 },
}
finaleglowpulsetime = 450
finaleparticles = "fx/puzzles/altarflame.lua"
finalepiecemove = { model_0 = { -6, 7, 4 }, model_1 = { 0, 7, 4 }, model_2 = { 6, 7, 4 } }
finalepiecemovetime = 1400
finalepulsecount = 3
gs_cursorPointer = "cursor_pointer"
piecemoveamount = { 0, 0.7, 0 }
piecemovetime = 260
piecerotateamount = { 0, 6.2832, 0 }
piecerotatetime = 420
pieces = {
  model_0 = {
    light_orientation = { -0.4, -0.6, 0.7 },
    material_ambient = { 0.084, 0.07, 0.112, 1 },
    material_diffuse = { 0.24, 0.2, 0.32, 1 },
    material_emit = { 0.06, 0.04, 0.064, 1 },
    material_specular = { 0.9, 0.85, 1, 1 },
    model = "models/puzzles/firealtar/crystal.dae<crystal-scene>",
    orientation = { 0.25, 0, 0.12 },
    translation = { -2.083, 4.427, 10 },
  },
  model_1 = {
    light_orientation = { -0.4, -0.6, 0.7 },
    material_ambient = { 0.35, 0.231, 0.077, 1 },
    material_diffuse = { 1, 0.66, 0.22, 1 },
    material_emit = { 0.25, 0.132, 0.044, 1 },
    material_specular = { 1, 0.95, 0.8, 1 },
    model = "models/puzzles/firealtar/crystal.dae<crystal-scene>",
    orientation = { 0.25, 0, 0.12 },
    translation = { 0, 4.427, 10 },
  },
  model_2 = {
    light_orientation = { -0.4, -0.6, 0.7 },
    material_ambient = { 0.35, 0.126, 0.063, 1 },
    material_diffuse = { 1, 0.36, 0.18, 1 },
    material_emit = { 0.25, 0.072, 0.036, 1 },
    material_specular = { 1, 0.85, 0.75, 1 },
    model = "models/puzzles/firealtar/crystal.dae<crystal-scene>",
    orientation = { 0.25, 0, 0.12 },
    translation = { 2.083, 4.427, 10 },
  },
}
shadows = { "wandshadow1", "wandshadow2", "wandshadow3" }
wandanimationspeed = 480
wandframegoals = { 0, 5, 10, 15 }
wands = { "wand1", "wand2", "wand3" }
