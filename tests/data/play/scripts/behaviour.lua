-- A small location of the game's shape for the play screen's behaviour:
-- the grotto (where play starts) with the cavern's entrance and a broken
-- path that answers the earth magic, the crystal cavern with its spire and
-- the lake (inactive at first) that answers the water magic.

gameplayinstructions = {
  active_scene = "greengrotto",
  scenes = {
    greengrotto = {
      areas = {
        { name = "cavernenter", actualname = "Cavern", isportal = true, events = { default = "enter" } },
        { name = "brokenpath", actualname = "Broken path", events = { magic_earth = "mend" } },
      },
      items = {
        { name = "amberspire_1", inventory = "amberspire", inventoryparts = { 1 } },
      },
    },
    crystalcavern = {
      areas = {
        { name = "lake", actualname = "Lake", events = { magic_water = "freeze" } },
      },
    },
  },
  inventory = { { name = "amberspire", partcount = 2 } },
  conversations = {
    hello = { text = "Welcome to the grotto" },
    ysolde_gift = { text = "Take this gift", charactertospeak = "ysolde" },
    info_charge = { text = "Charge your magic first" },
    info_usemagic = { text = "Your magic is needed elsewhere" },
    info_path = { text = "A broken path" },
  },
  initial_event = "start",
  events = {
    start = "ActivateScene('greengrotto') ActivateArea('cavernenter') ActivateArea('brokenpath')",
    enter = "gEntered = (gEntered or 0) + 1",
    mend = "gMended = true",
    freeze = "gFrozen = true",
  },
}

-- The play window's own keys (the HUD and the journal are the test's).
kBehaviourWindow = {
  name = "gp", x = 0, y = 0, w = 1024, h = 768,
  locationnumber = 2,
  characterinfo = { dialogtext = { w = 200, h = 20 }, boxtimeboxfade = 40, timeconversationadjust = 20,
    magicstartmagicdelay = 60, magicx = 512, magicy = 384, magicwidth = 400, magicheight = 300,
    magicbuttonx = 400, magicbuttony = 500 },
  goaltext = { colorarea = "#f00" },
  boxdialogpositionx = 512, boxdialogpositiony = 300,
  sceneinfo = {}, inventoryinfo = {}, animatedcursorinfo = {},
  entityinfo = { iteminfo = {}, areatooltipinfo = {}, areainfo = {}, layerinfo = {}, textinfo = {} },
  playlist = { location02 = {} },
  tooltiphint = {},
  tooltipoffsetx = 12, tooltipoffsety = 20,
  particletimemove = 200, particlehintmovetime = 100, particlesarcamount = 40,
  magicactivationpointx = 512, magicactivationpointy = 300,
  magicactivationbob = 8, magicactivationbobtime = 100,
  hinttooltipnoitem = "tip_hint_noitem", hinttooltipnotcharged = "tip_hint_notcharged",
  hinttooltipcharged = "tip_hint_charged", journaltooltip = "tip_journal",
  chargeyourmagic = "info_charge", chargeyourmagictext = "Charge it in the journal",
  usemagicon = "info_usemagic", dialog_tooltip = "tip_dialog",
  flytopositions0 = { x = 900, y = 700 }, flytopositions1 = { x = 850, y = 700 },
  flytopositions2 = { x = 800, y = 650 }, flytopositions3 = { x = 950, y = 650 },
  flytopositions4 = { x = 880, y = 600 },
}

magicinventory = {
  magicinfo = {
    magic_0 = { name = "magic_earth" },
    magic_1 = { name = "magic_air" },
    magic_2 = { name = "magic_water" },
  },
}
