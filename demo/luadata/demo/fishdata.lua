-- Fish table of the demo: packed into luadata.ab, required as "demo.fishdata".
return {
  { name = "clownfish", speed = 1.5, score = 2 },
  { name = "tuna", speed = 3.0, score = 10 },
  { name = "shark", speed = 2.5, score = 50, bundle = "fish/shark" },
}
