-- The five horns' description (scene kind "fivehornsscene"), made by
-- tools/contentkit/recipes/puzzle_horns.lua. The scene's area "fivehorns" (the old horn,
-- images/puzzles/horns/altar, painted on the shore) stands at 422,520.
fivehornspuzzle = {
  particles = "fx/puzzles/hornburst.lua",
  particlesx = 512,
  particlesy = 300,
  patterninfo = { idletimermax = 600, sequencetimermax = 650 },
  patterninfofirst = { idletimermax = 800, sequencetimermax = 700 },
  patterns = {
    pattern01 = { numsteps = 3, step01 = 3, step02 = 1, step03 = 5 },
    pattern02 = { numsteps = 4, step01 = 2, step02 = 4, step03 = 4, step04 = 1 },
    pattern03 = { numsteps = 4, step01 = 5, step02 = 3, step03 = 2, step04 = 3 },
    pattern04 = { numsteps = 5, step01 = 1, step02 = 2, step03 = 3, step04 = 5, step05 = 4 },
    pattern05 = {
      numsteps = 6,
      step01 = 4,
      step02 = 2,
      step03 = 5,
      step04 = 1,
      step05 = 3,
      step06 = 3,
    },
  },
  sound = { sounds = { "puzzle_hornhover" } },
  stoneinfo = { timeflash = 110, timeofffade = 320, timeonfade = 160 },
  stones = {
    stone00 = {
      image = "images/puzzles/horns/stone1.xml",
      shell = { image = "images/puzzles/horns/shell1.png", x = 194, y = 472 },
      sound = { sounds = { "puzzle_horn1" } },
      x = 226,
      y = 420,
    },
    stone01 = {
      image = "images/puzzles/horns/stone2.xml",
      shell = { image = "images/puzzles/horns/shell2.png", x = 337, y = 430 },
      sound = { sounds = { "puzzle_horn2" } },
      x = 369,
      y = 378,
    },
    stone02 = {
      image = "images/puzzles/horns/stone3.xml",
      shell = { image = "images/puzzles/horns/shell3.png", x = 480, y = 414 },
      sound = { sounds = { "puzzle_horn3" } },
      x = 512,
      y = 362,
    },
    stone03 = {
      image = "images/puzzles/horns/stone4.xml",
      shell = { image = "images/puzzles/horns/shell4.png", x = 623, y = 430 },
      sound = { sounds = { "puzzle_horn4" } },
      x = 655,
      y = 378,
    },
    stone04 = {
      image = "images/puzzles/horns/stone5.xml",
      shell = { image = "images/puzzles/horns/shell5.png", x = 766, y = 472 },
      sound = { sounds = { "puzzle_horn5" } },
      x = 798,
      y = 420,
    },
  },
}
gs_cursorDefaultBusy = "cursor_busy"
gs_cursorHandClosed = "cursor_handclosed"
gs_cursorPointer = "cursor_pointer"
numberofrounds = 1
timebetweenflashes = 110
