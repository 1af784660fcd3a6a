-- The healing ritual's description for a scene named "healingritual" (kind
-- "healingritualscene"), made by tools/contentkit/recipes/puzzle_healing.lua. The areas
-- (images/puzzles/healing/<thing>, mask and highlight) and the glow layers go at: ashwoodstick 190,300 (glow_ashwood.png at 150,260); geode 452,110 (glow_geode.png at 412,70); oldblade 714,280 (glow_blade.png at 674,240); roundstone 452,520 (glow_stone.png at 412,480).
gs_cursorDefaultBusy = "cursor_busy"
gs_cursorHandClosed = "cursor_handclosed"
gs_cursorPointer = "cursor_pointer"
healingritualpuzzle = {
  areas = { "ashwoodstick", "geode", "oldblade", "roundstone" },
  beams = { "beam_fire", "beam_water", "beam_air", "beam_earth" },
  clicksparks = { "spark_fire", "spark_water", "spark_air", "spark_earth" },
  layers = { "glow_ashwood", "glow_geode", "glow_blade", "glow_stone" },
  maxflashtime = 160,
  maxnumflashes = 6,
  patterns = { { 1, 3 }, { 0, 2, 1 }, { 3, 1, 2, 0 } },
  sound = {
    numsounds = 5,
    sound00 = { sounds = { "puzzle_ritual1" } },
    sound01 = { sounds = { "puzzle_ritual2" } },
    sound02 = { sounds = { "puzzle_ritual3" } },
    sound03 = { sounds = { "puzzle_ritual4" } },
    sound04 = { sounds = { "puzzle_ritualflash" } },
  },
}
