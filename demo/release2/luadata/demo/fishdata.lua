-- The fish of the demo's battle: packed into luadata.ab, required as "demo.fishdata". A content
-- release can change any number here: this is the second release, whose tang swims twice as fast.
return {
  { kind = "clown", speed = 1.6, hp = 1, gold = 2, weight = 5 },
  { kind = "tang", speed = 2.4, hp = 2, gold = 5, weight = 3 },
  { kind = "puffer", speed = 0.9, hp = 3, gold = 10, weight = 2, big = true },
  -- Downloaded when the battle first wants one: its bundle is on demand.
  { kind = "shark", speed = 0.7, hp = 6, gold = 50, weight = 1, big = true, onDemand = true },
}
