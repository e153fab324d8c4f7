-- The fish of the demo's battle: packed into luadata.ab, required as "demo.fishdata". A content
-- release can change any number here: this is the second release, whose tang swims twice as fast. `multiple` is what
-- a catch pays, times the bet of the shot that caught it; the game server keeps the same table and
-- its figure is the one paid. `school`: the kind also comes in formations of five.
return {
  { kind = "clown", speed = 1.6, multiple = 2, weight = 6, size = 1.2, school = true },
  { kind = "tang", speed = 2.4, multiple = 3, weight = 5, size = 1.3, school = true },
  { kind = "puffer", speed = 0.9, multiple = 5, weight = 4, size = 1.3 },
  { kind = "turtle", speed = 0.7, multiple = 8, weight = 3, size = 1.4 },
  { kind = "lion", speed = 1.0, multiple = 10, weight = 3, size = 1.4 },
  { kind = "ray", speed = 0.9, multiple = 15, weight = 2, size = 1.7, big = true },
  { kind = "octopus", speed = 0.6, multiple = 20, weight = 2, size = 1.6, big = true },
  { kind = "swordfish", speed = 1.4, multiple = 30, weight = 1, size = 2.0, big = true },
  -- The boss: announced by a banner and its own music, downloaded when the battle first wants it (its
  -- bundle is on demand).
  { kind = "shark", speed = 0.55, multiple = 100, weight = 0, size = 2.6, big = true, boss = true, onDemand = true },
}
