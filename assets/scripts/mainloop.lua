-- The game's front end: the splash screen, then the main menu over its
-- backdrop, with embers rising between the backdrop and the title, a
-- greeting for the current player and the ways to the player and options
-- screens. "Quit" clicks and ends the game once the click has been heard;
-- Escape ends it at once, and so does closing the window (the program does
-- that).

-- Everything lives in this one file: the program runs it through its asset
-- folder, which plain dofile does not see.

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
          "images/background.png", "images/button0.png", "images/button1.png",
          "images/button2.png", "images/button3.png", "images/spark.png", "images/ui/panel.png",
          "images/ui/knob0.png", "images/ui/knob1.png", "images/ui/railtop.png",
          "images/ui/railmiddle.png", "images/ui/railbottom.png", "images/ui/field.png",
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
-- more), a field and "Add" make a new player, "Play" makes the chosen one
-- the current player, "Delete" removes the chosen one. "Back" or Escape
-- leaves the current player as it was.
kMaxProfileButtons = 3

function ShowPlayers()
  local id = PushModal("players")
  local function Name(i)
    return Button {
      name = "button" .. i, x = 322, y = 220 + 60 * i, type = kRadio,
      graphics = { "images/ui/name0.png", "images/ui/name1.png", "images/ui/name2.png", "images/ui/name3.png" },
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
    return Button { name = name, x = 662, y = y, graphics = faces, sound = "sounds/click.ogg" }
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
        name = "slider", x = 676, y = 266, w = 12, h = 80,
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
      MenuButton("select", 227, 550, "play", 0.75),
      MenuButton("delete", 422, 550, "delete", 0.75),
      MenuButton("back", 617, 550, "back", 0.75),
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
          local typed = GetLabel("newname")
          if typed ~= "" and typed ~= GetString("newplayer") and not IsUserNameInUse(typed) then
            CreateNewUser(typed)
            SetLabel("newname", "")
            Refresh()
          end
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

local function ShowMainMenu()
  PushModal("mainmenu")
  MakeDialog {
    MainMenu {
      name = "menu", x = 0, y = 0, w = 1024, h = 768,
      fade = true, fadetime = 300,
      Bitmap { name = "backdrop", x = 0, y = 0, image = "images/background.png" },
      ParticleWindow {
        name = "embers", x = 0, y = 0, w = 1024, h = 768,
        script = "fx/embers.lua", initialstarttime = 3000,
      },
      Text {
        name = "title", x = kCenter, y = 120, w = 800, h = 110,
        font = { kMenuFont, 96, kGold },
        flags = kHAlignCenter + kVAlignCenter,
        label = "gametitle",
      },
      Text {
        name = "welcome", x = kCenter, y = 250, w = 800, h = 48,
        font = { kMenuFont, 32, kCream },
        flags = kHAlignCenter + kVAlignCenter,
        label = "",
      },
      MenuButton("players", kCenter, 440, "players"),
      MenuButton("options", kCenter, 520, "options"),
      MenuButton("quit", kCenter, 600, "quit"),
    },
  }
  SetWelcomeName()
end

return function()
  ShowSplash()
  ShowMainMenu()
  while true do
    local msg = WaitForMessage()
    if msg ~= nil then
      if msg.type == kButtonPress and msg.name == "quit" then
        Pause(150)
        break
      elseif msg.type == kButtonPress and msg.name == "options" then
        ShowOptions()
      elseif msg.type == kButtonPress and msg.name == "players" then
        ShowPlayers()
        SetWelcomeName()
      elseif IsEscape(msg) then
        break
      end
    end
  end
  PostMessage(CreateNamedMessage(kQuitNow, "quit"))
end
