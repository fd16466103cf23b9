/* Compiled as C with every warning an error, so that the public header stays
   usable by the product's C programs, and linked against the library, so that
   the header's declaration and the library's export agree. Never run. */
#include "kovalo_inquiry.h"

static size_t kovalo_c_header_check(void) {
  size_t length = 0;
  kovalo_nachfrage_fn call = NACHFRAGE;
  char* answer = call("", "", "", "", &length);
  kovalo_inquiry_free(answer);
  answer = NACHFRAGE("", "", "", "", &length);
  kovalo_inquiry_free(answer);
  return length;
}

int main(void) {
  return kovalo_c_header_check() == 0 ? 0 : 1;
}
