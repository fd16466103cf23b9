/*
 * Picks one colour from the status flags, the first match winning: a running transfer hides a
 * missing answer, which hides errors.
 */
#include "agent/exchange/status_colour.h"

#include "agent/state/state.h"

namespace kovalo {

int StatusColour(bool akt) {
  if (akt) return kColourInFlight;
  if (!SERVER_OK) return kColourNoAnswer;
  if (DOWNLOAD_OK && UPLOAD_OK) return kColourHealthy;
  return kColourError;
}

void FARBE_AKTIV(bool akt, DrawingArea* drawingArea) {
  if (drawingArea != nullptr) drawingArea->setColorBG(StatusColour(akt));
}

}  // namespace kovalo
