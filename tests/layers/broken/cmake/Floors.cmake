# A tree whose engine breaks both rules, for the tests of cmake/CheckLayers.cmake itself.
set(SHOAL_FLOORS engine)
set(SHOAL_ENGINE_FLOORS core scene render)
