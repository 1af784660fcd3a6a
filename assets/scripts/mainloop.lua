-- The game's front end: the splash screen, then the main menu, where the
-- keepers of the six magics turn on their ring above a valley at dusk; the
-- row of menu buttons leads to the options, the help, the players and the
-- credits, and "Play" to the journey: the map between the places and the
-- way into each place. "Quit" clicks and ends the game once the click has
-- been heard; Escape on the menu ends it at once, and so does closing the
-- window (the program does that).

-- The map's own script (scripts/map.lua) and its description
-- (scripts/mapinfo.lua) are read through the engine's files, as this one.

-- Shared pieces of the front-end screens: fonts, colours and the push
-- button with its label.
kMenuFont = "fonts/default.mvec"
kCream = Color(255, 240, 214)
kGold = Color(255, 236, 200)

-- A push button of the menu's faces with a centred label (a label of the
-- string table); scale shrinks faces and label together.
function MenuButton(name, x, y, label, scale)
  scale = scale or 1
  return Button {
    name = name, x = x, y = y, scale = scale,
    graphics = { "images/button0.png", "images/button1.png", "images/button2.png" },
    sound = "sounds/click.ogg",
    Text {
      name = "label", x = 0, y = 0, w = 240 * scale, h = 64 * scale,
      font = { kMenuFont, 32 * scale, kCream },
      flags = kHAlignCenter + kVAlignCenter,
      label = label,
    },
  }
end

-- The switch between full screen and a window: the menu button's faces
-- drawn by the library's button, with a fourth, greyed one that shows while
-- the switch cannot be made (a desktop too small for a window of the
-- game's size). Centred like the menu buttons.
function ToggleButton(name, y)
  return Button {
    name = name, x = (1024 - 240) / 2, y = y,
    buttongraphics = {
      "images/button0.png", "images/button1.png", "images/button2.png", "images/button3.png",
    },
    sound = "sounds/click.ogg",
    Text {
      name = "label", x = 0, y = 0, w = 240, h = 64,
      font = { kMenuFont, 32, kCream },
      flags = kHAlignCenter + kVAlignCenter,
      label = "",
    },
  }
end

function Heading(name, y, label)
  return Text {
    name = name, x = kCenter, y = y, w = 560, h = 56,
    font = { kMenuFont, 44, kGold },
    flags = kHAlignCenter + kVAlignCenter,
    label = label,
  }
end

-- The panel the options and player screens sit on, over a darkened menu.
function Panel()
  return Bitmap { name = "panel", x = 212, y = 144, image = "images/ui/panel.png" }
end

function IsEscape(msg)
  return msg.type == kPressAnyKey and msg.name == "raw:\27"
end

-- The game's pointers (scripts/cursors.lua), drawn by the game over every
-- screen: the arrow, and the pointing hand over what takes a click. Buttons
-- and the map tell the pointer when it is over something that takes a
-- click; the play screen chooses its own pointers as it plays.
dofile("scripts/cursors.lua")
if AddOverlay then
  for _, cursor in ipairs(kCursors) do AddOverlay(cursor) end
end

function MousePointer(on)
  if SetCurrent then SetCurrent(on and "pointer" or "default") end
end

-- A screen that opens, or the one beneath that comes back, starts with the
-- arrow: the button whose press led there never hears that the pointer
-- left it.
if not kModalsResetThePointer then
  kModalsResetThePointer = true
  for _, name in ipairs({ "PushModal", "PopModal" }) do
    local modal = _G[name]
    _G[name] = function(...)
      MousePointer(false)
      return modal(...)
    end
  end
end

-- A button of the menu's row: the library's button with its own faces and
-- its label from the string table.
function RowButton(name, label, x, y)
  return Button {
    name = name, x = x or 0, y = y or 692,
    buttongraphics = { "images/menu/row0.png", "images/menu/row1.png", "images/menu/row2.png" },
    text = "#" .. label, font = { kMenuFont, 24, kCream },
    soundclick = "click",
  }
end

-- The splash screen: the studio emblem gathers from flying pixels over
-- black, a green glow fades in behind it with the footer line, and the
-- screen fades out once the menu's pictures are loaded. A click or a key
-- skips ahead. Returns when the splash has closed its modal window.
function ShowSplash()
  local id = PushModal("splash")
  MakeDialog {
    SplashScreen {
      name = "splashscreen", x = 0, y = 0, w = 1024, h = 768,
      -- The game has no volume groups of its own below the two roots yet.
      soundgroups = { music = {}, sfx = {} },
      trevikintro = 1800, trevikduration = 1400, trevikoutro = 500,
      screen1 = "images/splash/emblem.png",
      screen2 = "images/splash/glow.png",
      assets = {
        graphics = {
          "images/menu/backdrop.jpg", "images/menu/overlay.png", "images/menu/ring.png",
          "images/menu/greenman.png", "images/menu/whitelady.png", "images/menu/bluelord.png",
          "images/menu/redlady.png", "images/menu/goldenlord.png", "images/menu/silverlady.png",
          "images/menu/row0.png", "images/menu/row1.png", "images/menu/row2.png",
          "images/button0.png", "images/button1.png", "images/button2.png", "images/button3.png",
          "images/spark.png", "images/ui/panel.png", "images/ui/knob0.png", "images/ui/knob1.png",
          "images/ui/railtop.png", "images/ui/railmiddle.png", "images/ui/railbottom.png",
          "images/ui/field.png",
        },
      },
      Text {
        name = "copyright", x = kCenter, y = 690, w = 800, h = 32,
        font = { kMenuFont, 22, Color(150, 200, 175) },
        flags = kHAlignCenter + kVAlignCenter,
        label = "splashfooter",
      },
    },
  }
  WaitForCloseMessage(id)
end

-- The options screen over the darkened menu: the two volume sliders, which
-- change the volume as they move and are stored on "Back", and the switch
-- between full screen and a window. Escape is "Back".
function ShowOptions()
  local id = PushModal("options")
  local function Level(name, y, label)
    return Group {
      Text {
        name = name .. "label", x = 262, y = y, w = 220, h = 40,
        font = { kMenuFont, 28, kCream },
        flags = kHAlignLeft + kVAlignCenter,
        label = label,
      },
      -- The rail's centre line is 6 below the slider's top (half the rail),
      -- level with the label's middle; the knob stops half its width from
      -- either end, so it stays whole over the rail's round ends.
      Slider {
        name = name, x = 500, y = y + 14, w = 260, h = 12, xoffset = 14,
        graphics = { "images/ui/knob0.png", "images/ui/knob1.png" },
        railtop = "images/ui/railtop.png",
        railmiddle = "images/ui/railmiddle.png",
        railbottom = "images/ui/railbottom.png",
      },
    }
  end
  MakeDialog {
    OptionsWindow {
      name = "optionsscreen", x = 0, y = 0, w = 1024, h = 768,
      scrim = true, scrimalpha = 0.6, scrimtime = 150,
      fullscreen = GetString("fullscreen"), window = GetString("windowed"),
      Panel(),
      Heading("heading", 170, "optionstitle"),
      Level("sfxlevelslider", 260, "soundeffects"),
      Level("musiclevelslider", 330, "music"),
      ToggleButton("fullscreentoggle", 420),
      MenuButton("back", kCenter, 530, "back"),
    },
  }
  while true do
    local msg = WaitForMessage()
    if msg ~= nil then
      if (msg.type == kButtonPress and msg.name == "back") or IsEscape(msg) then break end
      if msg.type == kButtonPress and msg.name == "fullscreentoggle" then
        ToggleFullScreen()
        SetFullScreenToggleText()
      end
    end
  end
  SaveVolumes()
  PopModal(id)
end

-- The player screen over the darkened menu: three name buttons page
-- through the profiles (the arrows and the slider scroll when there are
-- more; they stand right of the names, which keep the middle of the panel
-- under its heading whether they show or not), a field and "Add" make a new player, "Play" makes the chosen one
-- the current player, "Delete" removes the chosen one. "Back" or Escape
-- leaves the current player as it was.
kMaxProfileButtons = 3

function ShowPlayers()
  local id = PushModal("players")
  -- A radio button's faces: off, on, then off and on under the pointer;
  -- the chosen player's name stands on the green face.
  local function Name(i)
    return Button {
      name = "button" .. i, x = 352, y = 220 + 60 * i, type = kRadio,
      graphics = { "images/ui/name0.png", "images/ui/name3.png", "images/ui/name2.png", "images/ui/name3.png" },
      sound = "sounds/click.ogg",
      Text {
        name = "label", x = 0, y = 0, w = 320, h = 52,
        font = { kMenuFont, 28, kCream },
        flags = kHAlignCenter + kVAlignCenter,
        label = "",
      },
    }
  end
  local function Arrow(name, y, faces)
    return Button { name = name, x = 692, y = y, graphics = faces, sound = "sounds/click.ogg" }
  end
  MakeDialog {
    SelectPlayerWindow {
      name = "playersscreen", x = 0, y = 0, w = 1024, h = 768,
      scrim = true, scrimalpha = 0.6, scrimtime = 150,
      Panel(),
      Heading("heading", 160, "playerstitle"),
      Name(0), Name(1), Name(2),
      Arrow("playerup", 220, { "images/ui/up0.png", "images/ui/up1.png", "images/ui/up2.png" }),
      Slider {
        name = "slider", x = 706, y = 266, w = 12, h = 80,
        graphics = { "images/ui/knob0.png", "images/ui/knob1.png" },
        railtop = "images/ui/railtop.png",
        railmiddle = "images/ui/railmiddle.png",
        railbottom = "images/ui/railbottom.png",
      },
      Arrow("playerdown", 352, { "images/ui/down0.png", "images/ui/down1.png", "images/ui/down2.png" }),
      Bitmap { name = "newnamebox", x = 262, y = 424, image = "images/ui/field.png" },
      TextEdit {
        name = "newname", x = 272, y = 424, w = 300, h = 44, length = 16,
        font = { kMenuFont, 28, kCream },
        flags = kHAlignLeft + kVAlignCenter,
        label = GetString("newplayer"), clearinitial = true,
      },
      MenuButton("add", 592, 422, "add", 0.75),
      -- Why "Add" made no player, under the field.
      Text {
        name = "addnote", x = 262, y = 470, w = 500, h = 28,
        font = { kMenuFont, 20, kGold },
        flags = kHAlignCenter + kVAlignCenter,
        label = "",
      },
      -- The row stands where the panel is still wide enough for it: lower,
      -- the panel's round corners would cut the outer buttons.
      MenuButton("select", 266, 500, "play", 0.65),
      MenuButton("delete", 434, 500, "delete", 0.65),
      MenuButton("back", 602, 500, "back", 0.65),
    },
  }
  local function Refresh()
    SetSelectedPlayer()
    SetPlayerChoices()
  end
  while true do
    local msg = WaitForMessage()
    if msg ~= nil then
      if IsEscape(msg) then break end
      if msg.type == kButtonPress then
        local name = msg.name
        if name == "back" then break end
        if name == "select" then
          local chosen = GetCurrentSelectedUser()
          if chosen >= 0 then
            SetCurrentUser(chosen)
            break
          end
        elseif name == "delete" then
          local chosen = GetCurrentSelectedUser()
          if chosen >= 0 then
            DeleteUser(chosen)
            Refresh()
          end
        elseif name == "add" then
          -- The field's first text only asks for a name: it is none.
          local typed = GetLabel("newname")
          local note = ""
          if typed == "" or typed == GetString("newplayer") then
            note = "players_typename"
          elseif IsUserNameInUse(typed) then
            note = "players_nametaken"
          else
            local before = GetNumUsers()
            CreateNewUser(typed)
            if GetNumUsers() > before then
              SetLabel("newname", "")
              Refresh()
            else
              note = "players_full"
            end
          end
          SetLabel("addnote", note == "" and "" or GetString(note))
        elseif name == "playerup" then
          MoveTopPlayerUp()
        elseif name == "playerdown" then
          MoveTopPlayerDown()
        elseif string.sub(name, 1, 6) == "button" then
          -- The window chose the player; the buttons show the choice.
          SetPlayerChoices()
        end
      end
    end
  end
  PopModal(id)
end

-- --- the rolled dialog -----------------------------------------------------

-- A question on the parchment that unrolls over the darkened screen: a
-- title, a text and up to three answers (name, label), all labels of the
-- string table, and a picture above the text when one is given. Returns
-- the name of the answer taken once the parchment has rolled up; Escape
-- takes the last answer. backdrop: windows shown behind the parchment.
function AskOnScroll(id, title, text, answers, picture, backdrop)
  local modal = PushModal(id)
  if backdrop then MakeDialog { backdrop } end
  local textTop, textHeight = 296, 140
  if picture then textTop, textHeight = 412, 64 end
  local children = {
    name = "scrolldialog", x = 0, y = 0, w = 1024, h = 768,
    image = "images/dialog/scroll.png", transform = {},
    soundin = "dialog_in", soundout = "dialog_out",
    scrimalpha = 0.55, scrimtime = 300, fadeouttime = 450,
    bottomimage = "images/dialog/roller.png",
    cliprect = { w = 1024, h = 220 },
    -- The roller (560 x 30) is drawn centred on x, y: under the clip's bottom edge.
    roll = { x = 512, y = 220, ymove = 354, movetime = 650 },
    particles = { file = "fx/dialog_sparkles.lua", w = 230, h = 160, x = 512, y = 384 },
    Text {
      name = "title", x = kCenter, y = picture and 226 or 236, w = 440, h = 48,
      font = { kMenuFont, 36, Color(92, 52, 20) },
      flags = kHAlignCenter + kVAlignCenter, label = title,
    },
    Text {
      name = "text", x = kCenter, y = textTop, w = 420, h = textHeight,
      font = { kMenuFont, picture and 21 or 24, Color(70, 44, 24) },
      flags = kHAlignCenter + kVAlignCenter, label = text,
    },
  }
  if picture then
    children[#children + 1] = Bitmap { name = "picture", x = kCenter, y = 276, image = picture }
  end
  -- The answers side by side, 12 apart, within the span of the parchment's
  -- gold rules (460 wide): at 0.7 of the menu's buttons while they fit, all
  -- of them smaller where three would reach past the parchment's edges.
  local gap, span = 12, 460
  local scale = (span - (#answers - 1) * gap) / #answers / 240
  if scale > 0.7 then scale = 0.7 end
  local w, h = 240 * scale, 64 * scale
  local first = 512 - (#answers - 1) * (w + gap) / 2
  local middle = (picture and 484 or 472) + 0.5 * 64 * 0.7
  local function Whole(v) return v - v % 1 end
  for i, a in ipairs(answers) do
    local x, y = Whole(first + (i - 1) * (w + gap) - w / 2 + 0.5), Whole(middle - h / 2 + 0.5)
    children[#children + 1] = MenuButton(a[1], x, y, a[2], scale)
  end
  -- The scroll stands in a game window: the screen under it (the play
  -- screen, the map) learns that it is covered, pauses and takes no press
  -- until the scroll has rolled up.
  MakeDialog { GameWindow { name = "scrollcover", x = 0, y = 0, w = 1024, h = 768, DialogWindow(children) } }
  local answer = nil
  while true do
    local msg = WaitForMessage()
    if msg ~= nil then
      if msg.type == kModalClosed and msg.name == modal then break end
      if answer == nil then
        if msg.type == kButtonPress then
          for _, a in ipairs(answers) do
            if a[1] == msg.name then answer = a[1] end
          end
        elseif IsEscape(msg) then
          answer = answers[#answers][1]
        end
        if answer ~= nil then WindowReturn(answer) end
      end
    end
  end
  gReturnValue = nil
  return answer
end

-- --- help and credits ----------------------------------------------------------

-- The help over the darkened menu: four pages, turned with the arrows.
function ShowHelp()
  local id = PushModal("help")
  local function Arrow(name, x, side)
    return Button {
      name = name, x = x, y = 268,
      buttongraphics = { "images/help/" .. side .. "0.png", "images/help/" .. side .. "1.png",
                         "images/help/" .. side .. "2.png" },
      soundclick = "page",
    }
  end
  MakeDialog {
    HelpWindow {
      name = "helpwindow", x = 0, y = 0, w = 1024, h = 768,
      scrim = true, scrimalpha = 0.6, scrimtime = 150,
      -- The text's box by its middle.
      textobject = {
        x = 512, y = 458, w = 500, h = 132, font = { kMenuFont, 24, kCream },
        flags = kHAlignCenter + kVAlignTop,
      },
      textformat = "help_page%d", textureformat = "images/help/page%d.png", numberofpages = 4,
      -- The pictures (280 x 168) are drawn centred on picturex, picturey.
      picturex = 512, picturey = 296, fadetime = 220, dialogfadeintime = 250,
      Panel(),
      Heading("heading", 154, "helptitle"),
      Arrow("pageleft", 248, "left"),
      Arrow("pageright", 720, "right"),
      MenuButton("back", kCenter, 548, "back", 0.75),
    },
  }
  while true do
    local msg = WaitForMessage()
    if msg ~= nil then
      if (msg.type == kButtonPress and msg.name == "back") or IsEscape(msg) then break end
      if msg.type == kButtonPress and msg.name == "pageleft" then MoveLeft() end
      if msg.type == kButtonPress and msg.name == "pageright" then MoveRight() end
    end
  end
  FadeOutHelpScreen()
  Pause(220)
  PopModal(id)
end

-- The credits roll over the darkened screen, and end by themselves.
function ShowCredits()
  local id = PushModal("credits")
  MakeDialog {
    TextScroll {
      name = "creditsscroll", x = 0, y = 0, w = 1024, h = 768,
      scrim = true, scrimalpha = 0.8, scrimtime = 300,
      file = "text/credits.txt", headerfont = '<font color="#ffd68a">', scrollspeed = 48,
      completestring = "PostMessage(CreateNamedMessage(kButtonPress, 'creditsdone'))",
      -- The text's box by its middle, as tall as the longest credits.
      text = { x = 512, y = 0, w = 800, h = 6000, font = { kMenuFont, 28, kCream }, flags = kHAlignCenter + kVAlignTop },
      MenuButton("menu", 844, 704, "back", 0.6),
    },
  }
  while true do
    local msg = WaitForMessage()
    if msg ~= nil then
      if msg.type == kButtonPress and (msg.name == "menu" or msg.name == "creditsdone") then break end
      if IsEscape(msg) then break end
    end
  end
  PopModal(id)
end

-- The other games, when their description is installed.
function ShowMoreGames()
  local id = PushModal("moregames")
  local function Line(n)
    return Text {
      name = "descrip" .. n, x = 262, y = 210 + 70 * (n - 1), w = 500, h = 60,
      font = { kMenuFont, 22, kCream }, flags = kHAlignCenter + kVAlignCenter, label = "",
    }
  end
  MakeDialog {
    XSellWindow {
      name = "xsell", x = 0, y = 0, w = 1024, h = 768,
      Panel(),
      Heading("heading", 154, "moregames"),
      Line(1), Line(2), Line(3), Line(4),
      Text { name = "centertext1", x = kCenter, y = 500, w = 500, h = 30, font = { kMenuFont, 20, kCream },
             flags = kHAlignCenter, label = "" },
      Text { name = "centertext2", x = kCenter, y = 530, w = 500, h = 30, font = { kMenuFont, 20, kCream },
             flags = kHAlignCenter, label = "" },
      MenuButton("back", kCenter, 564, "back", 0.75),
    },
  }
  SetupXSell()
  while true do
    local msg = WaitForMessage()
    if msg ~= nil then
      if (msg.type == kButtonPress and msg.name == "back") or IsEscape(msg) then break end
      local n = msg.name and string.match(msg.name, "^xsellbutton(%d)$")
      if n then LaunchGameLink(tonumber(n)) end
    end
  end
  PopModal(id)
end

-- --- the journey -----------------------------------------------------------------

-- A place is on its way: it is built before the next frame is drawn (a
-- second or more), and the screen keeps the frame it had meanwhile. The
-- hourglass shows from the fade-out before it, so that the frame kept
-- shows it too, until the place's first scene fades in.
function ShowLoadingPointer()
  if SetCurrent then SetCurrent("loading") end
end

-- The map tells the script that the player goes on.
function ContinueMap()
  PostMessage(CreateNamedMessage(kButtonPress, "continuemap"))
end

-- The map between two places (scripts/map.lua builds it, and builds it
-- anew when the developer keys move the journey). "menu" pauses the
-- journey and asks. Returns "enter" to go into the place reached, or
-- "menu"; for a place not written yet, what its stand-in leads to.
function ShowMap()
  local id = PushModal("map")
  ReadFile("scripts/map.lua")
  local result = nil
  while result == nil do
    local msg = WaitForMessage()
    if msg ~= nil then
      if msg.type == kButtonPress and msg.name == "continuemap" then
        local n = GetCurrentLocation(false)
        if IsPlaceWritten(n) then
          result = "enter"
          ShowLoadingPointer()
        else
          -- The stand-in unrolls over the map, which stays drawn under it.
          result = AskStandIn(n)
        end
      elseif (msg.type == kButtonPress and msg.name == "menu") or IsEscape(msg) then
        PauseMap()
        local answer = AskOnScroll("mappause", "pausetitle", "pausetext",
                                   { { "tomenu", "tomenu" }, { "resume", "resume" } })
        if answer == "tomenu" then result = "menu" else ResumeMap() end
      end
    end
  end
  FadeOut("")
  Pause(400)
  PopModal(id)
  return result
end

-- The play screen tells the script that its location is done, and asks
-- for the pause when the game loses the focus.
function LocationComplete()
  PostMessage(CreateNamedMessage(kButtonPress, "locationcomplete"))
end

function ShowPauseDialog()
  PostMessage(CreateNamedMessage(kButtonPress, "pauseplay"))
end

-- The journal's magic tab asks through the script: the first time it opens
-- for fun (every magic charged), what a board for fun is; and once such a
-- board is solved, whether to play another or close the journal.
function ShowMinigameForFunDialog()
  PostMessage(CreateNamedMessage(kButtonPress, "magicforfun"))
end

function ShowMinigamePlayAgainDialog()
  PostMessage(CreateNamedMessage(kButtonPress, "magicplayagain"))
end

-- The play screen's messages, answered until its location is done
-- ("done") or the player leaves it for the menu from the pause ("menu").
function AnswerPlayScreen()
  while true do
    local msg = WaitForMessage()
    if msg ~= nil then
      local pressed = msg.type == kButtonPress and msg.name or nil
      if pressed == "locationcomplete" then
        return "done"
      elseif pressed == "pauseplay" or IsEscape(msg) then
        local answer = AskOnScroll("playpause", "pausetitle", "pausetext",
                                   { { "tomenu", "tomenu" }, { "resume", "resume" } })
        if answer == "tomenu" then return "menu" end
      elseif pressed == "magicforfun" then
        AskOnScroll("magicforfun", "magicforfuntitle", "magicforfuntext", { { "forfunok", "forfunok" } })
      elseif pressed == "magicplayagain" then
        -- Escape closes the journal, as the last answer.
        local answer = AskOnScroll("magicplayagain", "magicplayagaintitle", "magicplayagaintext",
                                   { { "playagain", "playagain" }, { "closejournal", "closejournal" } })
        if answer == "playagain" then JournalMagicTabReplay() else JournalMagicTabClose() end
      end
    end
  end
end

-- Place n played on the play screen (scripts/play/playwindow.lua builds
-- it over the place's own script) until its story ends, or until the
-- player leaves it for the menu from the pause (Escape, or the game losing
-- the focus). Returns what comes next, as EnterLocation.
function PlayLocation(n)
  local id = PushModal("location")
  -- The play screen keeps the hourglass until its first scene fades in.
  ShowLoadingPointer()
  -- A place whose script does not run cannot be played: the log says why,
  -- the scroll tells the player so, and its button leads back to the menu,
  -- not to an empty screen. DoPlaceScript runs it as dofile does, noting
  -- the globals it reads that nothing has set, for the play screen to say
  -- (a main state made without it, a test's, runs it plainly).
  local ran, fault = pcall(DoPlaceScript or dofile, kLocationScripts[n])
  if not ran then
    _ALERT("The place " .. n .. " cannot be played: " .. tostring(fault))
    PopModal(id)
    gameplayinstructions = nil
    AskOnScroll("placebroken", "placebrokentitle", "placebrokentext", { { "tomenu", "tomenu" } })
    return "menu"
  end
  MakeDialog { LocationPlayWindow(n) }
  local result = AnswerPlayScreen()
  PopModal(id)
  gameplayinstructions = nil
  if result ~= "done" then return "menu" end
  return FinishLocation(n)
end

-- The way into place n (1 to 7): the one place where the play screen
-- joins the front end. A place whose story is not written yet has a
-- stand-in that names it, and "Journey on" counts it as done, as
-- finishing its story will: the map then shows the way on. Returns what
-- comes next: the map, the end of the journey, or the menu.
function EnterLocation(n)
  dofile("scripts/play/playwindow.lua")
  if kLocationScripts[n] ~= nil then return PlayLocation(n) end
  return AskStandIn(n, Bitmap { name = "backdrop", x = 0, y = 0, image = "images/map/map.jpg" })
end

-- Whether place n has a story to play (its script is named).
function IsPlaceWritten(n)
  if kLocationScripts == nil then dofile("scripts/play/playwindow.lua") end
  return kLocationScripts ~= nil and kLocationScripts[n] ~= nil
end

-- The stand-in of place n, over the screen that shows (the map), or over
-- the backdrop given when none does. Returns what comes next, as
-- EnterLocation.
function AskStandIn(n, backdrop)
  local answer = AskOnScroll("location", "locationheader0" .. n, "standintext",
                             { { "journeyon", "journeyon" }, { "tomenu", "tomenu" } },
                             "images/map/view" .. n .. ".png", backdrop)
  if answer ~= "journeyon" then return "menu" end
  return FinishLocation(n)
end

-- Place n is done: the next one is the place in play, and the map shows
-- the way there; after the last place the journey ends.
function FinishLocation(n)
  if n >= 7 then return "ending" end
  SetCurrentLocation(n)
  SaveProfile()
  return "map"
end

-- From the menu to the menu again: the map and the places in turn.
function PlayJourney(first)
  local nextStep = first
  while nextStep ~= "menu" do
    if nextStep == "map" then
      nextStep = ShowMap()
      if nextStep == "enter" then nextStep = GetCurrentLocation(false) end
    elseif nextStep == "ending" then
      ShowCredits()
      nextStep = "menu"
    else
      nextStep = EnterLocation(nextStep)
    end
  end
end

-- "Play": a player is needed (the player screen opens when there is
-- none); the parchment asks whether to go on or start anew. Returns the
-- journey's first step, or nil to stay on the menu.
function ChooseJourney()
  if GetNumUsers() == 0 or GetCurrentUserName() == "" then
    ShowPlayers()
    SetWelcomeName()
    if GetNumUsers() == 0 or GetCurrentUserName() == "" then return nil end
  end
  LoadProfile()
  local started = GetCurrentLocation(true) > 0 or GetGameState() ~= 0
  local answers = { { "newgame", "newgame" }, { "cancel", "cancel" } }
  if started then table.insert(answers, 1, { "continue", "continue" }) end
  local answer = AskOnScroll("journey", "journeytitle", started and "journeytext" or "journeynew", answers)
  if answer == "newgame" then
    NewGame()
    return 1
  elseif answer == "continue" then
    -- A place already entered (the play screen marks the record with 3)
    -- is entered again at once, as the first place always is; a place the
    -- player has not set foot in yet is reached by the map first.
    if GetGameState() == 3 or GetCurrentLocation(true) == 0 then return GetCurrentLocation(false) end
    return "map"
  end
  return nil
end

-- --- the main menu ---------------------------------------------------------------

-- The keepers of the magics on the ring, 178 pixels from its middle (the
-- top first, then clockwise), each turning back as the ring turns so that
-- it stays upright; their auras' colours.
local kKeepers = {
  { "greenman", 0, -178, FColor(0.55, 1, 0.6, 1) }, { "whitelady", 154, -89, FColor(0.95, 0.97, 1, 1) },
  { "bluelord", 154, 89, FColor(0.55, 0.75, 1, 1) }, { "redlady", 0, 178, FColor(1, 0.55, 0.4, 1) },
  { "goldenlord", -154, 89, FColor(1, 0.88, 0.45, 1) }, { "silverlady", -154, -89, FColor(0.82, 0.86, 0.95, 1) },
}
local kRingTurn = 240000

local function Keepers()
  local list = {}
  for i, k in ipairs(kKeepers) do
    list[i] = {
      name = "menu_" .. k[1], image = "images/menu/" .. k[1] .. ".png", flags = 5, depth = 1, x = k[2], y = k[3],
      rotate = { beginrotation = 0, endrotation = -1, duration = kRingTurn, loop = true },
    }
  end
  return { action = "showall", list = list }
end

local function Aura(i)
  local k = kKeepers[i]
  return ParticleWindow {
    name = k[1], x = 0, y = 0, w = 1024, h = 768, script = "fx/menu_aura.lua",
    data = { dLocus = { 512, 420 }, dColor = k[4] },
  }
end

local function ShowMainMenu()
  PushModal("mainmenu")
  MakeDialog {
    MainMenu {
      name = "menu", x = 0, y = 0, w = 1024, h = 768,
      fade = true, fadetime = 300,
      -- The sky's tint: dawn rose, clear blue, violet dusk, the green of
      -- the northern lights.
      overlaycolor1 = FColor(1, 0.62, 0.55, 0.55), overlaycolor2 = FColor(0.45, 0.65, 1, 0.5),
      overlaycolor3 = FColor(0.72, 0.5, 1, 0.55), overlaycolor4 = FColor(0.4, 1, 0.78, 0.45),
      Bitmap { name = "backdrop", x = 0, y = 0, image = "images/menu/backdrop.jpg" },
      AnimatedBitmap { name = "overlay", image = "images/menu/overlay.png", x = 0, y = 0 },
      AnimatedBitmap {
        name = "middle_ring", image = "images/menu/ring.png", x = 512, y = 420, flags = 5,
        rotate = { beginrotation = 0, endrotation = 1, duration = kRingTurn, loop = true },
        children = Keepers(),
      },
      Aura(1), Aura(2), Aura(3), Aura(4), Aura(5), Aura(6),
      Text {
        name = "title", x = kCenter, y = 22, w = 800, h = 100,
        font = { kMenuFont, 88, kGold },
        flags = kHAlignCenter + kVAlignCenter,
        label = "gametitle",
      },
      Text {
        name = "welcome", x = kCenter, y = 124, w = 800, h = 44,
        font = { kMenuFont, 30, kCream },
        flags = kHAlignCenter + kVAlignCenter,
        label = "",
      },
      MenuButton("play", kCenter, 388, "playgame"),
      MenuButton("credits", kCenter, 462, "credits", 0.7),
      RowButton("options", "options"),
      RowButton("helpscreen", "helpscreen"),
      RowButton("changeplayer", "changeplayer"),
      RowButton("exit", "quit"),
      RowButton("moregames", "moregames"),
    },
  }
  SetWelcomeName()
end

-- The menu's buttons until "Play" has chosen a journey ("play" and its
-- first step) or the player leaves ("quit").
local function RunMainMenu()
  while true do
    local msg = WaitForMessage()
    if msg ~= nil then
      local pressed = msg.type == kButtonPress and msg.name or nil
      if pressed == "exit" then
        Pause(150)
        return "quit"
      elseif IsEscape(msg) then
        return "quit"
      elseif pressed == "play" then
        local first = ChooseJourney()
        if first ~= nil then return "play", first end
      elseif pressed == "options" then
        ShowOptions()
      elseif pressed == "helpscreen" then
        ShowHelp()
      elseif pressed == "changeplayer" then
        ShowPlayers()
        SetWelcomeName()
      elseif pressed == "credits" then
        ShowCredits()
      elseif pressed == "moregames" then
        ShowMoreGames()
      end
    end
  end
end

return function()
  ShowSplash()
  while true do
    ShowMainMenu()
    local action, first = RunMainMenu()
    if action == "quit" then break end
    if first ~= "map" then ShowLoadingPointer() end
    FadeOut("")
    Pause(300)
    PopModal("mainmenu")
    PlayJourney(first)
  end
  PostMessage(CreateNamedMessage(kQuitNow, "quit"))
end
