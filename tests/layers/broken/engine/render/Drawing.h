#pragma once
// Drawing, above the scene.
