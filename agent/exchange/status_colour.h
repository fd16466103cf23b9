#pragma once

#include "agent/exchange/drawing_area.h"

namespace kovalo {

// The status colours (palette indexes), here and in the notification box.
inline constexpr int kColourHealthy = 5;
inline constexpr int kColourError = 3;
inline constexpr int kColourNoAnswer = 4;
inline constexpr int kColourInFlight = 7;

// The colour for the state: 7 in flight, 4 no answer, 5 healthy, 3 error.
int StatusColour(bool akt);
// Sets the drawing area's colour from the status flags.
void FARBE_AKTIV(bool akt, DrawingArea* drawingArea);

}  // namespace kovalo
