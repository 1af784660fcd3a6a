-- A small magic tab for the tab's tests: 16-pixel tiles from the flat test
-- sheet, boards of 3 x 3 up to 5 x 5, short times, no pictures beyond the
-- tiles (the page's sprites stay empty) and the flow script of the tests.
local function tile(kind, connections)
  return { tiletype = kind, connections = connections, splinelength = 8, symbolalpha = 1,
           image = "magic/tiles.xml", scaleappearmax = 1.2, timetorotate = 100,
           timeappearscaleup = 40, timeappearscaledown = 40, timeappearrotate = 60 }
end

return {
  fadetime = 100,
  colmin = 3, colmax = 5, rowmin = 3, rowmax = 5,
  tilemin = 4, tilemax = 12, increamentvalue = 1, forfunincreament = 1,
  balltimemax = 400,
  tilewidth = 16, tileheight = 16,
  begintimetohidespline = 200, endtimetohidespline = 100,
  timetileappeardelaymax = 50,
  defaultsplinelength = 8, endsplinelength = 8, gemsplinelengthmodifier = 1, leakingsplinelength = 6,
  gridx = 40, gridy = 40, colorx = 0, colory = 0,
  pentagramstartscale = 0.5, pentagramendscale = 1,
  pentagrammovetimenoncelebration = 300, pentagrammovetime = 600, pentagramfadetime = 100,
  pentagramflydelay = 100, arcamount = 10, journalclosedelay = 200,
  pentagramxstart = 0, pentagramystart = 0, pentagramxoffset = 0, pentagramyoffset = -10,
  particlesplinescript = "magic/fx/flow.lua",
  tilebox = tile(0, 8 * 273),
  tilebar = tile(1, 10 * 273),
  tileelbow = tile(2, 12 * 273),
  tilet = tile(3, 13 * 273),
  color = { colormax = 5, hittestdistance = 6,
            x_0 = 4, y_0 = 100, x_1 = 20, y_1 = 100, x_2 = 36, y_2 = 100, x_3 = 52, y_3 = 100, x_4 = 68, y_4 = 100,
            lockcrossfadetime = 50, lockfalltime = 50, buttoncrossfadetime = 50,
            tooltiplockedcolor = "locked_%d", tooltipunlockedcolor = "unlocked_%d", tooltipmanapool = "pool_%d" },
  ball = { splinemovetime = 100 },
  bottomgem = { timepulse = 100, timeactivate = 50 },
  topgem = { timepulse = 100, timeactivate = 50 },
  tutorials = {
    info = { dialog = "magic/dialog.png", offsetx = 0, offsety = 12 },
    nocolor = { name = "tutorial_magicnocolor", index = 6, fadetime = 50, arrowtime = 50, fadeon = true,
                fadeoff = true, bounds = { x = 0, y = 0, w = 40, h = 20 },
                font = { "fonts/test.mvec", 8, { 0, 0, 0, 1 } }, dialogx = 80, dialogy = 20, ymove = 8,
                rolltime = 50 },
    color = { name = "tutorial_magiccolor", index = 7, fadetime = 50, arrowtime = 50, fadeon = true,
              fadeoff = true, bounds = { x = 0, y = 0, w = 40, h = 20 },
              font = { "fonts/test.mvec", 8, { 0, 0, 0, 1 } }, dialogx = 80, dialogy = 20, ymove = 8,
              rolltime = 50 },
  },
}
