-- The first screen: the menu over its backdrop, with embers rising between
-- the backdrop and the title. "Quit" clicks and ends the game once the click
-- has been heard; Escape ends it at once, and so does closing the window (the
-- program does that).
return function()
  PushModal("mainloop")
  MakeDialog {
    Bitmap { name = "backdrop", x = 0, y = 0, image = "images/background.png" },
    ParticleWindow {
      name = "embers", x = 0, y = 0, w = 1024, h = 768,
      script = "fx/embers.lua", initialstarttime = 3000,
    },
    Text {
      name = "title", x = kCenter, y = 120, w = 800, h = 110,
      font = { "fonts/default.mvec", 96, Color(255, 236, 200) },
      flags = kHAlignCenter + kVAlignCenter,
      label = "Velmora",
    },
    Button {
      name = "quit", x = kCenter, y = 600,
      graphics = { "images/button0.png", "images/button1.png", "images/button2.png" },
      sound = "sounds/click.ogg",
      Text {
        name = "label", x = 0, y = 0, w = 240, h = 64,
        font = { "fonts/default.mvec", 32, Color(255, 240, 214) },
        flags = kHAlignCenter + kVAlignCenter,
        label = "Quit",
      },
    },
  }
  while true do
    local msg = WaitForMessage()
    if msg ~= nil then
      if msg.type == kButtonPress and msg.name == "quit" then
        Pause(150)
        break
      end
      if msg.type == kPressAnyKey and msg.name == "raw:\27" then break end
    end
  end
  PostMessage(CreateNamedMessage(kQuitNow, "quit"))
end
