-- The journal window of the play screen: JournalWindow(location) gives the
-- description of its "journal" child for the location numbered location
-- (1 to 7). Its tabs' keys: docs/content-journal.md.
dofile("scripts/journal/magictab.lua")

local ink = { 0.23, 0.14, 0.06, 1 }
local font = { "fonts/default.mvec", 18, ink }
local small = { "fonts/default.mvec", 15, ink }
local header = { "fonts/default.mvec", 24, { 0.42, 0.12, 0.06, 1 } }

-- A text box: x is its left edge for left-aligned text and its middle for
-- centred text (flags 1), as the text is anchored by its alignment.
local function text(x, y, w, h, f, flags)
  return { x = x, y = y, w = w, h = h, font = f, flags = flags or 0 }
end

-- The middles of the two pages of the book's picture; the headers stand
-- below the ribbon bookmarks (the tab buttons) that hang over the right
-- page's top, the pages' texts below the headers.
local leftPage, rightPage = 272, 752
local headerTop, textTop = 114, 160

local function button(name, image, x, y, command)
  return Button { name = name, x = x, y = y, w = 48, h = 48, buttongraphics = { image },
                  alphadisabledfade = 0.4, command = command }
end

-- A page arrow: its picture is the button's image, which the goals tab
-- fades with the page and leaves out wherever the arrow turns no page
-- (the map and the magic tab, the first and the last page).
local function arrow(name, image, x, y, command)
  return Button { name = name, x = x, y = y, w = 48, h = 48, images = { { image = image } },
                  command = command }
end

local function tab(name, image, x, command)
  return TabButton { name = name, x = x, y = 0, w = 64, h = 110, buttongraphics = { image .. ".png" },
                     activegraphics = image .. "_on.png", activegraphicsover = image .. "_on.png",
                     command = command }
end

function JournalWindow(location)
  return GameplayJournal {
    name = "journal", x = 0, y = 0, w = 1024, h = 768,
    timeintro = 300, timeoutro = 600,
    disabledx = 512, disabledy = 384, enabledx = 960, enabledy = 720,
    skipbuttonmaxtime = 20000,
    image = "images/journal/book.jpg",
    scrimmax = 0.7,
    skiptimerbar = { barimage = "images/journal/skipbar.xml", growtime = 200, endcapwidth = 6 },
    goalstab = {
      fadetime = 250, currentlocation = location,
      textcharacterstring = "character%d", textformatstring = "<b>%s:</b> %s",
      dialogmaxheight = 660, tweenspace = 8,
      image = "images/journal/portraits.xml",
      dialogtextleft = text(70, textTop, 400, 80, small),
      dialogtextright = text(550, textTop, 400, 80, small),
      textleftheader = text(leftPage, headerTop, 400, 36, header, 1),
      textrightheader = text(rightPage, headerTop, 400, 36, header, 1),
      textleft = text(70, textTop, 400, 520, font),
      textright = text(550, textTop, 400, 520, font),
      rightheaderstring = "",
      goaltext = { colorarea = "#8a2418", colorinventory = "#2a4c8a" },
    },
    maptab = { fadetime = 250, currentlocation = location, mapinfo = "scripts/journal/journalmap.lua" },
    magictab = magictab,
    button("closebutton", "images/journal/close.png", 950, 20, function() JournalCloseButtonPressed(true) end),
    -- The magic tab's help and skip above the right page's arrow, clear of it.
    button("helpbutton", "images/journal/help.png", 950, 578, function()
      JournalHelpButtonPressed()
      ShowMagicHelp()
    end),
    button("puzzleskip", "images/journal/skip.png", 950, 634, function() JournalSkipButtonPressed() end),
    arrow("leftbutton", "images/journal/arrow_left.png", 40, 690, function() GoalsTabLeftArrow() end),
    arrow("rightbutton", "images/journal/arrow_right.png", 936, 690, function() GoalsTabRightArrow() end),
    tab("magictab", "images/journal/tab_magic", 640, function() TabMagicButtonPressed() end),
    tab("goalstab", "images/journal/tab_goals", 720, function() TabGoalsButtonPressed() end),
    tab("maptab", "images/journal/tab_map", 800, function() TabMapButtonPressed() end),
  }
end

-- The magic tab's help, which its "?" opens over the darkened journal: the
-- page of the newest magic the player owns (the board explained with the
-- colours owned so far: texts "magichelp_page<n>", pictures made by
-- tools/contentkit/recipes/journal_magichelp.lua), in the frame of the
-- menu's help, closed with "Back" or Escape. It waits in the command that
-- opened it; what else comes meanwhile (the pause when the game loses the
-- focus) is handed on to the play screen's loop once it has closed.
function ShowMagicHelp()
  local id = PushModal("magichelp")
  MakeDialog {
    MagicHelpWindow {
      name = "magichelpwindow", x = 0, y = 0, w = 1024, h = 768,
      scrim = true, scrimalpha = 0.6, scrimtime = 150,
      -- The text's box by its middle.
      textobject = {
        x = 512, y = 436, w = 520, h = 112, font = { kMenuFont, 20, kCream },
        flags = kHAlignCenter + kVAlignTop,
      },
      textformat = "magichelp_page%d", textureformat = "images/journal/magichelp%d.png",
      -- The pictures (280 x 168) are drawn centred on picturex, picturey;
      -- the earth's stands 40 and the air's 20 pixels higher.
      picturex = 512, picturey = 340, fadetime = 220, dialogfadeintime = 250,
      Panel(),
      Heading("heading", 154, "magichelptitle"),
      MenuButton("back", kCenter, 556, "back", 0.75),
    },
  }
  local kept = {}
  while true do
    local msg = WaitForMessage()
    if msg ~= nil then
      if (msg.type == kButtonPress and msg.name == "back") or IsEscape(msg) then break end
      kept[#kept + 1] = msg
    end
  end
  FadeOutHelpScreen()
  Pause(220)
  PopModal(id)
  -- The newest queued message comes first: the first kept goes in last.
  for i = #kept, 1, -1 do table.insert(gMessageQueue, kept[i]) end
end
