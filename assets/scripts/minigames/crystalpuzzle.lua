-- The crystal puzzle's description for a scene named "crystalpuzzle" (kind
-- "crystalpuzzlescene"), made by tools/contentkit/recipes/puzzle_crystal.lua. The standing
-- crystals (crystalstand_<colour>.png) go at: green 452,62; white 248,211; blue 326,451; red 578,451; yellow 656,211;
-- the dais areas (dais_<colour>) 15 pixels left of them; the lines
-- (beam_<colour>.png) at: green 362,113; red 488,113; white 284,262; yellow 284,262; blue 362,262.
crystalpuzzle = {
  crystalinfo = { timeflash = 160, timeofffade = 300, timeonfade = 150 },
  crystals = {
    crystal00 = {
      image = "images/puzzles/crystal/crystal_green.xml",
      sound = { sounds = { "puzzle_chime1" } },
      x = 512,
      y = 137,
    },
    crystal01 = {
      image = "images/puzzles/crystal/crystal_white.xml",
      sound = { sounds = { "puzzle_chime2" } },
      x = 308,
      y = 286,
    },
    crystal02 = {
      image = "images/puzzles/crystal/crystal_blue.xml",
      sound = { sounds = { "puzzle_chime3" } },
      x = 386,
      y = 526,
    },
    crystal03 = {
      image = "images/puzzles/crystal/crystal_red.xml",
      sound = { sounds = { "puzzle_chime4" } },
      x = 638,
      y = 526,
    },
    crystal04 = {
      image = "images/puzzles/crystal/crystal_yellow.xml",
      sound = { sounds = { "puzzle_chime5" } },
      x = 716,
      y = 286,
    },
  },
  particles = "fx/puzzles/startrail.lua",
  particletable = {
    blue = { x = 386, y = 526 },
    green = { x = 512, y = 137 },
    red = { x = 638, y = 526 },
    white = { x = 308, y = 286 },
    yellow = { x = 716, y = 286 },
  },
  path = "scripts/minigames/crystalpuzzle_star.path",
  patterninfo = { idletimermax = 500, sequencetimermax = 600 },
  patterninfofirst = { idletimermax = 700, sequencetimermax = 650 },
  sound = { sounds = { "puzzle_crystalhover" } },
}
gs_cursorDefaultBusy = "cursor_busy"
gs_cursorHandClosed = "cursor_handclosed"
gs_cursorPointer = "cursor_pointer"
minblinktime = 1800
numberofrounds = 1
timebetweenflashes = 110
