-- The first screen: a plain backdrop that ends the game on Escape. Closing
-- the window ends it too (the program does that).
return function()
  PushModal("mainloop")
  MakeDialog { Window { name = "backdrop", x = 0, y = 0, w = 1024, h = 768 } }
  while true do
    local msg = WaitForMessage()
    if msg ~= nil and msg.type == kPressAnyKey and msg.name == "raw:\27" then
      break
    end
  end
  PostMessage(CreateNamedMessage(kQuitNow, "quit"))
end
