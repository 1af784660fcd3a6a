-- One asset of each kind the kit makes: a painted background, an animation
-- sheet, an area's picture with its mask and highlight, a chime, two models
-- and a Lua table. The kit's tests make and load these; copy from them.
local night = "#1b2452"

return {
  -- A lake at dusk below a range, with pines, rocks and a glowing crystal.
  picture {
    out = "images/samples/dusk_lake.jpg", width = 1024, height = 768, seed = 7, quality = 86,
    sky { stops = { { y = 0, color = night }, { y = 260, color = "#5a4f96" },
                    { y = 430, color = "#e59a7c" }, { y = 520, color = "#ffd6a0" } } },
    stars { count = 140, y = { 0, 240 }, size = 1.1, brightness = 0.9 },
    glow { x = 730, y = 440, radius = 46, halo = 220, color = "#fff1cf", strength = 0.85 },
    clouds { y = 210, height = 90, scale = 280, coverage = 0.42, color = "#ffd2b5", shade = "#6d5a8e", alpha = 0.85 },
    hills { y = 470, amplitude = 170, scale = 260, ridged = true, color = "#6a639e", color2 = "#3e3f72",
            rim = "#f8caa8", haze = "#c89ab0", hazeamount = 0.3, lightfrom = "right" },
    mist { y = 470, height = 40, color = "#e8c6c8", alpha = 0.45 },
    hills { y = 575, amplitude = 80, scale = 300, color = "#3f5a50", color2 = "#21382f", rim = "#e9b48e",
            hazeamount = 0.12, haze = "#b98fa5", lightfrom = "right" },
    trees { kind = "pine", count = 18, x = { 0, 1024 }, base = { 540, 600 }, height = { 60, 120 },
            color = "#203c34", light = "#52705a", shadow = "#0f2220", lightfrom = "right" },
    water { y = 600, color = "#3b4f86", deep = "#1a2448", reflect = 0.6, ripple = 5, sparkle = 0.6 },
    hills { y = 735, amplitude = 60, scale = 200, color = "#3c4a2c", color2 = "#1e2616", rim = "#d8b07a",
            lightfrom = "right" },
    rocks { count = 3, x = { 80, 600 }, base = { 735, 760 }, size = { 40, 70 }, color = "#6b6472",
            light = "#d9a88e", shadow = "#2a2434", lightfrom = "right", mossamount = 0.4 },
    trees { kind = "round", count = 2, x = { 20, 200 }, base = { 750, 768 }, height = { 220, 280 },
            color = "#2e4a36", light = "#8c9c5a", shadow = "#142418", lightfrom = "right" },
    crystals { x = 860, base = 740, height = 130, count = 5, color = "#7fe3ff", glow = 0.8 },
    vignette { strength = 0.45 },
  },

  -- A crystal cluster whose glow swells and fades over eight frames.
  sheet {
    out = "images/samples/crystal_pulse", frames = 8, width = 96, height = 96, frametime = 90,
    regx = 48, regy = 88,
    crystals { x = 48, base = 88, height = 70, count = 4, spread = 30, color = "#b48cff",
               halo = 22, glow = 0.9, pulse = wave(0.35, 1.2) },
  },

  -- Four sparks around a point: each frame is one spark, registered so
  -- that drawn at the point it sits on its own corner of a square.
  sheet {
    out = "images/samples/sparks", frames = 4, width = 24, height = 24, loop = false,
    regx = function(t) return ({ 32, -8, -8, 32 })[math.floor(t * 4 + 0.5) + 1] end,
    regy = function(t) return ({ 32, 32, -8, -8 })[math.floor(t * 4 + 0.5) + 1] end,
    glow { x = 12, y = 12, radius = 4, halo = 6, color = "#fff4c8" },
  },

  -- A treasure chest: its picture, its hit mask and its highlight.
  area {
    out = "images/samples/chest", width = 176, height = 136, highlight = "#fff0a8", glow = 8,
    shape { kind = "ellipse", x = 88, y = 122, rx = 78, ry = 9, color = "#00000060", soft = 6 },
    shape { kind = "rect", x = 88, y = 86, w = 148, h = 62, corner = 6, color = "#95603a", color2 = "#5b3920" },
    shape { kind = "ellipse", x = 88, y = 56, rx = 74, ry = 34, color = "#b07444", color2 = "#6a4226" },
    shape { kind = "rect", x = 88, y = 58, w = 150, h = 9, color = "#f0c96a", color2 = "#a77c2c" },
    shape { kind = "rect", x = 36, y = 78, w = 11, h = 78, color = "#e3b956", color2 = "#9a6f24" },
    shape { kind = "rect", x = 140, y = 78, w = 11, h = 78, color = "#e3b956", color2 = "#9a6f24" },
    shape { kind = "circle", x = 88, y = 80, r = 12, color = "#f4d27a", color2 = "#a97f2e", gradient = "radial" },
    shape { kind = "circle", x = 88, y = 78, r = 3.5, color = "#2a170c" },
    shape { kind = "rect", x = 88, y = 84, w = 3, h = 9, color = "#2a170c" },
  },

  -- A glade between two birches: the trunks are painted, and the lit gap
  -- between them takes clicks too.
  area {
    out = "images/samples/glade", width = 120, height = 160, highlight = "#f0ffd0", glow = 6,
    glow { x = 60, y = 90, radius = 0, halo = 30, color = "#f0ffd0", strength = 0.4 },
    shape { kind = "rect", x = 30, y = 90, w = 10, h = 130, color = "#f4f0e4", color2 = "#a8a498" },
    shape { kind = "rect", x = 90, y = 90, w = 10, h = 130, color = "#f4f0e4", color2 = "#a8a498" },
    hit = { shape { kind = "rect", x = 60, y = 90, w = 50, h = 110, color = "#ffffff" } },
  },

  -- A soft glass chime, two struck bars a fifth apart.
  sound {
    out = "audio/samples/chime.ogg", seconds = 1.6, peak = 0.8,
    chime { freq = 1046.5, decay = 0.45, amp = 0.6 },
    chime { at = 0.09, freq = 1568, decay = 0.4, amp = 0.4 },
    noise { duration = 0.05, filter = "highpass", from = 6000, amp = 0.08, attack = 0, release = 0.04 },
  },

  -- A small ember planet, its surface painted on a map around it.
  model {
    out = "models/samples/ember_planet.dae", shape = "sphere", radius = 1, rings = 16, segments = 32,
    skin = {
      width = 256, height = 128,
      sky { stops = { { y = 0, color = "#f6d29a" }, { y = 40, color = "#d9793e" },
                      { y = 90, color = "#a2452c" }, { y = 128, color = "#5e2420" } } },
      clouds { y = 64, height = 64, scale = 60, coverage = 0.5, color = "#ffe0a8", shade = "#7a2e1e", alpha = 0.6 },
    },
  },

  -- A stone pedestal turned from its profile.
  model {
    out = "models/samples/pedestal.dae", shape = "lathe", segments = 24, color = "#9c948c",
    profile = { { 0, 0 }, { 0.6, 0 }, { 0.6, 0.12 }, { 0.42, 0.2 }, { 0.32, 0.9 }, { 0.5, 1.0 },
                { 0.5, 1.1 }, { 0, 1.1 } },
  },

  -- The description of the planets as the scripts read it.
  luatable {
    out = "scripts/samples/planets.lua", name = "gSamplePlanets",
    comment = "The sample planets: their models, orbits (turns a second) and sizes.",
    value = {
      { name = "ember", model = "models/samples/ember_planet.dae", orbit = 0.05, scale = 0.6 },
      { name = "tide", model = "models/samples/ember_planet.dae", orbit = 0.025, scale = 0.9, moons = 2 },
      center = { x = 512, y = 384 },
    },
  },

  -- A script of several globals: a puzzle's timings and its cursor.
  luatable {
    out = "scripts/samples/puzzle.lua",
    comment = "A sample puzzle description: two numbers and a table.",
    globals = {
      timebetweenflashes = 150, gs_cursorPointer = "cursor_pointer",
      samplepuzzle = { stones = { stone00 = { x = 100, y = 200 } } },
    },
  },

  -- A path round a triangle, for a trail of light.
  path { out = "paths/samples/triangle.path", points = { { 512, 200 }, { 700, 520 }, { 324, 520.5 }, { 512, 200 } } },
}
