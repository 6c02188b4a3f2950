// The words of the eleven caption pictures of the strip, by picture number, as the strip's generator sets
// them and as a reader of the pictures should find them.
#pragma once

#include "assets/assets.h"

inline constexpr const char* CaptionTexts[PICTURE_COUNT] = {
    "VESPERINE",     "present",     "Moravel & Quen", "a film in grey",
    "code: Moravel", "music: Quen", "ART: MORAVEL",   "thank you for watching",
    "dusk",          "good night",  "breathe",
};
