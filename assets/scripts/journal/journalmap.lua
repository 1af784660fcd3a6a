-- The journal's world map: the map picture, a seal for each location, the roads between them.
journalmap = {
  locations = {
    location00 = { image = "images/journal/seal.png", x = 272, y = 461 },
    location01 = { image = "images/journal/seal.png", x = 388, y = 423 },
    location02 = { image = "images/journal/seal.png", x = 642, y = 461 },
    location03 = { image = "images/journal/seal.png", x = 554, y = 273 },
    location04 = { image = "images/journal/seal.png", x = 472, y = 347 },
    location05 = { image = "images/journal/seal.png", x = 802, y = 411 },
    location06 = { image = "images/journal/seal.png", x = 752, y = 265 },
  },
  map = { image = "images/journal/map.jpg", x = 512, y = 396 },
  particles = "fx/journal/here.lua",
  paths = {
    path00 = { image = "images/journal/path00.png", x = 330, y = 442 },
    path01 = { image = "images/journal/path01.png", x = 515, y = 442 },
    path02 = { image = "images/journal/path02.png", x = 598, y = 367 },
    path03 = { image = "images/journal/path03.png", x = 513, y = 310 },
    path04 = { image = "images/journal/path04.png", x = 637, y = 379 },
    path05 = { image = "images/journal/path05.png", x = 777, y = 338 },
  },
}
