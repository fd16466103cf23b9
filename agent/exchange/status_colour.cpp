#include "agent/exchange/status_colour.h"

#include "agent/core/state.h"

namespace kovalo {

namespace {
constexpr int kInFlight = 7;
constexpr int kNoAnswer = 4;
constexpr int kHealthy = 5;
constexpr int kError = 3;
}  // namespace

int StatusColour(bool akt) {
  if (akt) return kInFlight;
  if (!SERVER_OK) return kNoAnswer;
  if (DOWNLOAD_OK && UPLOAD_OK) return kHealthy;
  return kError;
}

void FARBE_AKTIV(bool akt, DrawingArea* drawingArea) {
  if (drawingArea != nullptr) drawingArea->setColorBG(StatusColour(akt));
}

}  // namespace kovalo
