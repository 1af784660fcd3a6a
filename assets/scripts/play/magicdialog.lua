-- The magic dialog's description, made by tools/contentkit/recipes/magic_dialog.lua:
-- kMagicDialogInfo and kMagicDialogFrame go into a location's "characterinfo" (the
-- library's info box reads the frame's keys too).
kMagicDialogFrame = {
  borderoffsetx = 20,
  borderoffsety = 20,
  boxbackgroundbuffer = 4,
  boximage = "images/dialog/magicbox.xml",
}
kMagicDialogInfo = {
  magicavatarx = 406,
  magicavatary = 350,
  magicbuttonx = 568,
  magicbuttony = 440,
  magicheight = 380,
  magicscrimcolor = { 0, 0, 0, 0.6 },
  magicstartmagicdelay = 900,
  magictext = {
    allowlinebreaks = true,
    dropshadowcolor = { 0, 0, 0, 0.8 },
    dropshadowoffset = 2,
    flags = 0,
    font = { "fonts/default.mvec", 22, { 0.98, 0.93, 0.8, 1 } },
    h = 190,
    w = 200,
    x = 572,
    y = 212,
  },
  magicwidth = 600,
  magicx = 512,
  magicy = 350,
}
