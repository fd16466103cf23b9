#pragma once

#include "agent/exchange/drawing_area.h"

namespace kovalo {

// The colour for the state: 7 in flight, 4 no answer, 5 healthy, 3 error.
int StatusColour(bool akt);
// Sets the drawing area's colour from the status flags.
void FARBE_AKTIV(bool akt, DrawingArea* drawingArea);

}  // namespace kovalo
