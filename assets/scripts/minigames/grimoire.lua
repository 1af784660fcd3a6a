-- The grimoire's description for a scene named "grimoire" (kind "grimoirescene"), made by
-- tools/contentkit/recipes/puzzle_grimoire.lua. The areas (images/puzzles/grimoire/<name>, mask and
-- highlight) go at: sym_sun 480,256; sym_moon 586,312; sym_star 586,424; sym_eye 480,480; sym_flame 374,424; sym_wave 374,312; skullkeyhole 274,212; talonkeyhole 686,212; gargoylekeyhole 274,524; spiderkeyhole 686,524;
-- the turned signs (sym_<sign>_lit.png) 8 pixels up and left of their areas, the keys (key_<kind>.png) on their holes, diamond_lit.png at 452,340, and the layer "grimoire_openbook" is openbook.jpg at 0,0.
grimoirepuzzle = {
  areas = { "sym_sun", "sym_moon", "sym_star", "sym_eye", "sym_flame", "sym_wave" },
  diamondflashdelay = 1600,
  grimoiretext = {
    textentries = {
      "grimoire_page1",
      "grimoire_page2",
      "grimoire_page3",
      "grimoire_page4",
      "grimoire_page5",
    },
    textleft = {
      flags = 1,
      font = { "fonts/default.mvec", 22, { 0.24, 0.14, 0.08, 1 } },
      h = 56,
      w = 300,
      x = 326,
      y = 230,
    },
    textright = {
      flags = 1,
      font = { "fonts/default.mvec", 22, { 0.24, 0.14, 0.08, 1 } },
      h = 56,
      w = 300,
      x = 698,
      y = 230,
    },
  },
  pattern = { "sym_moon", "sym_star", "sym_flame", "sym_eye", "sym_sun" },
  textdisplaydelay = 900,
}
gs_cursorDefaultBusy = "cursor_busy"
gs_cursorHandClosed = "cursor_handclosed"
gs_cursorPointer = "cursor_pointer"
